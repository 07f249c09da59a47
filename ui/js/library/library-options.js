// The library's options in the reader's record. They live in a sub-record of
// their own that is written only once the reader changes one, so a reader who
// never touches them keeps today's record to the byte.

import { LIBRARY } from "../constants.js";
import { settings, saveSettings } from "../settings.js";

/**
 * @typedef {{enabled: boolean, pauseMs: number, sizeLimitMb: number, updateHours: number,
 *   cacheNew: boolean}} LibraryOptions
 */

const isCount = (value) => typeof value === "number" && Number.isInteger(value) && value >= 0;

/**
 * The options a record holds, each absent or malformed field at its default.
 * @param {object} record the reader's settings record
 * @returns {LibraryOptions}
 */
export function libraryOptionsOf(record) {
  const stored = record?.library !== null && typeof record?.library === "object" ? record.library : {};
  const d = LIBRARY.defaults;
  return {
    enabled: typeof stored.enabled === "boolean" ? stored.enabled : d.enabled,
    pauseMs: isCount(stored.pauseMs) ? stored.pauseMs : d.pauseMs,
    sizeLimitMb: isCount(stored.sizeLimitMb) ? stored.sizeLimitMb : d.sizeLimitMb,
    updateHours: isCount(stored.updateHours) ? stored.updateHours : d.updateHours,
    cacheNew: typeof stored.cacheNew === "boolean" ? stored.cacheNew : d.cacheNew,
  };
}

/** @returns {LibraryOptions} the live record's options */
export function libraryOptions() {
  return libraryOptionsOf(settings);
}

/** Whether pages are kept in and read from the library. */
export function libraryOn() {
  return libraryOptions().enabled;
}

/**
 * The arguments of `library_settings` for a set of options.
 * @param {LibraryOptions} options
 */
export function coreSettingsOf(options) {
  return { pauseMs: options.pauseMs, sizeLimitBytes: options.sizeLimitMb * LIBRARY.bytesPerMb };
}

/**
 * Tells the core the options that concern it.
 * @param {(command: string, args: object) => Promise<any>} invoke
 */
export function tellCore(invoke) {
  return invoke("library_settings", coreSettingsOf(libraryOptions()));
}

/**
 * Changes one option, saves the record and tells the core.
 * @param {keyof LibraryOptions} name
 * @param {boolean|number} value
 * @param {(command: string, args: object) => Promise<any>} invoke
 */
export async function setLibraryOption(name, value, invoke) {
  const stored = settings.library !== null && typeof settings.library === "object" ? settings.library : {};
  settings.library = { ...stored, [name]: value };
  saveSettings();
  await tellCore(invoke);
}

/**
 * Book-keeping the library keeps in the record besides the options (the last
 * update check, the new-chapter counts); never written while the library is off.
 * @returns {object} the live sub-record, made when absent
 */
export function libraryRecord() {
  if (settings.library === null || typeof settings.library !== "object") settings.library = {};
  return settings.library;
}
