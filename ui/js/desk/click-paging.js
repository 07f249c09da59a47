// "单击翻页" (off unless chosen): a click, a press and release without moving,
// on the right two thirds of the window pages forward, on the left third
// back. Drags, Shift+drags and the "下一章" button keep what they do.

import { DESK, FRAME } from "../constants.js";
import { settings, saveSettings } from "../settings.js";
import { hasNextChapter, hasPreviousChapter, currentContent } from "../reading-state.js";
import { showsTextEnd, showsTextStart, pageForward, pageBack } from "../surface.js";
import { showNextChapter, showPreviousChapter } from "../web-reading.js";
import { showPreviousChapterAtEnd } from "../local-reading.js";

/**
 * Which way a click pages: forward on the right two thirds, back on the left third.
 * @param {number} x where the click was
 * @param {number} width the window's width
 * @returns {"forward"|"back"}
 */
export function clickSide(x, width) {
  return x < width * DESK.clickBackShare ? "back" : "forward";
}

/** Whether a press and its release are one click: the pointer stayed within the drag threshold. */
export function isClick(press, release) {
  return Math.abs(release.x - press.x) <= FRAME.dragThreshold && Math.abs(release.y - press.y) <= FRAME.dragThreshold;
}

/** Switches click paging on or off. */
export function toggleClickPaging() {
  if (settings.clickPaging === true) delete settings.clickPaging;
  else settings.clickPaging = true;
  saveSettings();
}

/** Pages like PageDown and PageUp: into the next or previous chapter at the text's ends. */
async function page(side) {
  if (side === "forward") {
    if (!showsTextEnd()) pageForward();
    else if (hasNextChapter()) await showNextChapter();
    return;
  }
  if (!showsTextStart()) pageBack();
  else if (hasPreviousChapter()) await (currentContent.type === "web" ? showPreviousChapter() : showPreviousChapterAtEnd());
}

/** Listens for clicks on the text while the option is on. */
export function installClickPaging(target = document) {
  let press = null;
  target.addEventListener(
    "pointerdown",
    (event) => {
      const plain = event.button === 0 && !event.shiftKey && !event.ctrlKey && !event.altKey;
      press = plain && settings.clickPaging === true ? { x: event.clientX, y: event.clientY } : null;
    },
    { capture: true },
  );
  target.addEventListener(
    "pointerup",
    (event) => {
      const from = press;
      press = null;
      if (!from || settings.clickPaging !== true || event.button !== 0) return;
      if (event.target instanceof Element && event.target.closest("button")) return;
      if (!isClick(from, { x: event.clientX, y: event.clientY })) return;
      // Text selected by the press is not a page turn.
      if (String(globalThis.getSelection?.() ?? "") !== "") return;
      page(clickSide(event.clientX, window.innerWidth)).catch((error) => console.error(error));
    },
    { capture: true },
  );
}
