// Polls until `fn` stops throwing, so an assertion can wait for a reply to
// land; past the deadline the last failure is thrown.
export async function eventually(fn, ms = 10000) {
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
