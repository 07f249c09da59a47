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

/** Installs the library's start-up steps; reading does not wait for them. */
export async function installLibrary() {
  const deps = libraryDeps;
  await listen(LIBRARY.trayEvent, () => {
    showLibraryWindow().catch(() => {});
  });
  await tellCore(deps.invoke).catch(() => {});
  try {
    const status = await deps.invoke("library_status", {});
    if (typeof status?.notice === "string" && status.notice !== "") {
      await deps.message(status.notice, { title: LIBRARY.statusTitle, kind: "warning" });
    }
  } catch {
    // No library: reading goes on as before.
  }
  await watchProgress();
  if (libraryOn()) await checkUpdatesIfDue().catch(() => {});
}
