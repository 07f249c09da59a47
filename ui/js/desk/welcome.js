// The first start: a reader who has read nothing yet is told how to open a
// text, instead of the placeholder address being downloaded (its failure
// would be all a newcomer sees).

import { DESK } from "../constants.js";
import { makeContent, setCurrentContent, supersedeLoad } from "../reading-state.js";
import { render, showView } from "../surface.js";
import { saveSettings } from "../settings.js";

const isEmptyList = (value) => !Array.isArray(value) || value.length === 0;

/**
 * Whether the record holds no reading at all: nothing opened, nothing in
 * either history, no address ever visited.
 * @param {import("../settings.js").ReaderSettings} record
 */
export function isFirstStart(record) {
  return (
    (record.currentSource === null || record.currentSource === undefined) &&
    !record.localBook?.path &&
    isEmptyList(record.localHistory) &&
    isEmptyList(record.webHistory) &&
    isEmptyList(record.navigation?.entries)
  );
}

/**
 * Shows the welcome on the surface; it keeps no position and starts no
 * load. The record is stored as it is (still a first start's record), so
 * that the data folder holds it like after any start.
 */
export function showWelcome() {
  supersedeLoad();
  setCurrentContent(makeContent("web", "", DESK.welcome));
  showView("web");
  render();
  saveSettings();
}
