// The reader window's keyboard map.

import { MENU } from "./constants.js";
import {
  changeZoom,
  isStripMode,
  moveText,
  windowCharCount,
  pageForward,
  pageBack,
  moveToStart,
  moveToEnd,
  showsTextStart,
  showsTextEnd,
} from "./surface.js";
import { currentContent, hasNextChapter, hasPreviousChapter } from "./reading-state.js";
import { navigateBack, navigateForward, reloadWebPage, showNextChapter, showPreviousChapter } from "./web-reading.js";
import { openLocalBookDialog, searchLocalBook, showPreviousChapterAtEnd } from "./local-reading.js";
import { promptOpenWebPage } from "./context-menu.js";
import { deskKey, deskActions } from "./desk/desk-menu.js";

const ARROWS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"]);

/**
 * What a key press does. Rows are independent: one press may match several.
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean, altKey?: boolean, shiftKey?: boolean}} event
 * @param {{stripMode: boolean, webContent: boolean, charCount: number, atStart?: boolean, atEnd?: boolean,
 *   hasNext?: boolean, hasPrevious?: boolean}} state the last four are read only for paging keys
 * @returns {{preventDefault: boolean, actions: Array<[string, ...any[]]>}}
 */
export function keyActions(event, state) {
  const key = event.key ?? "";
  const lower = key.length === 1 ? key.toLowerCase() : key;
  const ctrl = Boolean(event.ctrlKey || event.metaKey);
  const alt = Boolean(event.altKey);
  const actions = [];
  let preventDefault = false;

  if (ARROWS.has(key)) {
    preventDefault = true;
    if (state.stripMode) {
      if (alt && key === "ArrowLeft") actions.push(["navigateBack"]);
      if (alt && key === "ArrowRight") actions.push(["navigateForward"]);
      if (!alt && key === "ArrowLeft") actions.push(["moveText", -MENU.arrowStep]);
      if (!alt && key === "ArrowRight") actions.push(["moveText", MENU.arrowStep]);
      if (key === "ArrowUp") actions.push(["moveText", -state.charCount]);
      if (key === "ArrowDown") actions.push(["moveText", state.charCount]);
    }
  }
  const space = key === " " && !ctrl && !alt;
  if (key === "PageDown" || (space && !event.shiftKey)) {
    preventDefault = true;
    if (ctrl) {
      if (state.hasNext) actions.push(["showNextChapter"]);
    } else if (!state.atEnd) actions.push(["pageForward"]);
    else if (state.hasNext) actions.push(["showNextChapter"]);
  }
  if (key === "PageUp" || (space && event.shiftKey)) {
    preventDefault = true;
    if (ctrl) {
      if (state.hasPrevious) actions.push(["showPreviousChapter"]);
    } else if (!state.atStart) actions.push(["pageBack"]);
    else if (state.hasPrevious) actions.push([state.webContent ? "showPreviousChapter" : "showPreviousChapterAtEnd"]);
  }
  if (key === "Home" || key === "End") {
    preventDefault = true;
    actions.push([key === "Home" ? "moveToStart" : "moveToEnd"]);
  }
  if (key === "F5") {
    preventDefault = true;
    if (state.webContent) actions.push(["reloadWebPage"]);
  }
  if (ctrl) {
    const command = { o: "openLocalBookDialog", l: "promptOpenWebPage", f: "searchLocalBook" }[lower];
    if (command) {
      preventDefault = true;
      actions.push([command]);
    }
    if (key === "+" || key === "=") {
      preventDefault = true;
      actions.push(["changeZoom", MENU.zoomStep]);
    }
    if (key === "-") {
      preventDefault = true;
      actions.push(["changeZoom", -MENU.zoomStep]);
    }
  }
  const desk = deskKey(event);
  if (desk) {
    preventDefault = true;
    actions.push([desk]);
  }
  return { preventDefault, actions };
}

/** The operations the keyboard map names. */
export const keyOperations = {
  navigateBack: () => navigateBack(),
  navigateForward: () => navigateForward(),
  moveText: (delta) => moveText(delta),
  reloadWebPage: () => reloadWebPage(),
  openLocalBookDialog: () => openLocalBookDialog(),
  promptOpenWebPage: () => promptOpenWebPage(),
  searchLocalBook: () => searchLocalBook(),
  changeZoom: (delta) => changeZoom(delta),
  pageForward: () => pageForward(),
  pageBack: () => pageBack(),
  moveToStart: () => moveToStart(),
  moveToEnd: () => moveToEnd(),
  showNextChapter: () => showNextChapter(),
  showPreviousChapter: () => showPreviousChapter(),
  showPreviousChapterAtEnd: () => showPreviousChapterAtEnd(),
  ...deskActions,
};

/** Installs the keyboard map on the reader page. */
export function installKeyboard(target = document) {
  target.addEventListener("keydown", (event) => {
    if (event.isComposing) return;
    // Where the view stands is measured only for the keys that ask.
    const { preventDefault, actions } = keyActions(event, {
      stripMode: isStripMode(),
      webContent: currentContent.type === "web",
      charCount: windowCharCount,
      get atStart() {
        return showsTextStart();
      },
      get atEnd() {
        return showsTextEnd();
      },
      get hasNext() {
        return hasNextChapter();
      },
      get hasPrevious() {
        return hasPreviousChapter();
      },
    });
    if (preventDefault) event.preventDefault();
    for (const [name, ...args] of actions) {
      Promise.resolve()
        .then(() => keyOperations[name](...args))
        .catch((error) => console.error(error));
    }
  });
}
