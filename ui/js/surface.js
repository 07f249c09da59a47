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
 * Which part of the text a strip shows. The shown start is the position, never
 * beyond it, so that every character can be brought into view. At the end, with
 * a next chapter known, the button follows the rest when both fit; when only the
 * rest fits it is shown alone, and a forward move may go on to where the button
 * fits beside the text's end.
 * @param {number} start the position (already within the text)
 * @param {number} fitted characters that fit from there
 * @param {number} length length of the normalised text
 * @param {boolean} nextKnown whether a next chapter or page is known
 * @param {number} [besideButton] characters from start that fit with the button after them
 *   (looked at only at the end with a next chapter known)
 * @returns {{start: number, count: number, withButton: boolean, lastStart: number}}
 *   lastStart: the furthest position a forward move may reach
 */
export function stripSlice(start, fitted, length, nextKnown, besideButton = 0) {
  const lastStart = Math.max(0, length - Math.max(1, fitted));
  const rest = length - start;
  if (fitted < rest || !nextKnown) return { start, count: fitted, withButton: false, lastStart };
  if (besideButton >= rest) return { start, count: rest, withButton: true, lastStart };
  return { start, count: rest, withButton: false, lastStart: length - Math.max(1, besideButton) };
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

/**
 * The lines of a multi-line view, in the text element's scroll coordinates.
 * @typedef {{first: number, pitch: number, count: number}} LineGrid
 *   first: top of the first line box; pitch: from one line's top to the next; count: lines
 */

/**
 * The scroll offset one screen on: the first line not fully shown becomes the top line.
 * @param {number} scrollTop
 * @param {number} viewHeight the element's visible height
 * @param {LineGrid} grid
 * @returns {?number} null when the last line is already fully shown
 */
export function nextPageTop(scrollTop, viewHeight, grid) {
  const { first, pitch, count } = grid;
  if (!(pitch > 0) || count <= 0) return null;
  const from = scrollTop - first;
  const topLine = Math.floor((from + SURFACE.lineEdgeTolerance) / pitch);
  const cut = Math.max(topLine + 1, Math.floor((from + viewHeight + SURFACE.lineEdgeTolerance) / pitch));
  return cut >= count ? null : first + cut * pitch;
}

/**
 * The scroll offset one screen back: the top line becomes the first line not
 * fully shown below, so that paging back and on again returns to it.
 * @param {number} scrollTop
 * @param {number} viewHeight
 * @param {LineGrid} grid
 * @returns {?number} null when the view is already at its top
 */
export function previousPageTop(scrollTop, viewHeight, grid) {
  const { first, pitch } = grid;
  if (scrollTop <= 0) return null;
  if (!(pitch > 0)) return 0;
  const topLine = Math.ceil((scrollTop - first - SURFACE.lineEdgeTolerance) / pitch);
  const perScreen = Math.max(1, Math.floor((viewHeight + SURFACE.lineEdgeTolerance) / pitch));
  const line = topLine - perScreen;
  return line <= 0 ? 0 : first + line * pitch;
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

// What the last strip layout left for the moves after it; null after a multi-line one.
let stripLayout = null;

function renderLines(element, text) {
  stripLayout = null;
  element.classList.remove(SURFACE.stripClass);
  element.style.height = "100%";
  element.style.whiteSpace = "";
  const node = fill(element, text || SURFACE.emptyText, hasNextChapter());
  const target = text ? Math.min(storedPosition(), text.length - 1) : 0;
  scrollToCharacter(element, node, target);
  const range = visibleRange(element, node, text.length);
  windowCharCount = Math.max(1, range.bottom - range.top);
}

/**
 * How many characters fit on the element's one line: from a start on, or
 * (fromEnd) the last ones of the text; with the button after them if asked.
 */
function fitOnLine(element, text, start, { withButton = false, fromEnd = false } = {}) {
  const remaining = fromEnd ? text.length : text.length - start;
  if (remaining <= 0) return 0;
  const node = fill(element, "", withButton);
  const wrapping = element.style.whiteSpace;
  element.style.whiteSpace = "nowrap";
  const probe = (count) => {
    node.data = fromEnd ? text.substr(text.length - count) : text.substr(start, count);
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
  const nextKnown = hasNextChapter();
  const atEnd = start + fitted >= text.length;
  const besideButton = atEnd && nextKnown ? fitOnLine(element, text, start, { withButton: true }) : 0;
  const slice = stripSlice(start, fitted, text.length, nextKnown, besideButton);
  stripLayout = { content: currentContent, lastStart: slice.lastStart, atEnd };
  const shown = text.substr(slice.start, slice.count);
  fill(element, shown || SURFACE.emptyText, slice.withButton);
}

/** The strip layout of the current content, if the last render made one. */
function currentStrip() {
  return stripLayout?.content === currentContent ? stripLayout : null;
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
  const strip = currentStrip();
  const shown = strip ? text.length - strip.lastStart : windowCharCount;
  savePosition(movedPosition(storedPosition(), delta, text.length, shown));
  render();
}

// ---- paging ------------------------------------------------------------------

/** The lines of the multi-line view as laid out now. */
function lineGrid(element, node) {
  const range = document.createRange();
  range.selectNodeContents(node);
  const tops = [];
  let height = 0;
  for (const rect of range.getClientRects()) {
    if (rect.height <= 0) continue;
    if (tops.length === 0) height = rect.height;
    if (tops.length === 0 || rect.top - tops[tops.length - 1] >= 1) tops.push(rect.top);
  }
  if (tops.length === 0) return { first: 0, pitch: 0, count: 0 };
  const pitch = tops.length > 1 ? (tops[tops.length - 1] - tops[0]) / (tops.length - 1) : height;
  // A text box may be the font's height rather than the line's: centre the line on it.
  const first = tops[0] + (height - pitch) / 2 - element.getBoundingClientRect().top + element.scrollTop;
  return { first, pitch, count: tops.length };
}

/** The multi-line view's element and its text node, when it shows text. */
function linesView() {
  if (isStripMode() || !layoutText()) return null;
  const element = textElement();
  const node = element.firstChild;
  return node instanceof Text ? { element, node } : null;
}

/** Scrolls the multi-line view and keeps the position, as the wheel does. */
function scrollLinesTo(element, node, top) {
  const before = element.scrollTop;
  element.scrollTop = top;
  const range = visibleRange(element, node, layoutText().length);
  windowCharCount = Math.max(1, range.bottom - range.top);
  if (element.scrollTop !== before) savePosition(range.top);
}

/** Whether the text's first character is in view (also when there is no text). */
export function showsTextStart() {
  const view = linesView();
  if (view) return view.element.scrollTop <= 0;
  return Math.min(storedPosition(), Math.max(0, layoutText().length - 1)) === 0;
}

/** Whether the text's last character is in view (also when there is no text). */
export function showsTextEnd() {
  if (!layoutText()) return true;
  const view = linesView();
  if (view) {
    const { element, node } = view;
    return nextPageTop(element.scrollTop, element.clientHeight, lineGrid(element, node)) === null;
  }
  const strip = currentStrip();
  return strip ? strip.atEnd : false;
}

/**
 * One screen on (direction 1) or back (-1): a strip's worth of text, or the
 * lines to the top that `pageTop` finds.
 * @param {1 | -1} direction
 * @param {typeof nextPageTop} pageTop
 */
function turnPage(direction, pageTop) {
  const view = linesView();
  if (!view) {
    moveText(direction * windowCharCount);
    return;
  }
  const { element, node } = view;
  const top = pageTop(element.scrollTop, element.clientHeight, lineGrid(element, node));
  if (top !== null) scrollLinesTo(element, node, top);
}

/** One screen on: one strip, or the first line not fully shown to the top. */
export function pageForward() {
  turnPage(1, nextPageTop);
}

/** One screen back: the reverse of pageForward. */
export function pageBack() {
  turnPage(-1, previousPageTop);
}

/**
 * One line on in the multi-line view, scrolled smoothly; the position
 * follows once the scroll has come to rest.
 * @returns {boolean} false in a strip, or when the last line is already shown
 */
export function lineForward() {
  const view = linesView();
  if (!view) return false;
  const { element, node } = view;
  const grid = lineGrid(element, node);
  if (nextPageTop(element.scrollTop, element.clientHeight, grid) === null) return false;
  const line = Math.floor((element.scrollTop - grid.first + SURFACE.lineEdgeTolerance) / grid.pitch) + 1;
  element.scrollTo({ top: grid.first + line * grid.pitch, behavior: "smooth" });
  const content = currentContent;
  let last = -1;
  const settle = (tries) => {
    if (currentContent !== content || element.firstChild !== node) return;
    if (element.scrollTop !== last && tries > 0) {
      last = element.scrollTop;
      setTimeout(() => settle(tries - 1), 50);
      return;
    }
    const range = visibleRange(element, node, layoutText().length);
    windowCharCount = Math.max(1, range.bottom - range.top);
    savePosition(range.top);
  };
  setTimeout(() => settle(30), 50);
  return true;
}

/** To the text's start. */
export function moveToStart() {
  if (!layoutText()) return;
  savePosition(0);
  render();
}

/** To the text's end: the last full strip (with the button when one follows), or the last screen. */
export function moveToEnd() {
  const text = layoutText();
  if (!text) return;
  const view = linesView();
  if (view) {
    const { element, node } = view;
    element.scrollTop = element.scrollHeight;
    const range = visibleRange(element, node, text.length);
    windowCharCount = Math.max(1, range.bottom - range.top);
    savePosition(range.top);
    return;
  }
  const count = fitOnLine(textElement(), text, 0, { withButton: hasNextChapter(), fromEnd: true });
  savePosition(text.length - count);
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
