// The only module that talks to the native shell. Every other module imports
// what it needs from here, so the bridge protocol lives in one place.
//
// Page to native: one message {method, params} on the "sornel" handler, sent
// through the top frame's start script, which adds the window's token; the
// native side answers each with exactly one reply (the promise resolves with
// the result, or rejects with the failure's message text).
// Native to page: the shell calls window.__sornelDispatch(event, payload),
// installed below, for events addressed to this window.

import { BRIDGE } from "./constants.js";
import { nextTurn } from "./turns.js";

// The top frame's start script holds the window's token and adds it.
const post = (message) => {
  const send = globalThis.__sornelPost;
  if (typeof send !== "function") throw new Error("桥接不可用。");
  return send(message);
};

/**
 * Sends one bridge request.
 * @param {string} method
 * @param {object} [params]
 * @returns {Promise<any>}
 */
async function call(method, params = {}) {
  try {
    return await post({ method, params });
  } catch (error) {
    // Rejections from the shell carry the bare message text.
    throw new Error(typeof error === "string" ? error : (error?.message ?? String(error)));
  }
}

/**
 * Calls one of the program's commands.
 * @param {string} command e.g. "fetch_page"
 * @param {object} args named arguments, e.g. {url}
 * @returns {Promise<any>} the command's JSON result; rejects with its message text
 */
export async function invoke(command, args = {}) {
  // The answer comes as JSON text: parsing here is far cheaper than the shell
  // building a long answer (a catalog of many thousands) as script values. A
  // long answer is kept by its address and taken in pieces.
  const answer = await call("invoke", { command, args });
  if (typeof answer === "string") return JSON.parse(answer);
  const value = JSON.parse(await fetchServedText(answer.address));
  // What the caller does with a long answer comes in a turn of its own.
  await nextTurn();
  return value;
}

/**
 * A text the shell keeps for one taking, such as a book from read_text_file:
 * it comes as one string, not inside a command's JSON answer.
 * @param {string} address the answer's address of the text
 * @returns {Promise<string>} rejects when the text is gone (taken or expired)
 */
export async function fetchServedText(address) {
  const pieces = [];
  for await (const piece of servedPieces(address)) pieces.push(piece);
  return pieces.join("");
}

/**
 * The same text as it comes, piece by piece, for a reader that works on
 * each piece before the next is asked for.
 * @param {string} address
 * @returns {AsyncGenerator<string>} throws when the text is gone
 */
export async function* servedPieces(address) {
  // In pieces, so that no single hand-over holds the shell's main loop long.
  for (;;) {
    const piece = await call("takeText", { address });
    yield piece.text;
    if (!piece.more) return;
  }
}

/**
 * Where a piece of at most `size` UTF-16 units from `from` ends, never
 * between the two halves of a surrogate pair.
 * @param {string} text
 * @param {number} from
 * @param {number} size
 */
export function pieceEnd(text, from, size) {
  const end = Math.min(text.length, from + Math.max(size, 2));
  const last = text.charCodeAt(end - 1);
  return end < text.length && last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
}

/**
 * Keeps a long text for another window of the program, to be taken once
 * with `fetchServedText` (within a minute) by that window only.
 * @param {string} text
 * @param {string} [forLabel] the window that takes it; this one when absent
 * @returns {Promise<string>} the address to take it by
 */
export async function serveText(text, forLabel = undefined) {
  let end = pieceEnd(text, 0, BRIDGE.textPiece);
  const first = { text: text.slice(0, end) };
  if (forLabel !== undefined) first.for = forLabel;
  const address = await call("serveText", first);
  while (end < text.length) {
    const from = end;
    end = pieceEnd(text, from, BRIDGE.textPiece);
    await call("serveText", { address, text: text.slice(from, end) });
  }
  return address;
}

// ---- windows ---------------------------------------------------------------

/** @returns {string} the label of the window this page lives in */
export function currentLabel() {
  return globalThis.__sornelLabel ?? "main";
}

/**
 * A handle on a window by label; every method returns a promise.
 * Positions and sizes from queries are physical pixels; setters take logical pixels.
 */
export class AppWindow {
  /** @param {string} label */
  constructor(label) {
    this.label = label;
  }
  #op(op, args = {}) {
    return call("window", { label: this.label, op, ...args });
  }
  show() { return this.#op("show"); }
  hide() { return this.#op("hide"); }
  minimize() { return this.#op("minimize"); }
  unminimize() { return this.#op("unminimize"); }
  setFocus() { return this.#op("focus"); }
  close() { return this.#op("close"); }
  destroy() { return this.#op("destroy"); }
  isVisible() { return this.#op("isVisible"); }
  isMinimized() { return this.#op("isMinimized"); }
  isAlwaysOnTop() { return this.#op("isAlwaysOnTop"); }
  /** @returns {Promise<boolean>} whether setAlwaysOnTop can be carried out on this desktop */
  canKeepAbove() { return this.#op("canKeepAbove"); }
  /** @returns {Promise<boolean>} whether a clear background shows the desktop behind the window */
  isComposited() { return this.#op("isComposited"); }
  isFocused() { return this.#op("isFocused"); }
  isDecorated() { return this.#op("isDecorated"); }
  isResizable() { return this.#op("isResizable"); }
  /** @returns {Promise<string>} */
  title() { return this.#op("title"); }
  /** Centres the window on its screen's work area. */
  center() { return this.#op("center"); }
  /** @returns {Promise<number>} */
  scaleFactor() { return this.#op("scaleFactor"); }
  /**
   * @returns {Promise<{x:?number,y:?number}>} physical pixels; x and y are null where the
   *   desktop does not tell windows their place (Wayland)
   */
  outerPosition() { return this.#op("outerPosition"); }
  /** @returns {Promise<{width:number,height:number}>} physical pixels */
  outerSize() { return this.#op("outerSize"); }
  /** @returns {Promise<{x:?number,y:?number}>} physical pixels, the page area's top left; null as above */
  innerPosition() { return this.#op("innerPosition"); }
  /** @returns {Promise<{width:number,height:number}>} physical pixels */
  innerSize() { return this.#op("innerSize"); }
  /** Logical pixels. */
  setPosition(x, y) { return this.#op("setPosition", { x, y }); }
  /** Logical pixels. */
  setSize(width, height) { return this.#op("setSize", { width, height }); }
  setAlwaysOnTop(value) { return this.#op("setAlwaysOnTop", { value: Boolean(value) }); }
  setTitle(title) { return this.#op("setTitle", { title }); }
  /** Starts a system move drag from the pointer press in progress. */
  startDragging() { return this.#op("startDragging"); }
  /**
   * Starts a resize by the desktop from the pointer press in progress.
   * @param {"North"|"South"|"East"|"West"|"NorthEast"|"NorthWest"|"SouthEast"|"SouthWest"} edge
   */
  startResizeDragging(edge) { return this.#op("startResizeDragging", { edge }); }
  /**
   * Listens to "moved" ({x,y}), "resized" ({width,height}), both physical pixels,
   * "close-requested" or "destroyed" of this window. Events of tool windows
   * also reach "main".
   * @returns {Promise<() => void>} unlisten
   */
  onWindowEvent(name, callback) {
    return listen(`window:${this.label}:${name}`, callback);
  }
}

/** @returns {AppWindow} the window this page lives in */
export function currentWindow() {
  return new AppWindow(currentLabel());
}

/**
 * Creates a window showing one of the program's pages.
 * @param {string} label
 * @param {{url:string, title?:string, width?:number, height?:number, x?:number, y?:number,
 *   minWidth?:number, minHeight?:number, decorations?:boolean, transparent?:boolean,
 *   alwaysOnTop?:boolean, skipTaskbar?:boolean, resizable?:boolean, center?:boolean,
 *   focus?:boolean, visible?:boolean}} options logical pixels
 * @returns {Promise<AppWindow>}
 */
export async function createWindow(label, options) {
  await call("createWindow", { label, options });
  return new AppWindow(label);
}

/** @returns {Promise<string[]>} labels of the open windows */
export function windowLabels() {
  return call("windowLabels");
}

/** @returns {Promise<{x:number,y:number}>} the pointer position in physical pixels */
export function cursorPosition() {
  return call("cursorPosition");
}

// ---- events between windows ------------------------------------------------

const listeners = new Map(); // event name -> Set of callbacks

globalThis.__sornelDispatch = (event, payload) => {
  for (const callback of [...(listeners.get(event) ?? [])]) {
    try {
      callback({ event, payload });
    } catch (error) {
      console.error(error);
    }
  }
};

/**
 * Listens to an event addressed to this window (or to all windows).
 * @param {string} event
 * @param {(e:{event:string,payload:any}) => void} callback
 * @returns {Promise<() => void>} unlisten
 */
export async function listen(event, callback) {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(callback);
  return () => {
    set.delete(callback);
    if (set.size === 0) listeners.delete(event);
  };
}

/**
 * Sends an event to the window with that label.
 * @param {string} label
 * @param {string} event
 * @param {any} payload JSON
 */
export function emitTo(label, event, payload) {
  return call("emit", { target: label, event, payload });
}

/** Sends an event to every window. */
export function emit(event, payload) {
  return call("emit", { target: null, event, payload });
}

// ---- menus and dialogs -----------------------------------------------------

/**
 * Pops up a native menu at the pointer.
 * Items: {id, label, enabled?, checked?} | {separator: true} | {label, items: [...]}.
 * @returns {Promise<string|null>} the chosen item's id, or null when dismissed
 */
export function popupMenu(items) {
  return call("popupMenu", { items });
}

/**
 * Shows a native message box and waits until it is closed.
 * @param {string} text
 * @param {{title?: string, kind?: "info"|"warning"|"error"}} [options]
 */
export function message(text, options = {}) {
  return call("message", { text, title: options.title ?? "", kind: options.kind ?? "info" });
}

/**
 * Shows the native open-file dialog.
 * @param {{title?: string, filters?: {name: string, extensions: string[]}[]}} [options]
 * @returns {Promise<string|null>} the chosen path, or null when cancelled
 */
export function openFileDialog(options = {}) {
  return call("openFile", { title: options.title ?? "", filters: options.filters ?? [] });
}

/**
 * Shows the native save-file dialog.
 * @param {{title?: string, defaultName?: string, filters?: {name: string, extensions: string[]}[]}} [options]
 * @returns {Promise<string|null>} the chosen path, or null when cancelled
 */
export function saveFileDialog(options = {}) {
  return call("saveFile", { title: options.title ?? "", defaultName: options.defaultName ?? "", filters: options.filters ?? [] });
}
