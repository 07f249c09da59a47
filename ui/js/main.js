// The reader page's entry: settings first, then the input handlers, then the
// start-up sequence that restores the window and the last text.

import { loadSettings, setSaveRefusedNotice } from "./settings.js";
import { message } from "./shell.js";
import { SETTINGS } from "./constants.js";
import { installWheel, setNextChapterAction } from "./surface.js";
import { showNextChapter } from "./web-reading.js";
import { installContextMenu } from "./context-menu.js";
import { installKeyboard } from "./keyboard.js";
import { installWindowFrame } from "./window-frame.js";
import { startReader } from "./start-reader.js";
import { installFileOpening } from "./open-files.js";
import { installLibrary } from "./library/library-start.js";
import { installDesk } from "./desk/desk-menu.js";

setSaveRefusedNotice((text) => message(text, { title: SETTINGS.saveRefusedTitle, kind: "error" }).catch(() => {}));
loadSettings();
installWheel();
setNextChapterAction(showNextChapter);
installContextMenu();
installKeyboard();
installWindowFrame();
installFileOpening();
installDesk();
startReader();
installLibrary();
