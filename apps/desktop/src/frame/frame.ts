// What the frame offers every screen: the data source and the two ways to send a
// command, the status banner, the read-only notice, the shared loaders, the
// navigation, and each domain's state (onboarding, portfolio, structure,
// performance, decisions). Screens read it with `useFrame()`; `useFrameState()`
// builds it from one provider hook per domain.
import { createContext, useContext } from 'react';
import type { DialogOptions } from '../bridge';
import type { DataSource } from '../lib/types';
import type { ErrorKind } from '../lib/errors';
import type { DecisionsApi } from './useDecisions';
import type { OnboardingData } from './useOnboarding';
import type { PerformanceApi } from './usePerformance';
import type { PortfolioData } from './usePortfolioData';
import type { Shell } from './useShell';
import type { StructureData } from './useStructure';

/** The shell's state and operations (see useShell.ts), the shared loaders and each domain's state. */
export interface Frame extends Omit<Shell, 'sourceRef' | 'setSource'> {
  isDesktop: boolean;
  openDialog(options: DialogOptions): Promise<string | string[] | null>;
  classifyError(err: unknown): ErrorKind | undefined;
  changeDataSource(next: DataSource): void;
  /** True while the render shows a source the start-up and change-of-source loads have not run for yet: they load the open tab. */
  sourceLoads: boolean;

  loadPortfolio(): Promise<void>;
  loadSnapshotDeltas(): Promise<void>;
  loadSleeves(): Promise<void>;
  loadOnboardingState(): Promise<void>;
  loadAccountAliases(): Promise<void>;
  /** The performance load for the chosen period. */
  loadPerformanceData(): Promise<void>;
  /** Drops the per-symbol price histories and trades and every sleeve history. */
  clearImportCaches(): void;

  runPositionsUpload(): Promise<void>;
  finishSetup(): Promise<void>;

  onboarding: OnboardingData;
  portfolio: PortfolioData;
  structure: StructureData;
  performance: PerformanceApi;
  decisions: DecisionsApi;
}

export const FrameContext = createContext<Frame | null>(null);

export function useFrame(): Frame {
  const frame = useContext(FrameContext);
  if (!frame) throw new Error('useFrame outside the frame');
  return frame;
}
