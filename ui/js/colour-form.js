// The one colour form the reader accepts: "#" and exactly six hexadecimal digits.

const COLOR_FORM = /^#[0-9a-fA-F]{6}$/;

/**
 * Whether a text is a colour in the reader's form, either letter case,
 * nothing before or after.
 * @param {any} text
 * @returns {boolean}
 */
export function isColour(text) {
  return typeof text === "string" && COLOR_FORM.test(text);
}
