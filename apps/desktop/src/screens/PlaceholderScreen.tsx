/** A tab whose screen is not built yet: its heading and nothing else. */
export function PlaceholderScreen({ title }: { title: string }) {
  return (
    <div className="wendle-screen">
      <h2 className="wendle-section__title">{title}</h2>
    </div>
  );
}
