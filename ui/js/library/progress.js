// The caching progress the reader sees without a window: a small counter and
// a thin line at the strip's edge while a book downloads. The core is asked
// about once a second, and only while something runs.

import { LIBRARY } from "../constants.js";
import { libraryDeps } from "./library-deps.js";

/**
 * @typedef {{book: string, title: string, done: number, total: number, failed: number,
 *   state: "running"|"paused"|"done"|"stopped", speed: number, etaSeconds: number, message: string}} BookProgress
 */

/**
 * What the counter shows for the core's progress list: the running books
 * added up, or "" when none runs.
 * @param {BookProgress[]} entries
 * @returns {{text: string, fraction: number, running: boolean}}
 */
export function counterOf(entries) {
  const running = (Array.isArray(entries) ? entries : []).filter((entry) => entry?.state === "running");
  if (running.length === 0) return { text: "", fraction: 0, running: false };
  const done = running.reduce((sum, entry) => sum + (Number(entry.done) || 0), 0);
  const total = running.reduce((sum, entry) => sum + (Number(entry.total) || 0), 0);
  return { text: LIBRARY.counter(done, total), fraction: total > 0 ? Math.min(1, done / total) : 0, running: true };
}

/** The latest answer of `library_progress`. @type {BookProgress[]} */
let latest = [];
let timer = null;
let asking = false;
/** Messages already told (the disk-full pause), so each is shown once a run. */
const told = new Set();

/** @returns {BookProgress[]} the progress last heard of */
export function lastProgress() {
  return latest;
}

function draw(counter) {
  const doc = libraryDeps.document();
  if (!doc?.body) return;
  let element = doc.getElementById(LIBRARY.counterId);
  if (!element) {
    if (!counter.running) return;
    element = doc.createElement("div");
    element.id = LIBRARY.counterId;
    element.setAttribute("aria-live", "off");
    doc.body.append(element);
  }
  element.hidden = !counter.running;
  element.textContent = counter.text;
  element.style.setProperty("--library-progress", `${(counter.fraction * 100).toFixed(2)}%`);
}

async function tell(entries) {
  for (const entry of entries) {
    const text = typeof entry?.message === "string" ? entry.message : "";
    // A full disk pauses every book with the same words: told once.
    if (text === "" || told.has(text)) continue;
    told.add(text);
    await libraryDeps.message(text, { title: LIBRARY.failedTitle, kind: "warning" }).catch(() => {});
  }
}

/**
 * The progress as the core has it now (the library window shows it).
 * @returns {Promise<BookProgress[]>}
 */
export async function currentProgress() {
  try {
    const entries = await libraryDeps.invoke("library_progress", {});
    latest = Array.isArray(entries) ? entries : [];
  } catch {
    latest = [];
  }
  return latest;
}

/**
 * Asks the core once and draws; asks again a second later while a book is
 * downloading. Calling it while a watch runs does nothing more.
 * @returns {Promise<void>}
 */
export async function watchProgress() {
  if (asking || timer !== null) return;
  asking = true;
  let counter = { text: "", fraction: 0, running: false };
  try {
    const entries = await libraryDeps.invoke("library_progress", {});
    latest = Array.isArray(entries) ? entries : [];
    counter = counterOf(latest);
  } catch {
    latest = [];
  } finally {
    asking = false;
  }
  draw(counter);
  if (counter.running) {
    timer = libraryDeps.setTimeout(() => {
      timer = null;
      watchProgress();
    }, LIBRARY.pollMs);
  }
  void tell(latest);
}
