// The menu entries, keys and start-up of reading at a desk, in one place so
// that the menu, the keyboard map and the page's entry each take them in one line.

import { DESK } from "../constants.js";
import { settings, saveSettings } from "../settings.js";
import { currentContent, hasLocalBook } from "../reading-state.js";
import { promptText } from "../tool-window.js";
import { message } from "../shell.js";
import { addBookmark, showBookmarks, bookOf } from "./bookmarks.js";
import { jumpTo } from "./jump-to.js";
import { autoPager, installAutoPaging, intervalSeconds } from "./auto-paging.js";
import { chooseChapterRule } from "./chapter-rule.js";
import { chooseOpacity, canSeeThrough, installSeeThrough } from "./see-through.js";
import { toggleClickPaging, installClickPaging } from "./click-paging.js";

/**
 * The state the entries show, read when the menu opens.
 * @returns {Promise<{deskBookOpen: boolean, deskHasLocalBook: boolean, autoPaging: boolean,
 *   clickPaging: boolean, autoPageByLine: boolean, canSeeThrough: boolean}>}
 */
export async function deskMenuState() {
  return {
    deskBookOpen: bookOf(currentContent, settings) !== "",
    deskHasLocalBook: hasLocalBook(),
    autoPaging: autoPager.running,
    clickPaging: settings.clickPaging === true,
    autoPageByLine: settings.autoPageByLine === true,
    canSeeThrough: await canSeeThrough(),
  };
}

const item = (label, enabled, action) => ({ label, enabled: Boolean(enabled), action });

/**
 * Entries at the end of the "章节" submenu.
 * @param {object} state the menu's state with deskMenuState's fields
 * @param {Object<string, Function>} actions
 */
export function deskChapterEntries(state, actions) {
  return [
    { separator: true },
    item(DESK.jumpItem, state.deskBookOpen, actions.jumpTo),
    item(DESK.ruleItem, state.deskHasLocalBook, actions.chooseChapterRule),
    { separator: true },
    item(DESK.addBookmarkItem, state.deskBookOpen, actions.addBookmark),
    item(DESK.bookmarksItem, state.deskBookOpen, actions.showBookmarks),
    { separator: true },
    { ...item(DESK.autoPageItem, state.deskBookOpen || state.autoPaging, actions.toggleAutoPaging), checked: state.autoPaging === true },
  ];
}

/**
 * Entries at the end of the "阅读设置" submenu.
 * @param {object} state
 * @param {Object<string, Function>} actions
 */
export function deskSettingsEntries(state, actions) {
  return [
    { separator: true },
    state.canSeeThrough === false
      ? item(DESK.opacityUnavailableItem, false, actions.chooseOpacity)
      : item(DESK.opacityItem, true, actions.chooseOpacity),
    item(DESK.autoPageIntervalItem, true, actions.chooseAutoPageInterval),
    { ...item(DESK.autoPageByLineItem, true, actions.toggleAutoPageByLine), checked: state.autoPageByLine === true },
    { ...item(DESK.clickPagingItem, true, actions.toggleClickPaging), checked: state.clickPaging === true },
  ];
}

/** "自动翻页间隔…": seconds for one screen of a strip. */
export async function chooseAutoPageInterval() {
  const answer = await promptText(DESK.autoPageIntervalTitle, DESK.autoPageIntervalPrompt, String(intervalSeconds(settings.autoPageSeconds)), "text");
  if (answer === null) return;
  const value = Number(String(answer).trim());
  if (!(value >= DESK.autoPageMinSeconds && value <= DESK.autoPageMaxSeconds)) {
    await message(DESK.autoPageIntervalWarning, { title: DESK.autoPageIntervalTitle, kind: "warning" });
    return;
  }
  settings.autoPageSeconds = value;
  saveSettings();
  autoPager.restart();
}

/** The operations behind the entries and keys. */
export const deskActions = {
  jumpTo: () => jumpTo(),
  chooseChapterRule: () => chooseChapterRule(),
  addBookmark: () => addBookmark(),
  showBookmarks: () => showBookmarks(),
  toggleAutoPaging: () => autoPager.toggle(),
  chooseOpacity: () => chooseOpacity(),
  chooseAutoPageInterval: () => chooseAutoPageInterval(),
  toggleClickPaging: () => toggleClickPaging(),
  toggleAutoPageByLine: () => toggleAutoPageByLine(),
};

/** "自动翻页逐行滚动": several lines move a line at a time, smoothly. */
export function toggleAutoPageByLine() {
  if (settings.autoPageByLine === true) delete settings.autoPageByLine;
  else settings.autoPageByLine = true;
  saveSettings();
  autoPager.restart();
}

/**
 * The keys: Ctrl+G jump, Ctrl+M bookmark, F8 automatic paging.
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean, altKey?: boolean}} event
 * @returns {?string} the name of the operation in deskActions
 */
export function deskKey(event) {
  const ctrl = Boolean(event.ctrlKey || event.metaKey);
  const key = typeof event.key === "string" && event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (key === "F8" && !ctrl && !event.altKey) return "toggleAutoPaging";
  if (ctrl && !event.altKey && key === "g") return "jumpTo";
  if (ctrl && !event.altKey && key === "m") return "addBookmark";
  return null;
}

/** Installs the input handlers of these features; the see-through one first, its wheel moves no text. */
export function installDesk() {
  installSeeThrough();
  installAutoPaging();
  installClickPaging();
}
