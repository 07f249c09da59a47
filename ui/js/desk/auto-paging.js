// Automatic page turning: every so often the view moves one screen on, into
// the next chapter at a chapter's end, and stops at the book's end. It waits
// while a menu or tool window is open or the window is hidden, and a page
// the reader turns by hand starts the wait anew.

import { DESK } from "../constants.js";
import { settings } from "../settings.js";
import { currentContent, hasNextChapter } from "../reading-state.js";
import { pageForward, showsTextEnd, windowCharCount, isStripMode, visibleLineCount, lineForward } from "../surface.js";
import { showNextChapter } from "../web-reading.js";
import { currentWindow, windowLabels } from "../shell.js";

/**
 * The wait before the next turn: the set seconds for a screen of the
 * reference count of characters, longer for a screen that shows more.
 * @param {any} seconds the setting; not a usable number is the default
 * @param {number} shown characters on the screen
 */
export function pageDelay(seconds, shown) {
  const base = intervalSeconds(seconds);
  return Math.round(base * 1000 * Math.max(1, shown / DESK.autoPageReferenceChars));
}

/**
 * The wait before the next line when several lines scroll a line at a time:
 * the page's pace spread over its lines.
 * @param {any} seconds the setting
 * @param {number} perLine characters on a line
 */
export function lineDelay(seconds, perLine) {
  const ms = (intervalSeconds(seconds) * 1000 * perLine) / DESK.autoPageReferenceChars;
  return Math.max(DESK.autoPageMinLineMs, Math.round(ms));
}

/** Whether the view moves a line at a time: the option, in a multi-line window. */
function byLine() {
  return settings.autoPageByLine === true && !isStripMode();
}

/**
 * The interval setting as used: a number within the allowed range, else the default.
 * @param {any} seconds
 */
export function intervalSeconds(seconds) {
  const value = typeof seconds === "number" ? seconds : Number.NaN;
  return value >= DESK.autoPageMinSeconds && value <= DESK.autoPageMaxSeconds ? value : DESK.autoPageSeconds;
}

/**
 * Turns pages on a timer. The clock, the turn and the reasons to wait are
 * given, so its timing can be followed without a page.
 */
export class AutoPager {
  /**
   * @param {{setTimeout: Function, clearTimeout: Function, delay: () => number,
   *   shouldWait: () => boolean|Promise<boolean>, turn: () => Promise<"moved"|"end">|"moved"|"end",
   *   changed?: (running: boolean) => void, waitPollMs?: number}} deps
   */
  constructor(deps) {
    this.deps = deps;
    this.running = false;
    this.timer = null;
    this.waiting = false;
    this.generation = 0;
  }

  #schedule(ms) {
    const generation = this.generation;
    this.timer = this.deps.setTimeout(() => {
      this.timer = null;
      this.#tick(generation).catch(() => this.stop());
    }, ms);
  }

  #clear() {
    if (this.timer !== null) this.deps.clearTimeout(this.timer);
    this.timer = null;
    this.generation += 1;
  }

  async #tick(generation) {
    if (!this.running || generation !== this.generation) return;
    if (await this.deps.shouldWait()) {
      this.waiting = true;
      if (generation === this.generation) this.#schedule(this.deps.waitPollMs ?? DESK.autoPageWaitPollMs);
      return;
    }
    if (generation !== this.generation) return;
    if (this.waiting) {
      // Back from a menu or a hidden window: the reader gets a whole interval first.
      this.waiting = false;
      this.#schedule(this.deps.delay());
      return;
    }
    const outcome = await this.deps.turn();
    if (!this.running || generation !== this.generation) return;
    if (outcome === "end") this.stop();
    else this.#schedule(this.deps.delay());
  }

  /** Starts turning, the first turn one interval from now. */
  start() {
    if (this.running) return;
    this.running = true;
    this.waiting = false;
    this.#clear();
    this.#schedule(this.deps.delay());
    this.deps.changed?.(true);
  }

  stop() {
    if (!this.running) return;
    this.running = false;
    this.#clear();
    this.deps.changed?.(false);
  }

  toggle() {
    if (this.running) this.stop();
    else this.start();
  }

  /** The reader moved the view: the next turn is a whole interval from now. */
  restart() {
    if (!this.running) return;
    this.waiting = false;
    this.#clear();
    this.#schedule(this.deps.delay());
  }
}

/** Whether a tool or help window is open (their labels begin "tool-"). */
async function toolWindowOpen() {
  const labels = await windowLabels();
  return Array.isArray(labels) && labels.some((label) => typeof label === "string" && label.startsWith("tool-"));
}

/** One turn: a screen on, or the next chapter at a chapter's end; "end" at the book's end. */
async function turnPage() {
  if (!currentContent.key) return "end";
  if (byLine()) {
    if (lineForward()) return "moved";
  } else if (!showsTextEnd()) {
    pageForward();
    return "moved";
  }
  if (!hasNextChapter()) return "end";
  await showNextChapter();
  return "moved";
}

/** The reader's automatic paging. */
export const autoPager = new AutoPager({
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (timer) => clearTimeout(timer),
  delay: () =>
    byLine()
      ? lineDelay(settings.autoPageSeconds, windowCharCount / visibleLineCount())
      : pageDelay(settings.autoPageSeconds, windowCharCount),
  shouldWait: async () => {
    // Taken when asked: the menu's module takes its entries from here.
    const { isMenuOpen } = await import("../context-menu.js");
    return isMenuOpen() || document.hidden || (await toolWindowOpen()) || !(await currentWindow().isVisible());
  },
  turn: turnPage,
});

const PAGING_KEYS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "PageUp", "PageDown", " ", "Home", "End"]);

/** A page turned by hand (a paging key, the wheel) starts the wait anew. */
export function installAutoPaging(target = window) {
  target.addEventListener("wheel", () => autoPager.restart(), { capture: true, passive: true });
  target.addEventListener(
    "keydown",
    (event) => {
      if (PAGING_KEYS.has(event.key)) autoPager.restart();
    },
    { capture: true },
  );
}
