// The onboarding domain: the stored onboarding state and its three step flags,
// the positions upload shared by the checklist and Settings, and the completion
// toast. Its commands go direct: onboarding belongs to the portfolio database
// whatever the page shows.
import { useState } from 'react';
import { isDesktop, openDialog } from '../bridge';
import { classifyError, failureText, type ErrorKind } from '../lib/errors';
import { NO_STEPS, onboardingPhase, type OnboardingPhase, type OnboardingSteps } from '../lib/onboarding';
import type { InvokeDirect } from '../lib/replies';
import { dialogPaths } from '../lib/settingsText';
import type { ImportSummaryDto } from '../lib/types';

export interface UploadStatus {
  busy: boolean;
  summary: ImportSummaryDto | null;
  message: string;
}

export interface OnboardingData {
  /** The stored state text; null until loaded. */
  state: string | null;
  phase: OnboardingPhase;
  steps: OnboardingSteps;
  upload: UploadStatus;
  toastOpen: boolean;
  closeToast(): void;
  markExportDone(): Promise<void>;
}

export interface OnboardingDomain extends OnboardingData {
  loadOnboardingState(): Promise<void>;
  finishSetup(): Promise<void>;
  /** Imports the chosen positions files; after a successful import runs `afterImport`. */
  runPositionsUpload(afterImport: () => Promise<void>): Promise<void>;
}

/** `showFailure` shows why a checklist step's write failed (the shell's banner). */
export function useOnboarding(
  invokeDirect: InvokeDirect,
  showReadOnlyNotice: (kind: ErrorKind) => void,
  showFailure: (action: string, err: unknown) => void,
): OnboardingDomain {
  const [state, setState] = useState<string | null>(null);
  const [steps, setSteps] = useState<OnboardingSteps>(NO_STEPS);
  const [upload, setUpload] = useState<UploadStatus>({ busy: false, summary: null, message: '' });
  const [toastOpen, setToastOpen] = useState(false);

  const loadOnboardingState = async () => {
    if (!isDesktop) return;
    try {
      const s = await invokeDirect('get_onboarding_state');
      setState(s.state);
      setSteps({
        exportDone: !!s.step_export_done,
        importDone: !!s.step_import_done,
        structureDone: !!s.step_structure_done,
      });
    } catch (err) {
      console.error('get_onboarding_state failed', err);
      setState('licensed_no_data');
    }
  };

  const markExportDone = async () => {
    try {
      await invokeDirect('mark_export_done');
    } catch (err) {
      showFailure('Could not mark the export step done', err);
      return;
    }
    await loadOnboardingState();
  };

  const finishSetup = async () => {
    try {
      await invokeDirect('complete_onboarding');
    } catch (err) {
      showFailure('Could not finish setup', err);
      return;
    }
    await loadOnboardingState();
    setToastOpen(true);
  };

  const runPositionsUpload = async (afterImport: () => Promise<void>) => {
    if (!isDesktop) {
      setUpload({ busy: false, summary: null, message: 'Desktop build required for CSV import.' });
      return;
    }
    let paths: string[];
    try {
      paths = dialogPaths(await openDialog({ multiple: true, filters: [{ name: 'CSV Files', extensions: ['csv'] }] }));
    } catch (err) {
      console.error('open dialog failed', err);
      paths = [];
    }
    if (paths.length === 0) {
      setUpload({ busy: false, summary: null, message: 'No CSV files selected.' });
      return;
    }
    setUpload({ busy: true, summary: null, message: 'Importing CSVs…' });
    let summary: ImportSummaryDto;
    try {
      summary = await invokeDirect('import_fidelity_csvs', { csvPaths: paths });
    } catch (err) {
      console.error('import_fidelity_csvs failed', err);
      if (classifyError(err)) {
        setUpload({ busy: false, summary: null, message: '' });
        showReadOnlyNotice('demo_readonly');
      } else {
        setUpload({ busy: false, summary: null, message: failureText('CSV import failed', err) });
      }
      return;
    }
    setUpload({ busy: false, summary, message: `Imported ${summary.symbols} symbols` });
    await afterImport();
  };

  return {
    state,
    phase: onboardingPhase(state),
    steps,
    upload,
    toastOpen,
    closeToast: () => setToastOpen(false),
    loadOnboardingState,
    markExportDone,
    finishSetup,
    runPositionsUpload,
  };
}
