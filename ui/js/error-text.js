// The text a failure shows: commands reject with their message as a string,
// the page's own errors carry it in `message`.

/**
 * The failure text of a rejected command or a thrown error.
 * @param {any} error
 * @returns {string}
 */
export function errorText(error) {
  return typeof error === "string" ? error : (error?.message ?? String(error));
}
