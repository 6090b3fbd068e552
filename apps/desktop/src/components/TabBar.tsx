import type { DataSource } from '../lib/types';
import { TABS, type TabId } from '../frame/tabs';
import { DataSourceSwitcher } from './DataSourceSwitcher';

interface Props {
  activeTab: TabId;
  onSelect: (tab: TabId) => void;
  source: DataSource;
  onChooseSource: (s: DataSource) => void;
}

export function TabBar({ activeTab, onSelect, source, onChooseSource }: Props) {
  return (
    <nav className="wendle-tabbar">
      <DataSourceSwitcher source={source} onChoose={onChooseSource} />
      <span className="wendle-tabbar__divider" aria-hidden="true" />
      <div className="wendle-tabbar__tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={activeTab === t.id}
            className={`wendle-tab${activeTab === t.id ? ' wendle-tab--active' : ''}`}
            onClick={() => onSelect(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
    </nav>
  );
}
