// A timer in the page that notes the longest gap between its beats: how long
// the page's main thread was held. Run it in the page once; read
// `__beat.longest` and set it to 0 to start over.
export const PAGE_HEARTBEAT = `
  if (!globalThis.__beat) {
    globalThis.__beat = { last: performance.now(), longest: 0 };
    setInterval(() => {
      const now = performance.now();
      __beat.longest = Math.max(__beat.longest, now - __beat.last);
      __beat.last = now;
    }, 10);
  }
`;
