// Help windows: one per help page, brought forward when already open.

import { AppWindow, createWindow, message, windowLabels } from "./shell.js";
import { HELP } from "./constants.js";
import { errorText } from "./error-text.js";

/** Where help windows reach the shell; tests swap it. */
export const helpDeps = {
  windowLabels: () => windowLabels(),
  windowFor: (label) => new AppWindow(label),
  createWindow: (label, options) => createWindow(label, options),
  message: (text, options) => message(text, options),
};

/**
 * Shows the help window for a page, creating it if needed.
 * @param {"index"|"brief"|"detailed"} [which]
 */
export async function openHelpWindow(which = "index") {
  if (!HELP.pages.includes(which)) return;
  const deps = helpDeps;
  const label = HELP.labelPrefix + which;
  try {
    const labels = await deps.windowLabels();
    if (Array.isArray(labels) && labels.includes(label)) {
      const existing = deps.windowFor(label);
      if (await existing.isMinimized()) await existing.unminimize();
      await existing.show();
      await existing.setFocus();
      return;
    }
    await deps.createWindow(label, {
      url: `help/${which}.html`,
      title: HELP.title,
      width: HELP.width,
      height: HELP.height,
      minWidth: HELP.minWidth,
      minHeight: HELP.minHeight,
      center: true,
      decorations: true,
      resizable: true,
      focus: true,
      alwaysOnTop: false,
      skipTaskbar: false,
    });
  } catch (error) {
    await deps.message(errorText(error), { title: HELP.openFailedTitle, kind: "error" }).catch(() => {});
  }
}
