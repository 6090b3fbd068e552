// The Settings tab: one section per job, each with its own actions (see
// screens/settings/), and the transaction export guide over the page.
import { useState } from 'react';
import { AboutSection } from './settings/AboutSection';
import { AccountLabelsSection } from './settings/AccountLabelsSection';
import { AppearanceSection } from './settings/AppearanceSection';
import { BackupSection } from './settings/BackupSection';
import { BenchmarkSection } from './settings/BenchmarkSection';
import { EnrichSection } from './settings/EnrichSection';
import { ImportSection } from './settings/ImportSection';
import { ResetCategoriesSection } from './settings/ResetCategoriesSection';
import { SnapshotsSection } from './settings/SnapshotsSection';
import { TransactionGuide } from './settings/TransactionGuide';

export function SettingsScreen() {
  const [guideOpen, setGuideOpen] = useState(false);
  return (
    <div className="wendle-screen wendle-settings">
      <ImportSection onShowGuide={() => setGuideOpen(true)} />
      <AccountLabelsSection />
      <SnapshotsSection />
      <BenchmarkSection />
      <BackupSection />
      <ResetCategoriesSection />
      <EnrichSection />
      <AppearanceSection />
      <AboutSection />
      {guideOpen && <TransactionGuide onClose={() => setGuideOpen(false)} />}
    </div>
  );
}
