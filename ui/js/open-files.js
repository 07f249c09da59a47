// Text files the desktop asks the reader to open: `sornel PATH` (also handed
// to a running reader), "Open with" from a file manager, a file dropped on
// the window. The shell keeps them until the page takes them.

import { invoke, listen } from "./shell.js";
import { OPEN_FILES } from "./constants.js";
import { openLocalBook } from "./local-reading.js";

/** Where file opening reaches the shell and local reading; tests swap it. */
export const openFilesDeps = {
  take: () => invoke("take_files_to_open", {}),
  openLocalBook: (path) => openLocalBook(path),
  listen: (event, callback) => listen(event, callback),
};

/**
 * Opens the last of the files asked for, if any: one book is open at a time.
 * A file that cannot be read says why.
 * @returns {Promise<boolean>} whether a book was opened
 */
export async function openRequestedFiles() {
  const deps = openFilesDeps;
  let files = [];
  try {
    files = await deps.take();
  } catch {
    return false;
  }
  const paths = Array.isArray(files) ? files.filter((f) => typeof f === "string" && f !== "") : [];
  if (paths.length === 0) return false;
  return (await deps.openLocalBook(paths.at(-1))) === true;
}

/** Opens files asked for later (a second start, a drop) as they come. */
export function installFileOpening() {
  return openFilesDeps.listen(OPEN_FILES.event, () => {
    openRequestedFiles().catch((error) => console.error(error));
  });
}
