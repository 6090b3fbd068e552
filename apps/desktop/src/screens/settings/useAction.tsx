// What every Settings action shares: its state behind the button and message
// line, and the two lines it shows under the button.
import { useState, type ReactNode } from 'react';
import { useFrame } from '../../frame/frame';
import { messageColor, type MessageSection } from '../../lib/settingsText';

interface ActionState<S> {
  busy: boolean;
  message: string;
  summary?: S | null;
}

const idle = { busy: false, message: '' };

export const CSV_FILTER = [{ name: 'CSV Files', extensions: ['csv'] }];

export function Message({ text, section }: { text: string; section: MessageSection }) {
  if (!text) return null;
  return (
    <p className="wendle-settings__message" style={{ color: messageColor(text, section) }}>
      {text}
    </p>
  );
}

export function Summary({ children }: { children: ReactNode }) {
  return <p className="wendle-settings__summary">{children}</p>;
}

/**
 * One action's state behind its button and message line: at rest with a text
 * (a cancelled dialog, a result with its summary) or busy with a progress text.
 * `ready` opens each press: the demo write guard (unless `unguarded`), then in
 * the web preview the action's fixed `desktopOnly` text. `fail` ends a refused
 * or failed write: the demo refusal opens the read-only notice and empties the
 * line; anything else shows the action's failure text.
 */
export function useAction<S = never>(desktopOnly: string, { unguarded = false } = {}) {
  const frame = useFrame();
  const [state, setState] = useState<ActionState<S>>(idle);
  return {
    ...state,
    ready: () => {
      if (!unguarded && frame.refuseDemoWrite()) return false;
      if (frame.isDesktop) return true;
      setState({ busy: false, message: desktopOnly });
      return false;
    },
    show: (message: string, summary?: S | null) => setState({ busy: false, message, summary }),
    start: (message: string) => setState({ busy: true, message }),
    fail: (err: unknown, text: string) => {
      if (frame.classifyError(err)) {
        setState(idle);
        frame.showReadOnlyNotice('demo_readonly');
      } else {
        setState({ busy: false, message: text });
      }
    },
  };
}
