// The see-through background: the reading background from fully opaque to
// fully clear, the text always opaque. A clear background is still the
// window's own surface, so it takes the pointer like before (drag, menu).

import { DESK } from "../constants.js";
import { settings, saveSettings } from "../settings.js";
import { promptText } from "../tool-window.js";
import { currentWindow, message } from "../shell.js";

/**
 * The stored opacity as used: a whole percent 0..100; anything else is opaque.
 * @param {any} value
 */
export function opacityOf(value) {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(100, Math.max(0, Math.round(value))) : 100;
}

/**
 * The opacity after a step of the wheel (up is more opaque), on the 10 % grid.
 * @param {any} value
 * @param {number} deltaY the wheel's vertical movement
 */
export function steppedOpacity(value, deltaY) {
  const now = opacityOf(value);
  if (deltaY === 0) return now;
  const step = DESK.opacityStep;
  const next = deltaY < 0 ? Math.floor(now / step) * step + step : Math.ceil(now / step) * step - step;
  return Math.min(100, Math.max(0, next));
}

/**
 * An answer of the prompt as a percent, or null when it is none: "40", "40%".
 * @param {string} text
 */
export function parseOpacity(text) {
  const match = /^\s*(\d{1,3})\s*[%％]?\s*$/.exec(String(text ?? ""));
  if (!match) return null;
  const value = Number(match[1]);
  return value <= 100 ? value : null;
}

/** Draws the stored opacity; fully opaque draws exactly as without the option. */
export function applySeeThrough() {
  const opacity = opacityOf(settings.backgroundOpacity);
  const root = document.documentElement;
  root.classList.toggle(DESK.seeThroughClass, opacity < 100);
  root.style.setProperty("--reader-background-opacity", `${opacity}%`);
}

const nextFrame = () => new Promise((resolve) => setTimeout(resolve, 20));

/**
 * NOTE: the engine (WebKitGTK 2.50, X11) draws a page that turned clearer
 * over what it drew before, so the old background stays behind the new
 * one; a window of a new size starts from a clear canvas. One pixel wider
 * and back gives it that.
 */
async function redrawFromClear() {
  const appWindow = currentWindow();
  const width = window.innerWidth;
  const height = window.innerHeight;
  await appWindow.setSize(width + 1, height);
  for (let i = 0; i < 25 && window.innerWidth !== width + 1; i++) await nextFrame();
  await appWindow.setSize(width, height);
}

/**
 * Stores and draws an opacity.
 * @param {number} opacity
 * @returns {Promise<void>} when the window shows it
 */
export async function setOpacity(opacity) {
  const value = opacityOf(opacity);
  const before = opacityOf(settings.backgroundOpacity);
  if (value === 100) delete settings.backgroundOpacity;
  else settings.backgroundOpacity = value;
  saveSettings();
  applySeeThrough();
  if (value !== before) await redrawFromClear().catch(() => {});
}

/** Whether the desktop shows what the window leaves clear; unknown counts as yes. */
export function canSeeThrough() {
  return currentWindow()
    .isComposited()
    .catch(() => true);
}

/** "背景透明度…": asks for the opacity in percent. */
export async function chooseOpacity() {
  const answer = await promptText(DESK.opacityTitle, DESK.opacityPrompt, String(opacityOf(settings.backgroundOpacity)), "text");
  if (answer === null) return;
  const value = parseOpacity(answer);
  if (value === null) {
    await message(DESK.opacityWarning, { title: DESK.opacityTitle, kind: "warning" });
    return;
  }
  await setOpacity(value);
}

/** Ctrl+Shift+wheel changes the opacity in steps, and moves no text. */
export function installSeeThrough(target = window) {
  applySeeThrough();
  target.addEventListener(
    "wheel",
    (event) => {
      if (!(event.ctrlKey && event.shiftKey)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      // With Shift held the desktop may turn the wheel sideways.
      const delta = event.deltaY || event.deltaX;
      canSeeThrough().then((able) => {
        if (able) setOpacity(steppedOpacity(settings.backgroundOpacity, delta));
      });
    },
    { capture: true, passive: false },
  );
}
