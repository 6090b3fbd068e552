// Settings' "About".
export function AboutSection() {
  return (
    <section className="wendle-panel">
      <h2 className="wendle-section__title">About</h2>
      <p>
        <strong>WENDLE // Terminal</strong> - Swiss-precise portfolio management with neobrutalist clarity
      </p>
      <p className="wendle-muted">
        Built with C++20, SQLite, WebKitGTK and React for fast, secure portfolio analysis and tracking.
      </p>
    </section>
  );
}
