// The reader's right-click menu: every command in one native popup, built
// afresh on each right click from the reader's current state.

import { currentWindow, invoke, message, popupMenu } from "./shell.js";
import { MENU } from "./constants.js";
import { settings } from "./settings.js";
import { changeZoom } from "./surface.js";
import { currentContent, hasLocalBook, hasPreviousChapter, hasNextChapter } from "./reading-state.js";
import {
  openWebPage,
  loadCatalog,
  inferNeighboursFromCatalog,
  showCatalogWindow,
  showHistoryWindow,
  showPreviousChapter,
  showNextChapter,
  toggleSmartExtraction,
} from "./web-reading.js";
import { openLocalBookDialog, searchLocalBook } from "./local-reading.js";
import { chooseBackground, chooseTextColor, toggleAlwaysOnTop, toggleAutoHide } from "./appearance-options.js";
import { openHelpWindow } from "./help-window.js";
import { chooseBossKey } from "./boss-key.js";
import { promptText } from "./tool-window.js";
import * as library from "./library/library-menu.js";
import { deskChapterEntries, deskSettingsEntries, deskActions, deskMenuState } from "./desk/desk-menu.js";

/**
 * @typedef {{label: string, enabled: boolean, action: () => any}} MenuItem
 * @typedef {{separator: true}} MenuSeparator
 * @typedef {{label: string, items: MenuEntry[]}} Submenu
 * @typedef {MenuItem|MenuSeparator|Submenu} MenuEntry
 */

/**
 * The address that searches the web for a text.
 * @param {string} text
 */
export function searchAddress(text) {
  return `https://${MENU.searchHost}${MENU.searchPath}?${MENU.searchParameter}=${encodeURIComponent(text)}`;
}

/**
 * The selection as the menu uses it: trimmed, at most 200 UTF-16 code units,
 * never ending in half a surrogate pair (which could not be encoded).
 * @param {string} text
 */
export function selectionForSearch(text) {
  let kept = String(text ?? "").trim().slice(0, MENU.selectionLimit);
  const last = kept.charCodeAt(kept.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) kept = kept.slice(0, -1);
  return kept;
}

/**
 * The menu's entries for a reader state; labels that show a state are fixed here.
 * @param {{selection: string, localHistoryEmpty: boolean, webHistoryEmpty: boolean, hasLocalBook: boolean,
 *   catalogAvailable: boolean, hasPreviousChapter: boolean, hasNextChapter: boolean, zoom: number,
 *   alwaysOnTop: boolean, autoHide: boolean, keepAboveAvailable?: boolean, smartExtraction?: boolean,
 *   libraryEnabled?: boolean, webContent?: boolean}} state;
 *   keepAboveAvailable is false where the desktop cannot keep a window above others
 * @param {Object<string, Function>} actions
 * @returns {MenuEntry[]}
 */
export function buildMenu(state, actions) {
  const item = (label, enabled, action) => ({ label, enabled: Boolean(enabled), action });
  const separator = { separator: true };
  return [
    item(MENU.openWeb, true, actions.promptOpenWebPage),
    item(MENU.openLocal, true, actions.openLocalBookDialog),
    item(MENU.localHistory, !state.localHistoryEmpty, () => actions.showHistoryWindow("local")),
    item(MENU.webHistory, !state.webHistoryEmpty, () => actions.showHistoryWindow("web")),
    separator,
    item(MENU.searchSelection, state.selection !== "", () => actions.openWebPage(searchAddress(state.selection), true)),
    item(MENU.searchLocal, state.hasLocalBook, actions.searchLocalBook),
    {
      label: MENU.readingSettings,
      items: [
        item(MENU.background, true, actions.chooseBackground),
        item(MENU.textColor, true, actions.chooseTextColor),
        separator,
        item(MENU.zoomIn(state.zoom), true, () => actions.changeZoom(MENU.zoomStep)),
        item(MENU.zoomOut, true, () => actions.changeZoom(-MENU.zoomStep)),
        separator,
        state.keepAboveAvailable === false
          ? item(MENU.alwaysOnTopUnavailable, false, actions.toggleAlwaysOnTop)
          : item(MENU.alwaysOnTop(state.alwaysOnTop), true, actions.toggleAlwaysOnTop),
        item(MENU.autoHide(state.autoHide), true, actions.toggleAutoHide),
        item(MENU.bossKey, true, actions.chooseBossKey),
        separator,
        { ...item(MENU.smartExtraction, true, actions.toggleSmartExtraction), checked: state.smartExtraction === true },
        separator,
        { ...item(MENU.libraryEnabled, true, actions.toggleLibrary), checked: state.libraryEnabled === true },
        item(MENU.libraryOptions, state.libraryEnabled, actions.showLibraryOptions),
        ...deskSettingsEntries(state, actions),
      ],
    },
    {
      label: MENU.chapters,
      items: [
        item(MENU.catalog, state.catalogAvailable, actions.showCatalogWindow),
        separator,
        item(MENU.previousChapter, state.hasPreviousChapter, actions.showPreviousChapter),
        item(MENU.nextChapter, state.hasNextChapter, actions.showNextChapter),
        separator,
        item(MENU.refetchChapter, state.webContent, actions.refetchChapter),
        item(MENU.cacheBook, state.libraryEnabled && state.webContent, actions.cacheBook),
        item(MENU.library, state.libraryEnabled, actions.showLibrary),
        ...deskChapterEntries(state, actions),
      ],
    },
    {
      label: MENU.help,
      items: [
        item(MENU.briefHelp, true, () => actions.openHelpWindow("brief")),
        item(MENU.detailedHelp, true, () => actions.openHelpWindow("detailed")),
      ],
    },
    item(MENU.shortcuts, true, actions.showShortcuts),
    separator,
    {
      label: MENU.window,
      items: [item(MENU.minimize, true, actions.minimize), item(MENU.hide, true, actions.hide)],
    },
  ];
}

/**
 * The shell's popup items for menu entries, with the action behind each id.
 * @param {MenuEntry[]} entries
 * @returns {{items: object[], actions: Map<string, Function>}}
 */
export function toPopupItems(entries) {
  const actions = new Map();
  const convert = (list) =>
    list.map((entry) => {
      if (entry.separator) return { separator: true };
      if (entry.items) return { label: entry.label, items: convert(entry.items) };
      const id = String(actions.size + 1);
      actions.set(id, entry.action);
      const popup = { id, label: entry.label, enabled: entry.enabled };
      if (typeof entry.checked === "boolean") popup.checked = entry.checked;
      return popup;
    });
  return { items: convert(entries), actions };
}

/** Asks for a chapter address and opens it; shared by the menu and Ctrl+L. */
export async function promptOpenWebPage() {
  const url = await promptText(MENU.openWebTitle, MENU.openWebPrompt, settings.url ?? "", "url");
  if (typeof url === "string" && url !== "") await openWebPage(url, true);
}

/** Shows the shortcut summary box. */
export function showShortcuts() {
  return message(MENU.shortcutLines.join("\n"), { title: MENU.shortcutsTitle, kind: "info" });
}

/** The reader operations the menu's items run. */
export const menuActions = {
  promptOpenWebPage,
  openLocalBookDialog: () => openLocalBookDialog(),
  showHistoryWindow: (kind) => showHistoryWindow(kind),
  openWebPage: (url, addHistory) => openWebPage(url, addHistory),
  searchLocalBook: () => searchLocalBook(),
  chooseBackground,
  chooseTextColor,
  changeZoom: (delta) => changeZoom(delta),
  toggleAlwaysOnTop,
  toggleAutoHide,
  chooseBossKey: () => chooseBossKey(),
  toggleSmartExtraction: () => toggleSmartExtraction(),
  showCatalogWindow: () => showCatalogWindow(),
  showPreviousChapter: () => showPreviousChapter(),
  showNextChapter: () => showNextChapter(),
  toggleLibrary: () => library.toggleLibrary(),
  showLibraryOptions: () => library.showLibraryOptions(),
  refetchChapter: () => library.refetchChapter(),
  cacheBook: () => library.cacheCurrentBook(),
  showLibrary: () => library.showLibraryWindow(),
  openHelpWindow,
  showShortcuts,
  ...deskActions,
  minimize: () => currentWindow().minimize(),
  hide: () => currentWindow().hide(),
};

/** The reader state the menu is built from, read when the menu opens. */
function menuState() {
  const address = typeof settings.url === "string" ? settings.url : "";
  const isLocal = currentContent.type === "local";
  return {
    selection: selectionForSearch(globalThis.getSelection?.()?.toString() ?? ""),
    localHistoryEmpty: !(settings.localHistory?.length > 0),
    webHistoryEmpty: !(settings.webHistory?.length > 0),
    hasLocalBook: hasLocalBook(),
    catalogAvailable: hasLocalBook() || (!isLocal && address !== ""),
    hasPreviousChapter: hasPreviousChapter(),
    hasNextChapter: hasNextChapter(),
    zoom: settings.zoom,
    alwaysOnTop: settings.alwaysOnTop === true,
    autoHide: settings.autoHideOnMouseLeave === true,
    smartExtraction: settings.smartExtraction === true,
    ...library.libraryMenuState(),
  };
}

let menuOpen = false;

/** Whether a menu is being built or shown. */
export function isMenuOpen() {
  return menuOpen;
}

/** Builds and shows the context menu; returns when it has closed. */
export async function showContextMenu() {
  if (menuOpen) return;
  menuOpen = true;
  let toldAutoHide = false;
  let chosen = null;
  try {
    if (settings.autoHideOnMouseLeave === true) {
      try {
        await invoke("set_auto_hide_menu_open", { open: true });
        toldAutoHide = true;
      } catch {
        // The menu matters more than the monitor's notice.
      }
    }
    const address = typeof settings.url === "string" ? settings.url : "";
    if (currentContent.type !== "local" && address !== "" && !currentContent.previousChapterURL) {
      Promise.resolve(loadCatalog(true))
        .then(() => inferNeighboursFromCatalog())
        .catch(() => {});
    }
    const keepAboveAvailable = await currentWindow()
      .canKeepAbove()
      .catch(() => true);
    const { items, actions } = toPopupItems(buildMenu({ ...menuState(), ...(await deskMenuState()), keepAboveAvailable }, menuActions));
    const id = await popupMenu(items);
    chosen = id == null ? null : (actions.get(String(id)) ?? null);
  } catch {
    // Nothing to tell the user: the menu simply did not appear.
  } finally {
    if (toldAutoHide) await invoke("set_auto_hide_menu_open", { open: false }).catch(() => {});
    menuOpen = false;
  }
  if (chosen) {
    try {
      await chosen();
    } catch (error) {
      console.error(error);
    }
  }
}

/** Replaces the web view's own menu with the reader's. */
export function installContextMenu(target = document) {
  target.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    showContextMenu();
  });
}
