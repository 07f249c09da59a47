// Where the library's windows and watches reach the core, dialogs and the
// clock; tests swap the fields.

import * as shell from "../shell.js";
import { openToolWindow, promptText } from "../tool-window.js";

export const libraryDeps = {
  invoke: (command, args) => shell.invoke(command, args),
  message: (text, options) => shell.message(text, options),
  saveFileDialog: (options) => shell.saveFileDialog(options),
  openToolWindow: (...args) => openToolWindow(...args),
  promptText: (...args) => promptText(...args),
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  document: () => globalThis.document,
};
