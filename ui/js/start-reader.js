// The reader page's start: the window comes back as it was left, the options
// reach the core, the last text reopens; afterwards every move and resize is
// stored so that the next start can do the same.

import { currentWindow, invoke } from "./shell.js";
import { FRAME, SETTINGS } from "./constants.js";
import { settings, saveSettings, applyAppearance } from "./settings.js";
import { render } from "./surface.js";
import { openWebPage } from "./web-reading.js";
import { openLocalBook } from "./local-reading.js";
import { openRequestedFiles } from "./open-files.js";
import { applyBossKey } from "./boss-key.js";
import { isFirstStart, showWelcome } from "./desk/welcome.js";

/** Where start-up reaches the window, the core and the reading code; tests swap it. */
export const startDeps = {
  settings: () => settings,
  saveSettings: () => saveSettings(),
  applyAppearance: () => applyAppearance(),
  render: () => render(),
  openWebPage: (url, addHistory) => openWebPage(url, addHistory),
  openLocalBook: (path, silent) => openLocalBook(path, silent),
  openRequestedFiles: () => openRequestedFiles(),
  applyBossKey: () => applyBossKey(),
  showWelcome: () => showWelcome(),
  existingFiles: (paths) => invoke("existing_files", { paths }),
  setAutoHide: (enabled) => invoke("set_auto_hide_on_mouse_leave", { enabled }),
  window: () => currentWindow(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (timer) => clearTimeout(timer),
};

const isFiniteNumber = (value) => typeof value === "number" && Number.isFinite(value);
const isPlace = (value) => isFiniteNumber(value) && value > SETTINGS.offscreenLimit;

/**
 * The stored window geometry to restore, in logical pixels.
 * @param {any} bounds the record's `windowBounds`
 * @returns {{size: ?{width: number, height: number}, position: ?{x: number, y: number}}}
 */
export function boundsToRestore(bounds) {
  const b = bounds ?? {};
  return {
    size:
      isFiniteNumber(b.width) && isFiniteNumber(b.height)
        ? { width: Math.max(FRAME.minWidth, b.width), height: Math.max(FRAME.minHeight, b.height) }
        : null,
    position: isPlace(b.x) && isPlace(b.y) ? { x: b.x, y: b.y } : null,
  };
}

/**
 * The bounds to store for a window's physical geometry, or null when they are
 * no real place or too small to be the reader's own. Where the desktop tells
 * no place (Wayland: x and y null) the bounds carry x and y null.
 * @param {number} scale
 * @param {{x: ?number, y: ?number}} position physical pixels
 * @param {{width: number, height: number}} size physical pixels
 */
export function boundsToStore(scale, position, size) {
  const factor = isFiniteNumber(scale) && scale > 0 ? scale : 1;
  const placed = position?.x !== null && position?.y !== null;
  const bounds = {
    x: placed ? Math.round(position.x / factor) : null,
    y: placed ? Math.round(position.y / factor) : null,
    width: Math.round(size.width / factor),
    height: Math.round(size.height / factor),
  };
  if (Object.values(bounds).some((v) => v !== null && !Number.isFinite(v))) return null;
  if (placed && (bounds.x <= SETTINGS.offscreenLimit || bounds.y <= SETTINGS.offscreenLimit)) return null;
  if (bounds.width < FRAME.minWidth || bounds.height < FRAME.minHeight) return null;
  return bounds;
}

let startedOnce = false;

/**
 * Restores the window and the last text; runs once per page load, after the
 * settings are loaded and the input handlers are in place.
 */
export async function startReader() {
  if (startedOnce) return;
  startedOnce = true;
  const deps = startDeps;
  const record = deps.settings();
  const appWindow = deps.window();
  try {
    await deps.applyAppearance();
    const { size, position } = boundsToRestore(record.windowBounds);
    if (size) await appWindow.setSize(size.width, size.height);
    if (position) await appWindow.setPosition(position.x, position.y);
    await appWindow.setAlwaysOnTop(record.alwaysOnTop === true);
    await deps.setAutoHide(record.autoHideOnMouseLeave === true);
    await appWindow.onWindowEvent("moved", () => saveWindowBounds());
    await appWindow.onWindowEvent("resized", () => saveWindowBounds());
  } catch {
    // The reader can still open a text from the context menu.
    return;
  }
  // A file this start was given is read instead of the last text (which
  // comes back when the file cannot be read).
  if (!(await deps.openRequestedFiles())) await restoreLastText();
  await deps.applyBossKey();
}

/**
 * Reopens what was read last: the web page, else the local book if its file
 * is still there, else the last address.
 * @returns {Promise<boolean>} whether a text was reopened
 */
export async function restoreLastText() {
  const deps = startDeps;
  const record = deps.settings();
  const url = typeof record.url === "string" ? record.url : "";
  if (record.currentSource?.kind === "web" && url !== "") return deps.openWebPage(url, false);

  const path = record.localBook?.path;
  if (typeof path === "string" && path !== "") {
    let present = [];
    try {
      present = await deps.existingFiles([path]);
    } catch {
      // Unknown counts as gone: the last address is the better guess.
    }
    if (Array.isArray(present) && present.length > 0) return deps.openLocalBook(path, true);
  }

  if (url !== "" && isFirstStart(record)) {
    // Nothing read yet: the stored address is only the placeholder.
    deps.showWelcome();
    return false;
  }
  if (url !== "") {
    const entries = record.navigation?.entries;
    return deps.openWebPage(url, !Array.isArray(entries) || entries.length === 0);
  }
  deps.render();
  return false;
}

let boundsTimer = null;

/** Stores the window's bounds 120 ms after the last of a burst of moves and resizes. */
export function saveWindowBounds() {
  const deps = startDeps;
  if (boundsTimer !== null) deps.clearTimeout(boundsTimer);
  boundsTimer = deps.setTimeout(() => {
    boundsTimer = null;
    storeBounds().catch(() => {});
  }, FRAME.boundsDelayMs);
}

async function storeBounds() {
  const deps = startDeps;
  const appWindow = deps.window();
  if (await appWindow.isMinimized()) return;
  if (!(await appWindow.isVisible())) return;
  const [scale, position, size] = await Promise.all([
    appWindow.scaleFactor(),
    appWindow.outerPosition(),
    appWindow.outerSize(),
  ]);
  const bounds = boundsToStore(scale, position, size);
  if (!bounds) return;
  const stored = deps.settings().windowBounds;
  if (bounds.x === null && isPlace(stored?.x) && isPlace(stored?.y)) {
    // No place known here: the one from a desktop that told it stays for the next start there.
    bounds.x = stored.x;
    bounds.y = stored.y;
  }
  deps.settings().windowBounds = bounds;
  deps.saveSettings();
  deps.render();
}
