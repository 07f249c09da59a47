// Page-side helpers for the reader's end-to-end tests: the reader page's
// modules by short names, and waiting for a condition without fixed sleeps.

/** Prefix for page scripts: the reader page's modules. */
export const MODULES = `
  const S = await import("./js/surface.js");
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

import { spawn } from "node:child_process";
import net from "node:net";
import { mkdtempSync, mkdirSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

/**
 * Starts the reader with fresh data and runtime folders, on a private display
 * when there is none, and connects to its test hook.
 * @returns {Promise<{eval: (js: string) => Promise<any>, evalIn: (label: string, js: string) => Promise<any>,
 *   request: (op: object) => Promise<any>, windows: () => Promise<object[]>, dialogs: () => Promise<any>,
 *   answer: (kind: string, value: any) => Promise<any>, close: () => Promise<void>}>}
 */
export async function launchReader() {
  const binary = process.env.SORNEL_BIN ?? join(ROOT, "build", "test", "sornel");
  const home = mkdtempSync(join(tmpdir(), "sornel-e2e-"));
  const socket = join(home, "hook.sock");
  const runtime = join(home, "run");
  mkdirSync(runtime, { mode: 0o700 });
  const child = spawn("bash", [join(ROOT, "scripts", "with-display.sh"), binary], {
    detached: true,
    stdio: ["ignore", "ignore", "inherit"],
    env: {
      ...process.env,
      SORNEL_TEST_HOOK: socket,
      XDG_DATA_HOME: join(home, "data"),
      XDG_RUNTIME_DIR: runtime,
      // The first start opens a placeholder address: fail it at once, offline.
      HTTPS_PROXY: "http://127.0.0.1:9",
      HTTP_PROXY: "http://127.0.0.1:9",
      NO_PROXY: "127.0.0.1,localhost",
    },
  });
  await waitFor(async () => existsSync(socket), "the test hook socket", 30000);
  const connection = net.createConnection(socket);
  await new Promise((resolve, reject) => connection.once("connect", resolve).once("error", reject));
  let buffer = "";
  let next = 1;
  const waiting = new Map();
  connection.setEncoding("utf8");
  connection.on("data", (chunk) => {
    buffer += chunk;
    for (let at = buffer.indexOf("\n"); at !== -1; at = buffer.indexOf("\n")) {
      const answer = JSON.parse(buffer.slice(0, at));
      buffer = buffer.slice(at + 1);
      const pending = waiting.get(answer.id);
      waiting.delete(answer.id);
      if (!pending) continue;
      if (answer.ok) pending.resolve(answer.value);
      else pending.reject(new Error(answer.error));
    }
  });
  const request = (op) =>
    new Promise((resolve, reject) => {
      const id = next++;
      waiting.set(id, { resolve, reject });
      connection.write(`${JSON.stringify({ ...op, id })}\n`);
    });
  const evalIn = (label, js) => request({ op: "eval", label, js });
  // The page is ready once its settings are loaded and the first load is over.
  await waitFor(
    () =>
      evalIn("main", `return !!localStorage.getItem("sornelSettings") && !document.body.classList.contains("loading");`).catch(
        () => false,
      ),
    "the reader page",
    30000,
  );
  return {
    request,
    eval: (js) => evalIn("main", js),
    evalIn,
    windows: () => request({ op: "windows" }),
    dialogs: () => request({ op: "dialogs" }),
    answer: (kind, value) => request({ op: "answer", kind, value }),
    close: async () => {
      connection.destroy();
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // Already gone.
      }
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once("exit", resolve)));
      rmSync(home, { recursive: true, force: true });
    },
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
