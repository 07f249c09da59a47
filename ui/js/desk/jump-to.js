// Ctrl+G: a percentage (of a local book: of the whole book; of a web page:
// of the page) or a chapter number, and the reader goes there.

import { DESK } from "../constants.js";
import { currentContent, localBook } from "../reading-state.js";
import { savePosition, render } from "../surface.js";
import { normaliseText } from "../normalise-text.js";
import { promptText } from "../tool-window.js";
import { message } from "../shell.js";
import { showLocalChapter } from "../local-reading.js";
import { loadCatalog, openWebPage } from "../web-reading.js";
import { errorText } from "../error-text.js";

/**
 * What the reader asked for: "50%", "50 %", "５０％" are percentages (0..100,
 * decimals allowed); "12", "第12章" a chapter number (from 1).
 * @param {?string} text
 * @returns {?({percent: number}|{chapter: number})} null when it is neither
 */
export function parseJump(text) {
  const folded = String(text ?? "")
    .replace(/[０-９．％]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
    .trim();
  let match = /^(\d+(?:\.\d+)?)\s*%$/.exec(folded);
  if (match) {
    const percent = Number(match[1]);
    return percent <= 100 ? { percent } : null;
  }
  match = /^(?:第\s*)?(\d+)\s*(?:[章节回])?$/.exec(folded);
  if (match) {
    const chapter = Number(match[1]);
    return chapter >= 1 && Number.isSafeInteger(chapter) ? { chapter } : null;
  }
  return null;
}

/**
 * The place a percentage of a book lands on: the character at that share of
 * all chapters' text taken together (the last one at 100 %), as its chapter
 * and its offset there.
 * @param {number[]} sizes each chapter's length in the surface's units
 * @param {number} percent 0..100
 * @returns {{chapter: number, offset: number}}
 */
export function placeAtPercent(sizes, percent) {
  const total = sizes.reduce((sum, n) => sum + n, 0);
  if (total <= 0) return { chapter: 0, offset: 0 };
  let target = Math.min(total - 1, Math.floor((total * percent) / 100));
  for (let chapter = 0; chapter < sizes.length; chapter++) {
    if (target < sizes[chapter]) return { chapter, offset: target };
    target -= sizes[chapter];
  }
  return { chapter: sizes.length - 1, offset: Math.max(0, sizes.at(-1) - 1) };
}

/**
 * The offset of a percentage of one text.
 * @param {number} length
 * @param {number} percent
 */
export function offsetAtPercent(length, percent) {
  return length <= 0 ? 0 : Math.min(length - 1, Math.floor((length * percent) / 100));
}

/** Where the jump reaches windows and the reading modules; tests swap it. */
export const jumpDeps = {
  promptText: (...args) => promptText(...args),
  message: (text, options) => message(text, options),
  showLocalChapter: (index, position) => showLocalChapter(index, position),
  loadCatalog: () => loadCatalog(false),
  openWebPage: (url) => openWebPage(url, true),
};

const tell = (text) => jumpDeps.message(text, { title: DESK.jumpTitle, kind: "info" });

/** Asks where to go and goes there. */
export async function jumpTo() {
  const deps = jumpDeps;
  const content = currentContent;
  const book = content.type === "local" ? localBook : null;
  const answer = await deps.promptText(DESK.jumpTitle, DESK.jumpPrompt, "", "text");
  if (answer === null || answer === "") return;
  const target = parseJump(answer);
  if (!target) return tell(DESK.jumpUnknown);
  // A text opened while the prompt was up is not the one asked about.
  if (currentContent !== content || !content.key) return;
  try {
    if (book) {
      if ("chapter" in target) {
        await book.listed;
        if (target.chapter > book.count) return tell(DESK.jumpNoChapter(book.count));
        await deps.showLocalChapter(target.chapter - 1, 0);
        return;
      }
      const place = placeAtPercent(await book.sizes(), target.percent);
      if (localBook === book) await deps.showLocalChapter(place.chapter, place.offset);
      return;
    }
    if ("percent" in target) {
      savePosition(offsetAtPercent(normaliseText(content.text ?? "").length, target.percent));
      render();
      return;
    }
    const entries = await deps.loadCatalog();
    const entry = Array.isArray(entries) ? entries[target.chapter - 1] : undefined;
    if (!entry) return tell(DESK.jumpNoChapter(Array.isArray(entries) ? entries.length : 0));
    if (currentContent === content) await deps.openWebPage(entry.url);
  } catch (error) {
    await deps.message(errorText(error), { title: DESK.jumpTitle, kind: "error" });
  }
}
