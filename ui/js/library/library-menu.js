// The library's commands as the context menu runs them.

import { settings } from "../settings.js";
import { currentContent } from "../reading-state.js";
import { reloadWebPage } from "../web-reading.js";
import { libraryDeps } from "./library-deps.js";
import { libraryOn, setLibraryOption } from "./library-options.js";
import { refetchNextTime, setRefetchFailedNotice } from "./stored-reading.js";
import { LIBRARY } from "../constants.js";
import { errorText } from "../error-text.js";

setRefetchFailedNotice((error) => {
  libraryDeps.message(`${errorText(error)}\n${LIBRARY.refetchKept}`, { title: LIBRARY.refetchTitle, kind: "error" }).catch(() => {});
});

export { cacheCurrentBook } from "./cache-book.js";
export { showLibraryWindow } from "./library-window.js";
export { showLibraryOptions } from "./options-window.js";

/** Turns "离线保存读过的章节" on or off. */
export function toggleLibrary() {
  return setLibraryOption("enabled", !libraryOn(), libraryDeps.invoke);
}

/** "重新下载本章": the page shown is downloaded again and replaces its stored copy. */
export async function refetchChapter() {
  if (currentContent.type !== "web" || typeof settings.url !== "string" || settings.url === "") return false;
  if (libraryOn()) refetchNextTime(settings.url);
  return reloadWebPage();
}

/** What the menu shows of the library. */
export function libraryMenuState() {
  return {
    libraryEnabled: libraryOn(),
    webContent: currentContent.type === "web" && typeof settings.url === "string" && settings.url !== "",
  };
}
