// The boss key: a key combination, off by default, that hides the reader from
// anywhere on the desktop and shows it again. The shell grabs it; the record
// keeps it as text ("Ctrl+Alt+B"), "" for none.

import { invoke, message } from "./shell.js";
import { BOSS_KEY } from "./constants.js";
import { errorText } from "./error-text.js";
import { settings, saveSettings } from "./settings.js";
import { openToolWindow } from "./tool-window.js";

/** Where the boss key reaches the shell, the prompt and the record; tests swap it. */
export const bossKeyDeps = {
  settings: () => settings,
  saveSettings: () => saveSettings(),
  grab: (key) => invoke("set_boss_key", { key }),
  message: (text, options) => message(text, options),
  openToolWindow: (...args) => openToolWindow(...args),
};

const storedKey = (record) => (typeof record.bossKey === "string" ? record.bossKey : "");

/**
 * Hands the stored combination to the shell at start; a key that cannot be
 * had is reported and stays stored, so it works again where it can.
 * @returns {Promise<boolean>} whether a key is grabbed
 */
export async function applyBossKey() {
  const deps = bossKeyDeps;
  const key = storedKey(deps.settings());
  if (key === "") return false;
  try {
    await deps.grab(key);
    return true;
  } catch (error) {
    await deps.message(errorText(error), { title: BOSS_KEY.failedTitle, kind: "warning" });
    return false;
  }
}

/** Asks for a new combination ("清除" turns the boss key off) and grabs it. */
export async function chooseBossKey() {
  const deps = bossKeyDeps;
  const record = deps.settings();
  const old = storedKey(record);
  const result = await deps.openToolWindow(
    { type: "hotkey", title: BOSS_KEY.title, prompt: BOSS_KEY.prompt, value: old },
    BOSS_KEY.size,
  );
  if (result?.cancelled || typeof result?.value !== "string") return;
  let grabbed;
  try {
    grabbed = await deps.grab(result.value);
  } catch (error) {
    await deps.message(errorText(error), { title: BOSS_KEY.failedTitle, kind: "warning" });
    // The shell let go of the old key when it tried the new one.
    if (old !== "") await deps.grab(old).catch(() => {});
    return;
  }
  record.bossKey = typeof grabbed === "string" ? grabbed : result.value;
  deps.saveSettings();
}
