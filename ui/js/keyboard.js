// The reader window's keyboard map.

import { MENU } from "./constants.js";
import { changeZoom, isStripMode, moveText, windowCharCount } from "./surface.js";
import { currentContent } from "./reading-state.js";
import { navigateBack, navigateForward, reloadWebPage } from "./web-reading.js";
import { openLocalBookDialog, searchLocalBook } from "./local-reading.js";
import { promptOpenWebPage } from "./context-menu.js";

const ARROWS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"]);

/**
 * What a key press does. Rows are independent: one press may match several.
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean, altKey?: boolean}} event
 * @param {{stripMode: boolean, webContent: boolean, charCount: number}} state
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
};

/** Installs the keyboard map on the reader page. */
export function installKeyboard(target = document) {
  target.addEventListener("keydown", (event) => {
    if (event.isComposing) return;
    const { preventDefault, actions } = keyActions(event, {
      stripMode: isStripMode(),
      webContent: currentContent.type === "web",
      charCount: windowCharCount,
    });
    if (preventDefault) event.preventDefault();
    for (const [name, ...args] of actions) {
      Promise.resolve()
        .then(() => keyOperations[name](...args))
        .catch((error) => console.error(error));
    }
  });
}
