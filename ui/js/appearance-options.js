// The four reader options besides the text size: background and text colour,
// keeping the window on top, and hiding it when the mouse leaves.

import { currentWindow, invoke, message } from "./shell.js";
import { APPEARANCE } from "./constants.js";
import { errorText } from "./error-text.js";
import { settings, saveSettings, applyAppearance } from "./settings.js";
import { isColour } from "./colour-form.js";
import { promptText } from "./tool-window.js";

/** Where the options reach the prompt, the shell and the core; tests swap it. */
export const optionDeps = {
  settings: () => settings,
  saveSettings: () => saveSettings(),
  applyAppearance: () => applyAppearance(),
  promptText: (...args) => promptText(...args),
  message: (text, options) => message(text, options),
  setAlwaysOnTop: (value) => currentWindow().setAlwaysOnTop(value),
  setAutoHide: (enabled) => invoke("set_auto_hide_on_mouse_leave", { enabled }),
};

async function chooseColour(field, title, warningTitle, warningText) {
  const deps = optionDeps;
  const answer = await deps.promptText(title, APPEARANCE.colourPrompt, deps.settings()[field], "color");
  if (answer === null) return;
  if (!isColour(answer)) {
    await deps.message(warningText, { title: warningTitle, kind: "warning" });
    return;
  }
  deps.settings()[field] = answer;
  deps.saveSettings();
  deps.applyAppearance();
}

/** Asks for the reading background colour and applies it. */
export function chooseBackground() {
  return chooseColour(
    "background",
    APPEARANCE.backgroundTitle,
    APPEARANCE.backgroundWarningTitle,
    APPEARANCE.backgroundWarning,
  );
}

/** Asks for the reading text colour and applies it. */
export function chooseTextColor() {
  return chooseColour("textColor", APPEARANCE.textColorTitle, APPEARANCE.textColorWarningTitle, APPEARANCE.textColorWarning);
}

/** Flips keeping the reader window above other windows. */
export async function toggleAlwaysOnTop() {
  const deps = optionDeps;
  const record = deps.settings();
  record.alwaysOnTop = record.alwaysOnTop !== true;
  deps.saveSettings();
  // A refusal of the window manager is not the reader's to report.
  await Promise.resolve(deps.setAlwaysOnTop(record.alwaysOnTop)).catch(() => {});
}

/** Flips hiding the window when the mouse leaves it; stored only once the core agreed. */
export async function toggleAutoHide() {
  const deps = optionDeps;
  const enabled = deps.settings().autoHideOnMouseLeave !== true;
  try {
    await deps.setAutoHide(enabled);
  } catch (error) {
    await deps.message(errorText(error), { title: APPEARANCE.autoHideTitle, kind: "error" });
    return;
  }
  deps.settings().autoHideOnMouseLeave = enabled;
  deps.saveSettings();
}
