// "章节规则…": a local book split at the lines a reader's own regular
// expression matches. The core runs the rule (RE2, linear time); an invalid
// rule is refused with the engine's words and changes nothing.

import { DESK, LOCAL } from "../constants.js";
import { settings } from "../settings.js";
import { localBook, currentChapterIndex, beginLoad } from "../reading-state.js";
import { promptText } from "../tool-window.js";
import { message } from "../shell.js";
import { readBook, showLocalChapter } from "../local-reading.js";
import { sameChapter } from "../chapters.js";
import { errorText } from "../error-text.js";
import { ruleFor, setRule } from "./rule-store.js";

/** Where the rule reaches windows and local reading; tests swap it. */
export const ruleDeps = {
  promptText: (...args) => promptText(...args),
  message: (text, options) => message(text, options),
  readBook: (path, rule) => readBook(path, false, undefined, rule),
  showLocalChapter: (...args) => showLocalChapter(...args),
};

/**
 * Asks for the open book's rule and splits the book by it, staying in the
 * chapter that holds the same place; an empty rule is the built-in one again.
 */
export async function chooseChapterRule() {
  const deps = ruleDeps;
  const book = localBook;
  const path = settings.localBook?.path;
  if (!book || !path) {
    await deps.message(LOCAL.noBook, { title: DESK.ruleTitle, kind: "info" });
    return;
  }
  const answer = await deps.promptText(DESK.ruleTitle, DESK.rulePrompt, ruleFor(settings, path), "text");
  if (answer === null || localBook !== book) return;
  const rule = answer.trim();
  let next;
  try {
    next = (await deps.readBook(path, rule)).book;
  } catch (error) {
    await deps.message(errorText(error), { title: DESK.ruleTitle, kind: "error" });
    return;
  }
  if (localBook !== book) {
    next.close();
    return;
  }
  try {
    await book.listed;
  } catch {
    next.close();
    return;
  }
  if (localBook !== book) {
    next.close();
    return;
  }
  setRule(settings, path, rule);
  const index = sameChapter(book.starts, next.starts, currentChapterIndex());
  await deps.showLocalChapter(index, undefined, { book: next, path, request: beginLoad() });
  // showLocalChapter has saved the record with the rule in it.
  if (next.ruleMatched === false) await deps.message(DESK.ruleNoMatch, { title: DESK.ruleTitle, kind: "info" });
}
