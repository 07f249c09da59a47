// The tool page's one-line input form, with a colour picker for colours.

import { TOOL } from "./constants.js";
import { isColour } from "./colour-form.js";

/**
 * Draws the form into the tool page.
 * @param {{request: object, root: HTMLElement, choose: (value: string) => void, cancel: () => void}} context
 */
export function drawInputForm({ request, root, choose, cancel }) {
  const text = (value) => (typeof value === "string" ? value : "");
  const heading = element("h1", "tool-heading", text(request.title) || TOOL.inputHeading);
  const hint = element("p", "tool-hint", text(request.prompt));

  const field = element("input", "tool-text");
  field.type = request.inputType === "url" ? "url" : "text";
  field.spellcheck = false;
  field.autocomplete = "off";
  field.value = text(request.value);
  field.setAttribute("aria-label", text(request.prompt) || text(request.title) || TOOL.inputHeading);

  const row = element("div", "tool-field-row");
  if (request.inputType === "color") {
    const picker = element("input", "tool-color");
    picker.type = "color";
    picker.value = isColour(field.value) ? field.value.toLowerCase() : TOOL.defaultPickerColor;
    picker.setAttribute("aria-label", TOOL.colorPickerLabel);
    picker.addEventListener("input", () => (field.value = picker.value));
    field.addEventListener("input", () => {
      if (isColour(field.value)) picker.value = field.value.toLowerCase();
    });
    row.append(picker);
  }
  row.append(field);

  field.addEventListener("keydown", (event) => {
    if (event.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      choose(field.value);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      cancel();
    }
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !event.defaultPrevented) cancel();
  });

  const cancelButton = element("button", "tool-button", TOOL.cancelLabel);
  cancelButton.type = "button";
  cancelButton.addEventListener("click", cancel);
  const okButton = element("button", "tool-button primary", TOOL.okLabel);
  okButton.type = "button";
  okButton.addEventListener("click", () => choose(field.value));
  const buttons = element("div", "tool-buttons");
  buttons.append(cancelButton, okButton);

  root.replaceChildren(heading, hint, row, buttons);
  requestAnimationFrame(() => {
    field.focus();
    field.select();
  });
}

/** @returns {HTMLElement} */
export function element(tag, className, textContent) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (textContent !== undefined) node.textContent = textContent;
  return node;
}
