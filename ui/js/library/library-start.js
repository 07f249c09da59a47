// The library's part of the reader's start: the core hears the options, a
// library moved aside is told once, a download queue left running shows its
// counter, the due update check runs, and the tray's item opens the window.

import { LIBRARY } from "../constants.js";
import { listen } from "../shell.js";
import { libraryDeps } from "./library-deps.js";
import { libraryOn, tellCore } from "./library-options.js";
import { watchProgress } from "./progress.js";
import { checkUpdatesIfDue } from "./updates.js";
import { showLibraryWindow } from "./library-window.js";

/**
 * Tells the one-time notice of a library moved aside, if there is one.
 * @returns {Promise<boolean>} whether a notice was told
 */
async function tellStatus() {
  try {
    const status = await libraryDeps.invoke("library_status", {});
    if (typeof status?.notice !== "string" || status.notice === "") return false;
    await libraryDeps.message(status.notice, { title: LIBRARY.statusTitle, kind: "warning" });
    return true;
  } catch {
    // No library: reading goes on as before.
    return false;
  }
}

/** Installs the library's start-up steps; reading does not wait for them. */
export async function installLibrary() {
  const deps = libraryDeps;
  await listen(LIBRARY.trayEvent, () => {
    showLibraryWindow().catch(() => {});
  });
  await tellCore(deps.invoke).catch(() => {});
  // The core opens its file just after the start: a notice can come a moment later.
  if (!(await tellStatus())) deps.setTimeout(() => void tellStatus(), LIBRARY.statusRecheckMs);
  await watchProgress();
  if (libraryOn()) await checkUpdatesIfDue().catch(() => {});
}
