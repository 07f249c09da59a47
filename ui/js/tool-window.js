// The reader window's side of the tool windows: it stores a request, opens a
// window on tool.html, serves further list pages and waits for the answer.

import * as shell from "./shell.js";
import { TOOL } from "./constants.js";
import { errorText } from "./error-text.js";
import { nextTurn } from "./turns.js";

/**
 * @typedef {{value: any, cancelled: boolean}} ToolResult
 * @typedef {{type?: string, title?: string, prompt?: string, value?: string, inputType?: string,
 *   hint?: string, items?: object[], searchable?: boolean, pageSize?: number,
 *   remotePages?: boolean, totalCount?: number}} ToolRequest
 */

/**
 * A fresh tool window id, also its window label: "tool-", the time in
 * milliseconds, "-", six base-36 characters of a random fraction.
 * @param {number} [now]
 * @param {() => number} [random]
 * @returns {string}
 */
export function makeToolId(now = Date.now(), random = Math.random) {
  // A fraction with few digits (0.5 is "0.i") still gives six characters.
  const digits = random().toString(36).slice(2, 8).padEnd(6, "0");
  return `tool-${now}-${digits}`;
}

/**
 * Whether a page request's offset is one the reader window serves: a whole
 * number in [0, total).
 * @param {any} offset
 * @param {number} total
 */
export function isServedOffset(offset, total) {
  return typeof offset === "number" && Number.isInteger(offset) && offset >= 0 && offset < total;
}

/** The count of items in all parts of a list request. */
export function requestTotal(request) {
  const items = Array.isArray(request?.items) ? request.items : [];
  const totalCount = Number(request?.totalCount);
  return request?.remotePages === true && Number.isFinite(totalCount) && totalCount > 0 ? totalCount : items.length;
}

/** Where the reader window's waiting calls reach the shell and storage; tests swap it. */
export const toolDeps = {
  storage: () => globalThis.localStorage,
  listen: shell.listen,
  emitTo: shell.emitTo,
  serveText: shell.serveText,
  createWindow: shell.createWindow,
  message: shell.message,
  now: () => Date.now(),
  random: () => Math.random(),
  nextTurn,
};


/**
 * What goes into local storage for a request, and the text of its items when
 * they are to be handed over instead (a long list).
 * @param {ToolRequest} request
 * @param {string} [itemsText] the items' JSON text, when already made
 * @returns {{stored: string, itemsText: string|null}}
 */
export function storedRequest(request, itemsText = undefined) {
  if (!Array.isArray(request?.items)) return { stored: JSON.stringify(request), itemsText: null };
  // The items alone already over the limit settle it, without making the
  // whole request's text as well.
  const items = itemsText ?? JSON.stringify(request.items);
  const whole = items.length > TOOL.storageLimit ? null : JSON.stringify(request);
  if (whole !== null && whole.length <= TOOL.storageLimit) return { stored: whole, itemsText: null };
  return { stored: JSON.stringify({ ...request, items: [], handOff: true }), itemsText: items };
}

/**
 * The JSON text of a list's items, made `TOOL.itemsPerTurn` items at a time,
 * each slice in a turn of its own (the first one too: the caller may just
 * have received or built the list).
 * @param {any[]} items
 * @param {() => Promise<void>} [turn]
 * @returns {Promise<string>} the same text as JSON.stringify(items)
 */
export async function itemsTextInTurns(items, turn = nextTurn) {
  const parts = [];
  for (let at = 0; at < items.length; at += TOOL.itemsPerTurn) {
    await turn();
    // A slice's text without its brackets; a slice is never empty.
    parts.push(JSON.stringify(items.slice(at, at + TOOL.itemsPerTurn)).slice(1, -1));
  }
  return `[${parts.join(",")}]`;
}

/**
 * Opens a tool window and waits for its answer.
 * @param {ToolRequest} request
 * @param {{width: number, height: number}} [size] logical pixels
 * @param {(offset: number) => object[]} [getPage] further list items from an offset, computed at once
 * @returns {Promise<ToolResult>} cancelled when the window could not be opened or closed unanswered
 */
export async function openToolWindow(request, size = TOOL.defaultSize, getPage = undefined) {
  const deps = toolDeps;
  const id = makeToolId(deps.now(), deps.random);
  const storageKey = TOOL.storagePrefix + id;
  // A long list is made into text over turns of their own, before its
  // window opens: the window shows no sooner than the page it shares a thread
  // with is free. Local storage has a small quota shared with the settings:
  // a long list is kept by the shell as one text once the window's page asks
  // for it, and the page is told where to take it.
  const long = Array.isArray(request?.items) && request.items.length > TOOL.rowsAtOnce;
  const { stored, itemsText } = storedRequest(request, long ? await itemsTextInTurns(request.items, deps.nextTurn) : undefined);
  const handOff = itemsText !== null;
  try {
    deps.storage().setItem(storageKey, stored);
  } catch (error) {
    await deps.message(`${TOOL.tooLarge}\n${errorText(error)}`, { title: TOOL.openFailedTitle, kind: "error" });
    return { value: null, cancelled: true };
  }

  let resolve;
  const done = new Promise((r) => (resolve = r));
  const unlisteners = [];
  let finished = false;
  const finish = (result = { value: null, cancelled: true }) => {
    if (finished) return;
    finished = true;
    for (const unlisten of unlisteners) unlisten();
    try {
      deps.storage().removeItem(storageKey);
    } catch {
      // The answer matters more than a stale key.
    }
    resolve(normaliseResult(result));
  };
  const follow = async (event, callback) => {
    const unlisten = await deps.listen(event, callback);
    if (finished) unlisten();
    else unlisteners.push(unlisten);
  };

  await follow(TOOL.resultEvent + id, ({ payload }) => finish(payload));
  if (typeof getPage === "function") {
    const total = requestTotal(request);
    await follow(TOOL.pageRequestEvent + id, ({ payload }) => {
      const offset = Number(payload?.offset);
      if (!isServedOffset(offset, total)) return;
      let response;
      try {
        const items = getPage(offset);
        response = { offset, items: Array.isArray(items) ? items : [] };
      } catch {
        response = { offset, error: true };
      }
      Promise.resolve(deps.emitTo(id, TOOL.pageResponseEvent + id, response)).catch(() => {});
    });
  }
  if (handOff) {
    await follow(TOOL.itemsRequestEvent + id, async () => {
      try {
        // For the tool window only: no other window may take it.
        const address = await deps.serveText(itemsText, id);
        await deps.emitTo(id, TOOL.itemsEvent + id, { address });
      } catch {
        await Promise.resolve(deps.emitTo(id, TOOL.itemsEvent + id, { error: true })).catch(() => {});
      }
    });
  }
  await follow(`window:${id}:destroyed`, () => finish());

  const width = size?.width ?? TOOL.defaultSize.width;
  const height = size?.height ?? TOOL.defaultSize.height;
  try {
    await deps.createWindow(id, {
      url: `tool.html?id=${encodeURIComponent(id)}`,
      title: nonEmpty(request?.title) ?? TOOL.windowTitle,
      width,
      height,
      minWidth: width,
      minHeight: height,
      maxWidth: width,
      maxHeight: height,
      center: true,
      decorations: true,
      resizable: false,
      maximizable: false,
      minimizable: false,
      alwaysOnTop: true,
      skipTaskbar: true,
      focus: true,
      insideWorkArea: true,
    });
  } catch (error) {
    try {
      await deps.message(errorText(error), { title: TOOL.openFailedTitle, kind: "error" });
    } finally {
      finish();
    }
  }
  return done;
}

/**
 * Asks for one line of text in an input tool window.
 * @param {string} title
 * @param {string} prompt
 * @param {string} [value]
 * @param {"text"|"url"|"color"} [inputType]
 * @returns {Promise<string|null>} the text exactly as typed, or null when cancelled
 */
export async function promptText(title, prompt, value = "", inputType = "text") {
  const result = await openToolWindow({ type: "input", title, prompt, value, inputType });
  if (result.cancelled) return null;
  return result.value == null ? "" : String(result.value);
}

/** @returns {ToolResult} */
function normaliseResult(result) {
  const cancelled = result?.cancelled === true;
  return { value: cancelled ? null : (result?.value ?? null), cancelled };
}

function nonEmpty(text) {
  return typeof text === "string" && text !== "" ? text : undefined;
}
