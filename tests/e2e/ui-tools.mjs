// Shared by the tool-window, frame, start-up and menu end-to-end tests: a
// reader started offline (but for 127.0.0.1) whose page has really loaded.

import { launch } from "./harness.mjs";

export const OFFLINE = {
  HTTPS_PROXY: "http://127.0.0.1:9",
  HTTP_PROXY: "http://127.0.0.1:9",
  https_proxy: "http://127.0.0.1:9",
  http_proxy: "http://127.0.0.1:9",
  NO_PROXY: "127.0.0.1,localhost",
  no_proxy: "127.0.0.1,localhost",
};

/**
 * Starts the reader and waits until the reader page itself (not the blank
 * page before it) has loaded and run its start-up.
 * @param {object} [options] for launch(); env is added to OFFLINE
 */
export async function launchReaderApp(options = {}) {
  const app = await launch({ ...options, env: { ...OFFLINE, ...(options.env ?? {}) } });
  await app.waitFor(
    () => app.eval("main", `return location.protocol !== "about:" && document.getElementById("readerSurface") !== null`),
    { timeout: 30000, message: "the reader page" },
  );
  return app;
}

/** Waits until no window with that label is left. */
export function windowGone(app, label) {
  return app.waitFor(async () => !(await app.windows()).some((w) => w.label === label), { message: `${label} to close` });
}
