// The tool page's key recorder: shows the combination pressed last and
// answers it ("" when cleared).

import { BOSS_KEY, TOOL } from "./constants.js";
import { element } from "./input-form.js";

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "Meta", "Super", "Hyper", "OS", "AltGraph", "CapsLock", "NumLock"]);
const NAMED = Object.freeze({
  " ": "Space",
  Spacebar: "Space",
  Tab: "Tab",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
  Insert: "Insert",
  Delete: "Delete",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  Pause: "Pause",
});

/**
 * The combination a key press makes, as the shell reads it ("Ctrl+Alt+B"),
 * or null while only modifiers are down or for a key that cannot be one.
 * Letters and digits come from the key's place on the keyboard, so Shift or
 * Alt changing the character does not change the combination.
 * @param {{key: string, code?: string, ctrlKey?: boolean, altKey?: boolean, shiftKey?: boolean, metaKey?: boolean}} event
 * @returns {?string}
 */
export function comboFromKeyEvent(event) {
  const key = event.key ?? "";
  if (MODIFIER_KEYS.has(key)) return null;
  const code = event.code ?? "";
  let name = null;
  if (/^Key[A-Z]$/.test(code)) name = code.slice(3);
  else if (/^Digit[0-9]$/.test(code)) name = code.slice(5);
  else if (/^[a-z0-9]$/i.test(key)) name = key.toUpperCase();
  else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(key)) name = key;
  else if (Object.hasOwn(NAMED, key)) name = NAMED[key];
  if (name === null) return null;
  const parts = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Super");
  return [...parts, name].join("+");
}

/**
 * Draws the recorder into the tool page.
 * @param {{request: object, root: HTMLElement, choose: (value: string) => void, cancel: () => void}} context
 */
export function drawHotkeyForm({ request, root, choose, cancel }) {
  const text = (value) => (typeof value === "string" ? value : "");
  let combo = text(request.value);
  const heading = element("h1", "tool-heading", text(request.title) || BOSS_KEY.title);
  const hint = element("p", "tool-hint", text(request.prompt));
  const shown = element("output", "tool-text tool-hotkey", combo || BOSS_KEY.none);
  shown.tabIndex = 0;
  shown.setAttribute("aria-live", "polite");

  document.addEventListener("keydown", (event) => {
    if (event.isComposing) return;
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (plain && event.key === "Escape") return cancel();
    if (plain && event.key === "Enter") return choose(combo);
    const next = comboFromKeyEvent(event);
    if (next === null) return;
    event.preventDefault();
    combo = next;
    shown.textContent = combo;
  });

  const button = (label, className, action) => {
    const node = element("button", className, label);
    node.type = "button";
    node.addEventListener("click", action);
    return node;
  };
  const buttons = element("div", "tool-buttons");
  buttons.append(
    button(BOSS_KEY.clearLabel, "tool-button", () => choose("")),
    button(TOOL.cancelLabel, "tool-button", cancel),
    button(TOOL.okLabel, "tool-button primary", () => choose(combo)),
  );
  root.replaceChildren(heading, hint, shown, buttons);
  requestAnimationFrame(() => shown.focus());
}
