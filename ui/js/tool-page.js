// Entry of tool.html: reads the request the reader window stored for this
// window's id, draws the input form or the list picker, and sends the answer.

import { currentLabel, currentWindow, emitTo, fetchServedText, listen } from "./shell.js";
import { TOOL } from "./constants.js";
import { drawInputForm } from "./input-form.js";
import { drawListPicker } from "./list-picker.js";
import { drawHotkeyForm } from "./hotkey-form.js";
import { nextTurn } from "./turns.js";

/**
 * The id in a tool page address and the request stored for it.
 * @param {string} search the address's query part, e.g. "?id=tool-1-abcdef"
 * @param {{getItem(key: string): string|null}} storage
 * @returns {{id: string, request: object}} an empty request when none is stored or it is not JSON
 */
export function readToolRequest(search, storage) {
  const id = new URLSearchParams(search).get("id") ?? "";
  let request = {};
  try {
    const parsed = JSON.parse(storage.getItem(TOOL.storagePrefix + id) ?? "null");
    if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)) request = parsed;
  } catch {
    // Unreadable: the empty input form still answers.
  }
  return { id, request };
}

/**
 * The items of a long list from the reader window's answer: taken from the
 * shell by the answer's address. Nothing usable gives the empty list.
 * @param {{address?: string}} payload
 * @param {(address: string) => Promise<string>} [take]
 * @returns {Promise<object[]>}
 */
export async function handedItems(payload, take = fetchServedText) {
  if (typeof payload?.address !== "string") return [];
  try {
    const items = JSON.parse(await take(payload.address));
    return Array.isArray(items) ? items : [];
  } catch {
    return [];
  }
}

function start() {
  const { id, request } = readToolRequest(location.search, localStorage);
  document.title = typeof request.title === "string" && request.title !== "" ? request.title : TOOL.windowTitle;

  let answered = false;
  /** @param {{value: any, cancelled: boolean}} result */
  const answer = async (result) => {
    if (answered) return;
    answered = true;
    try {
      localStorage.removeItem(TOOL.storagePrefix + id);
      await emitTo("main", TOOL.resultEvent + id, result);
    } catch (error) {
      console.error(error);
    } finally {
      // Closing also tells the reader window, so a lost answer still ends as cancelled.
      currentWindow().close().catch(() => {});
    }
  };
  const context = {
    id,
    request,
    root: document.getElementById("toolRoot"),
    choose: (value) => answer({ value, cancelled: false }),
    cancel: () => answer({ value: null, cancelled: true }),
  };
  if (request.type === "list" && request.handOff === true) {
    // A long list is kept by the shell for this page, not put in local storage.
    context.root.textContent = TOOL.loading;
    listen(TOOL.itemsEvent + id, async ({ payload }) => {
      if (context.request.handOff !== true) return;
      const items = await handedItems(payload);
      // Read and drawn in turns of their own: each holds the reader's page too.
      await nextTurn();
      context.request = { ...request, handOff: false, items };
      drawListPicker(context);
    }).then(() => emitTo("main", TOOL.itemsRequestEvent + id, {}));
    return;
  }
  if (request.type === "list") drawListPicker(context);
  else if (request.type === "hotkey") drawHotkeyForm(context);
  else drawInputForm(context);
}

if (typeof document !== "undefined") {
  // A prepared window waits, hidden, until the shell hands it a request.
  if (currentLabel() === TOOL.spareLabel) addEventListener("sornel:adopted", start, { once: true });
  else start();
}
