// The reader's whole persisted state: one record, loaded once, held in memory
// as the only copy and written back whole after every change.

import { SETTINGS } from "./constants.js";
import { isColour } from "./colour-form.js";
import { forgetOldest } from "./storage-room.js";

/**
 * @typedef {{path: string, name: string, chapterIndex: number, chapterTitle: string,
 *   chapterCount: number, lastOpenedAt: number}} LocalHistoryEntry
 * @typedef {{bookKey: string, bookTitle: string, url: string, chapterTitle: string,
 *   lastOpenedAt: number}} WebHistoryEntry
 * @typedef {{url: string, background: string, textColor: string, zoom: number,
 *   positions: Object<string, number>, localHistory: LocalHistoryEntry[],
 *   webHistory: WebHistoryEntry[], localBook: ?{path: string, name: string, chapterIndex: number},
 *   currentSource: ?{kind: string, url?: string, path?: string},
 *   navigation: {entries: string[], index: number},
 *   windowBounds: {x: ?number, y: ?number, width: number, height: number},
 *   alwaysOnTop: boolean, autoHideOnMouseLeave: boolean, bossKey: string}} ReaderSettings
 */

/** @returns {ReaderSettings} a fresh record of the defaults */
export function defaultSettings() {
  return {
    url: SETTINGS.defaultUrl,
    background: SETTINGS.background,
    textColor: SETTINGS.textColor,
    zoom: SETTINGS.zoom,
    positions: {},
    localHistory: [],
    webHistory: [],
    localBook: null,
    currentSource: null,
    navigation: { entries: [], index: -1 },
    windowBounds: { x: null, y: null, width: SETTINGS.windowWidth, height: SETTINGS.windowHeight },
    alwaysOnTop: false,
    autoHideOnMouseLeave: false,
    smartExtraction: false,
    bossKey: "",
  };
}

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

/** True for a position the window manager uses to park a window out of sight. */
function isOffscreen(value) {
  return typeof value === "number" && value <= SETTINGS.offscreenLimit;
}

/**
 * Builds the record from stored text by the merge rules: stored top-level
 * fields over defaults, three sub-records merged field by field, histories
 * only when they are lists, off-screen bounds reset.
 * @param {?string} text what storage holds (null when nothing)
 * @returns {{settings: ReaderSettings, boundsReset: boolean}}
 */
export function parseSettings(text) {
  let stored;
  try {
    stored = JSON.parse(text ?? "{}");
  } catch {
    return { settings: defaultSettings(), boundsReset: false };
  }
  if (!isObject(stored)) return { settings: defaultSettings(), boundsReset: false };

  const defaults = defaultSettings();
  const settings = { ...defaults, ...stored };
  for (const name of ["positions", "navigation", "windowBounds"]) {
    const sub = stored[name];
    // A list or a scalar has no fields to merge; only a record contributes.
    settings[name] = isObject(sub) ? { ...defaults[name], ...sub } : defaults[name];
  }
  for (const name of ["localHistory", "webHistory"]) {
    if (!Array.isArray(stored[name])) settings[name] = [];
  }
  const bounds = settings.windowBounds;
  const boundsReset = isOffscreen(bounds.x) || isOffscreen(bounds.y);
  if (boundsReset) settings.windowBounds = defaults.windowBounds;
  return { settings, boundsReset };
}

/**
 * The in-memory record. Other modules read it through this live binding and
 * change its fields in place, then call `saveSettings`.
 * @type {ReaderSettings}
 */
export let settings = defaultSettings();

let store = null;

/**
 * Loads the record from the page's storage; called once at page start.
 * @param {Storage} [storage] the storage to use from now on (the page's local storage)
 * @returns {ReaderSettings}
 */
export function loadSettings(storage = globalThis.localStorage) {
  store = storage;
  let text = null;
  try {
    text = store.getItem(SETTINGS.storageKey);
  } catch {
    // Unreadable storage is an empty one.
  }
  const result = parseSettings(text);
  settings = result.settings;
  if (result.boundsReset) saveSettings();
  return settings;
}

let refusalNotice = null;
let refusalTold = false;

/**
 * Who tells the user, once, that the record could not be stored.
 * @param {?(text: string) => void} notice
 */
export function setSaveRefusedNotice(notice) {
  refusalNotice = notice;
}

function write(record) {
  (store ?? globalThis.localStorage).setItem(SETTINGS.storageKey, JSON.stringify(record));
}

/** The record with its own positions map and history lists, to forget from. */
function trialCopy(record) {
  const copy = { ...record };
  if (record.positions !== null && typeof record.positions === "object") copy.positions = { ...record.positions };
  for (const name of ["localHistory", "webHistory"]) {
    if (Array.isArray(record[name])) copy[name] = [...record[name]];
  }
  if (isObject(record.bookmarks)) copy.bookmarks = { ...record.bookmarks };
  return copy;
}

/** Forgets in the live record what the stored copy lost; objects keep their identity. */
function adopt(trial) {
  if (isObject(settings.bookmarks) && isObject(trial.bookmarks)) {
    for (const book of Object.keys(settings.bookmarks)) {
      if (!Object.hasOwn(trial.bookmarks, book)) delete settings.bookmarks[book];
    }
  }
  const positions = settings.positions;
  if (positions !== null && typeof positions === "object") {
    for (const key of Object.keys(positions)) {
      if (!Object.hasOwn(trial.positions, key)) delete positions[key];
    }
  }
  for (const name of ["localHistory", "webHistory"]) {
    const list = settings[name];
    if (!Array.isArray(list)) continue;
    const kept = new Set(trial[name]);
    const left = list.filter((entry) => kept.has(entry));
    list.splice(0, list.length, ...left);
  }
}

/**
 * Writes the whole in-memory record. Never throws: when storage refuses it,
 * the oldest entries are forgotten until it fits; when nothing helps, the
 * record stays whole in memory, reading goes on, and the user is told once.
 * @returns {boolean} whether the record was stored
 */
export function saveSettings() {
  try {
    write(settings);
    return true;
  } catch {
    // Room is made below.
  }
  const trial = trialCopy(settings);
  for (let count = 1; forgetOldest(trial, count); count *= 2) {
    try {
      write(trial);
      adopt(trial);
      return true;
    } catch {
      // Still too large: forget more.
    }
  }
  if (!refusalTold) {
    refusalTold = true;
    try {
      refusalNotice?.(SETTINGS.saveRefused);
    } catch {
      // The notice is a courtesy; reading goes on without it.
    }
  }
  return false;
}

/** A zoom that is not a number counts as the default. */
function zoomOf(value) {
  return typeof value === "number" && Number.isFinite(value) ? value : SETTINGS.zoom;
}

/**
 * The reader font size in whole pixels for a zoom in percent.
 * @param {number} zoom
 */
export function fontSizeFor(zoom) {
  return Math.round((SETTINGS.baseFontSize * zoomOf(zoom)) / 100);
}

/**
 * The zoom after a change, kept within the allowed range.
 * @param {number} zoom
 * @param {number} delta
 */
export function clampZoom(zoom, delta) {
  return Math.min(SETTINGS.zoomMax, Math.max(SETTINGS.zoomMin, zoomOf(zoom) + delta));
}

/**
 * The three style values the surface uses, from the record.
 * @param {ReaderSettings} record
 * @returns {{background: string, textColor: string, fontSize: number}}
 */
export function appearanceOf(record) {
  return {
    background: isColour(record.background) ? record.background : SETTINGS.background,
    textColor: isColour(record.textColor) ? record.textColor : SETTINGS.textColor,
    fontSize: fontSizeFor(record.zoom),
  };
}

/** Applies colours and text size to the reading surface; does not lay out again. */
export function applyAppearance() {
  const look = appearanceOf(settings);
  const style = document.documentElement.style;
  style.setProperty("--reader-background", look.background);
  style.setProperty("--reader-color", look.textColor);
  style.setProperty("--reader-font-size", `${look.fontSize}px`);
}
