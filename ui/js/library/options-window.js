// "离线书库设置…": the pause between downloads, the size limit, the start-up
// update check and the caching of new chapters, each changed by itself.

import { LIBRARY } from "../constants.js";
import { libraryDeps } from "./library-deps.js";
import { libraryOptions, setLibraryOption } from "./library-options.js";

/**
 * The options window's items for a set of options.
 * @param {import("./library-options.js").LibraryOptions} options
 */
export function optionItemsOf(options) {
  return [
    { title: LIBRARY.optionPause(options.pauseMs), value: "pauseMs" },
    { title: LIBRARY.optionSize(options.sizeLimitMb), value: "sizeLimitMb" },
    { title: LIBRARY.optionUpdates(options.updateHours), value: "updateHours" },
    { title: LIBRARY.optionCacheNew(options.cacheNew), value: "cacheNew" },
  ];
}

/**
 * A typed count, or null when it is not a whole number within 0..limit.
 * @param {?string} text
 * @param {number} limit
 */
export function parseCount(text, limit) {
  const trimmed = String(text ?? "").trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value <= limit ? value : null;
}

const PROMPTS = { pauseMs: "promptPause", sizeLimitMb: "promptSize", updateHours: "promptUpdates" };

/** Shows the options; the chosen one is changed, then the window shows again. */
export async function showLibraryOptions() {
  const deps = libraryDeps;
  for (;;) {
    const options = libraryOptions();
    const result = await deps.openToolWindow(
      { type: "list", title: LIBRARY.optionsTitle, hint: "", items: optionItemsOf(options) },
      LIBRARY.optionsSize,
    );
    const name = result?.value;
    if (result?.cancelled || typeof name !== "string") return;
    if (name === "cacheNew") {
      await setLibraryOption("cacheNew", !options.cacheNew, deps.invoke).catch(() => {});
      continue;
    }
    if (!(name in PROMPTS)) return;
    const text = await deps.promptText(LIBRARY.optionsTitle, LIBRARY[PROMPTS[name]], String(options[name]));
    if (text === null) continue;
    const value = parseCount(text, LIBRARY.limits[name]);
    if (value === null) {
      await deps.message(LIBRARY.badNumber, { title: LIBRARY.optionsTitle, kind: "warning" });
      continue;
    }
    await setLibraryOption(name, value, deps.invoke).catch(() => {});
  }
}
