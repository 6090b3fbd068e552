// Settings' "Database Backup & Restore".
import { useFrame } from '../../frame/frame';
import { failureText } from '../../lib/errors';
import { dialogPaths } from '../../lib/settingsText';
import { Message, useAction } from './useAction';

export function BackupSection() {
  const frame = useFrame();
  const backup = useAction('Desktop build required for backup.', { unguarded: true });
  const restore = useAction('Desktop build required for restore.');

  const runBackup = async (toFolder: boolean) => {
    if (!backup.ready()) return;
    let args: { backupPath?: string } = {};
    if (toFolder) {
      const [folder] = dialogPaths(await frame.openDialog({ directory: true, title: 'Export backup to...' }));
      if (!folder) return backup.show('');
      args = { backupPath: folder };
    }
    backup.start('Creating backup...');
    try {
      const text = await frame.invokeDirect('backup_database', args);
      backup.show(String(text));
    } catch (err) {
      backup.show(failureText('Backup failed', err));
    }
  };

  const runRestore = async () => {
    if (!restore.ready()) return;
    const [file] = dialogPaths(
      await frame.openDialog({
        filters: [{ name: 'Database Backup', extensions: ['db'] }],
        title: 'Select backup file to restore',
      }),
    );
    if (!file) return restore.show('No file selected.');
    restore.start('Restoring database...');
    try {
      const text = await frame.invokeDirect('restore_database', { backupFilePath: file });
      restore.show(String(text));
      await frame.loadPortfolio();
    } catch (err) {
      console.error('restore_database failed', err);
      restore.show(failureText('Restore failed', err));
    }
  };

  return (
    <section className="wendle-panel">
      <h2 className="wendle-section__title">Database Backup &amp; Restore</h2>
      <div className="wendle-settings__action">
        <h3>Backup Database</h3>
        <p>Create a backup of your portfolio database. Saved to Application Support by default.</p>
        <div className="wendle-settings__buttons">
          <button type="button" className="wendle-btn wendle-btn--primary" disabled={backup.busy} onClick={() => void runBackup(false)}>
            {backup.busy ? 'Creating backup...' : 'Create Backup'}
          </button>
          <button type="button" className="wendle-btn wendle-btn--ghost" disabled={backup.busy} onClick={() => void runBackup(true)}>
            Export Backup...
          </button>
        </div>
        <Message text={backup.message} section="other" />
      </div>
      <div className="wendle-settings__action">
        <h3>Restore Database</h3>
        <p>Restore your database from a backup file. Your current database will be preserved as a safety backup.</p>
        <button type="button" className="wendle-btn wendle-btn--primary" disabled={restore.busy} onClick={runRestore}>
          {restore.busy ? 'Restoring...' : 'Restore from Backup'}
        </button>
        <Message text={restore.message} section="other" />
      </div>
    </section>
  );
}
