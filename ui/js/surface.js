// The reading surface: lays the current content out as several wrapped lines
// or as a one-line strip, and keeps the reading position of every chapter.
// The layout-free arithmetic is exported on its own so that it can be checked
// without a page; everything that measures text does so in the page itself.

import { SURFACE, SETTINGS } from "./constants.js";
import { settings, saveSettings, applyAppearance, clampZoom } from "./settings.js";
import { normaliseText } from "./normalise-text.js";
import { currentContent, hasNextChapter, recordLocalHistory } from "./reading-state.js";

/** How many characters the last layout showed; at least 1. */
export let windowCharCount = SURFACE.initialWindowCharCount;

// Fractional characters of strip-mode wheel movement not yet applied.
let wheelCarry = 0;

// ---- arithmetic --------------------------------------------------------------

/**
 * Lines that fit in a window of this inner height at this reader font size.
 * @param {number} innerHeight CSS pixels
 * @param {number} fontSize the reader font size setting in pixels
 */
export function lineCountFor(innerHeight, fontSize) {
  return Math.max(1, Math.floor((innerHeight - 2) / (fontSize * SURFACE.lineHeightFactor)));
}

/**
 * Whether a window of this height is a one-line strip.
 * @param {number} innerHeight
 * @param {number} fontSize
 */
export function stripModeFor(innerHeight, fontSize) {
  return innerHeight <= SURFACE.stripMaxHeight || lineCountFor(innerHeight, fontSize) === 1;
}

/**
 * A stored offset as the surface uses it: missing, non-numeric or negative is 0.
 * @param {Object<string, any>} positions
 * @param {string} key
 */
export function positionIn(positions, key) {
  const stored = positions?.[key];
  let value = NaN;
  if (typeof stored === "number") value = stored;
  else if (typeof stored === "string" && stored.trim() !== "") value = Number(stored);
  return value >= 0 ? Math.floor(value) : 0;
}

/**
 * The first count tried by the fit search: one character per 8 px of width
 * on each line, at least 16, at most what remains.
 * @param {number} innerWidth
 * @param {number} lineCount
 * @param {number} remaining
 */
export function fitGuess(innerWidth, lineCount, remaining) {
  const guess = Math.ceil(innerWidth / SURFACE.pixelsPerGuessChar) * Math.max(1, lineCount);
  return Math.min(remaining, Math.max(SURFACE.minGuess, guess));
}

/**
 * How many characters fit on one line: doubling from a guess, then bisecting.
 * @param {number} remaining characters left from the start
 * @param {number} guess first count to try (1..remaining)
 * @param {(count: number) => boolean} probe whether that many characters fit
 * @returns {number} 0 when nothing remains, else at least 1
 */
export function fitCount(remaining, guess, probe) {
  if (remaining <= 0) return 0;
  let known = 0;
  let upper = Math.min(Math.max(1, guess), remaining);
  let passed;
  for (;;) {
    passed = probe(upper);
    if (!passed || upper >= remaining) break;
    known = upper;
    upper = Math.min(upper * 2, remaining);
  }
  if (passed) return upper;
  while (known + 1 < upper) {
    const middle = Math.floor((known + upper) / 2);
    if (probe(middle)) known = middle;
    else upper = middle;
  }
  return Math.max(1, known);
}

/**
 * Which part of the text a strip shows.
 * @param {number} start the position (already within the text)
 * @param {number} fitted characters that fit from there
 * @param {number} length length of the normalised text
 * @param {boolean} nextKnown whether a next chapter or page is known
 * @returns {{start: number, count: number, withButton: boolean}}
 */
export function stripSlice(start, fitted, length, nextKnown) {
  const atEnd = start + fitted >= length;
  if (atEnd && nextKnown) {
    const count = Math.max(1, fitted - SURFACE.buttonRoom);
    return { start: Math.max(start, length - count), count, withButton: true };
  }
  return { start, count: fitted, withButton: false };
}

/**
 * The position after a move, between the start and the last full strip.
 * @param {number} position
 * @param {number} delta
 * @param {number} length
 * @param {number} shown
 */
export function movedPosition(position, delta, length, shown) {
  const last = Math.max(0, length - shown);
  return Math.min(last, Math.max(0, position + delta));
}

/**
 * A wheel event's vertical movement in pixels.
 * @param {number} deltaY
 * @param {number} deltaMode 0 pixels, 1 lines, 2 pages
 * @param {number} pageHeight
 */
export function wheelPixels(deltaY, deltaMode, pageHeight) {
  if (deltaMode === 1) return deltaY * SURFACE.wheelLinePixels;
  if (deltaMode === 2) return deltaY * pageHeight;
  return deltaY;
}

/**
 * Adds strip-mode wheel movement to the carried fraction.
 * @param {number} carry
 * @param {number} pixels
 * @returns {{carry: number, move: number}} whole characters to move now and what stays
 */
export function carryWheel(carry, pixels) {
  const total = carry + pixels / SURFACE.wheelPixelsPerChar;
  const move = Math.trunc(total);
  return { carry: total - move, move };
}

// ---- the page ----------------------------------------------------------------

const normalised = { raw: null, text: "" };

/** The current content's text as laid out (cached for repeated renders). */
function layoutText() {
  const raw = currentContent.text ?? "";
  if (normalised.raw !== raw) {
    normalised.raw = raw;
    normalised.text = normaliseText(raw);
  }
  return normalised.text;
}

/** The reader font size set by the appearance, in pixels; 18 when unknown. */
export function readerFontSize() {
  const value = parseFloat(document.documentElement.style.getPropertyValue("--reader-font-size"));
  return Number.isFinite(value) && value > 0 ? value : SETTINGS.baseFontSize;
}

/** Lines the window shows at the reader font size. */
export function visibleLineCount() {
  return lineCountFor(window.innerHeight, readerFontSize());
}

/** True when the window shows one line. */
export function isStripMode() {
  return stripModeFor(window.innerHeight, readerFontSize());
}

/** The stored offset of the current content. */
export function storedPosition() {
  return positionIn(settings.positions, currentContent.key);
}

/**
 * Stores an offset for the current content (nothing without a key).
 * @param {number} offset
 */
export function savePosition(offset) {
  const key = currentContent.key;
  if (!key) return;
  const value = Math.round(Number(offset));
  settings.positions[key] = Number.isFinite(value) && value > 0 ? value : 0;
  if (currentContent.type === "local") recordLocalHistory();
  saveSettings();
}

/**
 * Makes one view visible.
 * @param {string} kind "local" for the local view, anything else for the web view
 */
export function showView(kind) {
  const local = kind === "local";
  document.getElementById("localReader").hidden = !local;
  document.getElementById("webReader").hidden = local;
}

/** The text element of the current content's view. */
export function textElement() {
  return document.getElementById(currentContent.type === "local" ? "localChapterText" : "webText");
}

let nextButton = null;
let nextChapterAction = () => {};

/**
 * What the "下一章" button does; the reading modules set it at start.
 * @param {() => any} action
 */
export function setNextChapterAction(action) {
  nextChapterAction = action;
}

function makeNextButton() {
  if (!nextButton) {
    nextButton = document.createElement("button");
    nextButton.type = "button";
    nextButton.className = "next-chapter";
    nextButton.textContent = SURFACE.nextChapterLabel;
    nextButton.addEventListener("click", () => {
      nextChapterAction();
    });
  }
  return nextButton;
}

/**
 * Puts text (and perhaps the button after a blank) into the element.
 * @returns {Text} the node holding the text, where offsets are measured
 */
function fill(element, text, withButton) {
  const node = document.createTextNode(text);
  if (withButton) element.replaceChildren(node, document.createTextNode(" "), makeNextButton());
  else element.replaceChildren(node);
  return node;
}

/**
 * The character offset under a point, when it lies in the text node.
 * @returns {?number}
 */
function characterAt(node, x, y) {
  let container = null;
  let offset = 0;
  const position = document.caretPositionFromPoint?.(x, y);
  if (position) {
    container = position.offsetNode;
    offset = position.offset;
  } else {
    const range = document.caretRangeFromPoint?.(x, y);
    container = range?.startContainer ?? null;
    offset = range?.startOffset ?? 0;
  }
  if (container !== node) return null;
  return Math.min(offset, node.length);
}

/** Scrolls the element so that the line holding character c is the first one shown. */
function scrollToCharacter(element, node, c) {
  element.scrollTop = 0;
  if (node.length === 0 || c <= 0) return;
  const index = Math.min(c, node.length - 1);
  const range = document.createRange();
  range.setStart(node, index);
  range.setEnd(node, index + 1);
  const distance = range.getBoundingClientRect().top - element.getBoundingClientRect().top;
  element.scrollTop = Math.max(0, distance);
}

/**
 * First and last character offsets the element shows.
 * @returns {{top: number, bottom: number}}
 */
function visibleRange(element, node, length) {
  const box = element.getBoundingClientRect();
  const top = characterAt(node, box.left + 2, box.top + 2) ?? 0;
  const bottom = characterAt(node, box.right - 2, box.bottom - 2) ?? length;
  return { top, bottom: Math.max(top + 1, bottom) };
}

function renderLines(element, text) {
  element.classList.remove(SURFACE.stripClass);
  element.style.height = "100%";
  element.style.whiteSpace = "";
  const node = fill(element, text || SURFACE.emptyText, hasNextChapter());
  const target = text ? Math.min(storedPosition(), text.length - 1) : 0;
  scrollToCharacter(element, node, target);
  const range = visibleRange(element, node, text.length);
  windowCharCount = Math.max(1, range.bottom - range.top);
}

/** Characters of the text from start that fit on the element's one line. */
function fitOnLine(element, text, start) {
  const remaining = text.length - start;
  if (remaining <= 0) return 0;
  const node = fill(element, "", false);
  const wrapping = element.style.whiteSpace;
  element.style.whiteSpace = "nowrap";
  const probe = (count) => {
    node.data = text.substr(start, count);
    return element.scrollWidth <= element.clientWidth + 1;
  };
  const count = fitCount(remaining, fitGuess(window.innerWidth, visibleLineCount(), remaining), probe);
  element.style.whiteSpace = wrapping;
  return count;
}

function renderStrip(element, text) {
  element.classList.add(SURFACE.stripClass);
  element.style.height = "";
  element.style.whiteSpace = "";
  element.scrollTop = 0;
  const stored = storedPosition();
  const start = text ? Math.min(stored, text.length - 1) : 0;
  const fitted = fitOnLine(element, text, start);
  windowCharCount = Math.max(1, fitted);
  if (start !== stored) savePosition(start);
  const slice = stripSlice(start, fitted, text.length, hasNextChapter());
  const shown = text.substr(slice.start, slice.count);
  fill(element, shown || SURFACE.emptyText, slice.withButton);
}

/** Lays the current content out at its stored position in the current mode. */
export function render() {
  const element = textElement();
  const text = layoutText();
  if (isStripMode()) renderStrip(element, text);
  else renderLines(element, text);
}

/**
 * Moves the position by a number of characters and lays out again.
 * @param {number} delta negative is backwards
 */
export function moveText(delta) {
  const text = layoutText();
  if (!text) return;
  savePosition(movedPosition(storedPosition(), delta, text.length, windowCharCount));
  render();
}

/** The page's wheel handler: the page never scrolls by itself. */
export function handleWheel(event) {
  event.preventDefault();
  const pixels = wheelPixels(event.deltaY, event.deltaMode, window.innerHeight);
  if (isStripMode()) {
    const step = carryWheel(wheelCarry, pixels);
    wheelCarry = step.carry;
    if (step.move !== 0) moveText(step.move);
    return;
  }
  const element = textElement();
  const node = element.firstChild;
  if (!(node instanceof Text)) return;
  const before = element.scrollTop;
  element.scrollTop = before + pixels * SURFACE.wheelScrollFactor;
  const range = visibleRange(element, node, layoutText().length);
  windowCharCount = Math.max(1, range.bottom - range.top);
  if (element.scrollTop !== before) savePosition(range.top);
}

/** Takes over the mouse wheel anywhere in the reader window. */
export function installWheel() {
  window.addEventListener("wheel", handleWheel, { passive: false });
}

/**
 * Changes the text size by a delta in percent and lays the text out again.
 * @param {number} delta
 */
export function changeZoom(delta) {
  settings.zoom = clampZoom(settings.zoom, delta);
  saveSettings();
  applyAppearance();
  render();
}
