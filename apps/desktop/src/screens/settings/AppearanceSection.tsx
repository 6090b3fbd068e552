// Settings' "Appearance": the text size, with a note that fades after a while.
import { useEffect, useRef, useState } from 'react';
import { useFrame } from '../../frame/frame';
import { TEXT_SIZES, textSizeLabel, type TextSize } from '../../lib/preferences';

export function AppearanceSection() {
  const frame = useFrame();
  const { textSize } = frame;
  const [sizeNote, setSizeNote] = useState('');
  const sizeTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(sizeTimer.current), []);

  const chooseSize = (size: TextSize) => {
    frame.setTextSize(size);
    setSizeNote(`Text size set to ${textSizeLabel(size)}.`);
    window.clearTimeout(sizeTimer.current);
    sizeTimer.current = window.setTimeout(() => setSizeNote(''), 2000);
  };

  return (
    <section className="wendle-panel">
      <h2 className="wendle-section__title">Appearance</h2>
      <h3>Text Size</h3>
      <div className="wendle-settings__buttons">
        {TEXT_SIZES.map((size) => (
          <button
            key={size}
            type="button"
            className={`wendle-btn wendle-btn--sm ${size === textSize ? 'wendle-btn--accent' : 'wendle-btn--secondary'}`}
            aria-pressed={size === textSize}
            onClick={() => chooseSize(size)}
          >
            {textSizeLabel(size)}
          </button>
        ))}
        {sizeNote && <span className="wendle-settings__size-note">{sizeNote}</span>}
      </div>
      <p className="wendle-muted">Scales body text across the app. Some controls remain fixed for layout stability.</p>
    </section>
  );
}
