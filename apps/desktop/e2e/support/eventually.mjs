// Polls until `fn` stops throwing, so an assertion can wait for a reply to
// land; past the deadline the last failure is thrown. The default deadline is
// Playwright's own for an action: a busy two-core machine needs that long.
export async function eventually(fn, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await fn();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}
