// Page-side helpers for the reader's end-to-end tests: the reader page's
// modules by short names, and waiting for a condition without fixed sleeps.

/** Prefix for page scripts: the reader page's modules. */
export const MODULES = `
  const S = await import("./js/surface.js");
  const R = await import("./js/reading-state.js");
  const T = await import("./js/settings.js");
  const W = await import("./js/web-reading.js");
  const L = await import("./js/local-reading.js");
  const stored = () => JSON.parse(localStorage.getItem("sornelSettings") ?? "{}");
`;

/**
 * Polls until check() gives a truthy value; returns it.
 * @template V
 * @param {() => Promise<V>} check
 * @param {string} what for the failure message
 * @param {number} [limit] milliseconds
 * @returns {Promise<V>}
 */
export async function waitFor(check, what, limit = 15000) {
  const end = Date.now() + limit;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Page script: resize the reader window and wait until the page has the new size. */
export function resizeScript(width, height) {
  return `
    const shell = await import("./js/shell.js");
    await shell.currentWindow().setSize(${width}, ${height});
    for (let i = 0; i < 200 && (innerWidth !== ${width} || innerHeight !== ${height}); i++) {
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    // Let the debounced bounds store run its layout first.
    await new Promise((resolve) => setTimeout(resolve, 200));
    return [innerWidth, innerHeight];
  `;
}

// ---- launching the program ----------------------------------------------------

import { launch } from "./harness.mjs";
import { OFFLINE } from "./ui-tools.mjs";

/**
 * Starts the reader through the harness, offline but for 127.0.0.1, and waits
 * until its first start has settled (settings stored, first load over).
 * @returns {Promise<{eval: (js: string) => Promise<any>, evalIn: (label: string, js: string) => Promise<any>,
 *   windows: () => Promise<object[]>, dialogs: () => Promise<any>, request: (body: object) => Promise<any>,
 *   answer: (kind: string, value: any) => Promise<any>, close: () => Promise<void>}>}
 */
export async function launchReader() {
  // The first start shows the welcome and stores the record.
  const app = await launch({ env: OFFLINE });
  await waitFor(
    () =>
      app
        .eval("main", `return !!localStorage.getItem("sornelSettings") && !document.body.classList.contains("loading");`)
        .catch(() => false),
    "the reader page",
    30000,
  );
  return {
    pid: app.child.pid,
    eval: (js) => app.eval("main", js),
    evalIn: (label, js) => app.eval(label, js),
    windows: () => app.windows(),
    request: (body) => app.request(body),
    dialogs: () => app.dialogs(),
    answer: (kind, value) => app.answer(kind, value),
    close: () => app.close(),
  };
}

/**
 * The newest open tool window (labels carry their creation time), waiting for one.
 * @param {{windows: () => Promise<{label: string}[]>}} app
 * @param {Set<string>} [skip] labels not to take
 */
export async function newestToolWindow(app, skip = new Set()) {
  return waitFor(async () => {
    const tools = (await app.windows()).filter(
      (w) => w.label.startsWith("tool-") && !w.label.startsWith("tool-help-") && !skip.has(w.label),
    );
    tools.sort((a, b) => Number(a.label.split("-")[1]) - Number(b.label.split("-")[1]));
    return tools.at(-1);
  }, "a tool window");
}

/**
 * Clicks the first button of a window whose text starts with a prefix, once it is drawn.
 * @param {{evalIn: (label: string, js: string) => Promise<any>}} app
 * @param {string} label
 * @param {string} prefix
 */
export async function clickButton(app, label, prefix) {
  await waitFor(
    () =>
      app.evalIn(
        label,
        `const button = [...document.querySelectorAll("button")].find((b) => b.textContent.startsWith(${JSON.stringify(prefix)}));
         if (!button) return false;
         button.click();
         return true;`,
      ),
    `the button "${prefix}" in ${label}`,
  );
}

/**
 * Types an answer into the newest prompt tool window, confirms it and waits until it has closed.
 * @param {{windows: () => Promise<{label: string}[]>, evalIn: (label: string, js: string) => Promise<any>}} app
 * @param {string} text
 * @returns {Promise<string>} the prompt's label
 */
export async function answerPrompt(app, text) {
  const prompt = await newestToolWindow(app);
  await waitFor(
    () =>
      app.evalIn(
        prompt.label,
        `const input = document.querySelector("input[type=text]");
         if (!input) return false;
         input.value = ${JSON.stringify(text)};
         input.dispatchEvent(new Event("input", { bubbles: true }));
         return true;`,
      ),
    "the prompt's field",
  );
  await clickButton(app, prompt.label, "确定");
  await waitFor(async () => !(await app.windows()).some((w) => w.label === prompt.label), "the prompt to close");
  return prompt.label;
}
