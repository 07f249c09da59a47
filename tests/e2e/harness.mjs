// Drives the real program for end-to-end tests.
//
// Usage, in tests/e2e/<feature>.test.mjs (run with SORNEL_BIN=build/test/sornel):
//
//   import { test, after } from "node:test";
//   import assert from "node:assert/strict";
//   import { launch } from "./harness.mjs";
//
//   test("the reader shows its strip", async (t) => {
//     const app = await launch();            // fresh XDG_DATA_HOME and XDG_RUNTIME_DIR
//     t.after(() => app.close());
//     const [main] = await app.windows();
//     assert.equal(main.width, 900);
//     assert.equal(await app.eval("main", "return document.title"), "Sornel");
//   });
//
// The first launch of a test file starts a private display (Xvfb, xcompmgr for
// transparency, openbox for keep-above) and a D-Bus session bus, shared by the
// file's launches and ended when the file's process exits. A caller that sets
// SORNEL_E2E_DISPLAY=:N runs on that display instead.
//
// launch(options):
//   args        extra command-line arguments
//   dataHome    reuse an XDG_DATA_HOME (another launch's app.dataHome) to test restarts
//   env         extra environment variables
//   waitForPage wait until "main" has loaded its page (default true)
//   session     another desktop instead of the private X display: {env, uid}, where env
//               names its display (a null value unsets a variable) and uid, when not
//               null, is the user the program runs as (see sway.mjs)
// returns an App:
//   app.eval(label, js)        js is the body of an async function in window `label`;
//                              resolves with its JSON result, rejects with the page's error text
//   app.invoke(label, command, args)   calls a command through the page bridge (shell.js),
//                              resolves {ok:true,value} or {ok:false,error} instead of throwing
//   app.windows()              [{label,title,visible,minimized,focused,alwaysOnTop,decorated,
//                                x,y,width,height,scale}] (logical pixels; x and y are null
//                                where the desktop does not tell a window its place: Wayland)
//   app.window(label)          one entry of windows(), or undefined
//   app.answer(kind, value)    "message" (closes the next/open message box), "file" (a path or
//                              null), "menu" (labels naming the item, e.g. ["阅读设置","缩小文字"],
//                              or null to dismiss); applies to the open one or queues for the next
//   app.dialogs()              {messages:[{title,text,kind}], files:[{title,filters}],
//                               menus:[item trees with enabled flags]}
//   app.pointer(x, y)          the pointer the program sees (physical pixels); pointer(null) resets
//   app.tray(action, id)       "left-click" or "menu" with an item id
//   app.state()                {auto_hide:{enabled,hidden,entered,menu_open,leave_since,broken},quitting}
//   app.request(obj)           any raw hook request
//   app.waitFor(fn, {timeout, interval, message})  polls an (async) predicate until truthy
//   app.waitForPage(label)     until window `label` shows its own page, loaded (a new window
//                              first holds an empty document)
//   app.exited                 promise of {code, signal} when the process ends
//   app.waitExit(timeout)      the same, but rejects when the program runs on past `timeout`
//   app.output()               what the program wrote to stdout and stderr
//   app.close()                ends the program (SIGTERM, then SIGKILL) and removes its folders
//                              unless they were passed in
// Also exported: run(args, {env, timeout, cwd}) starts the program without the hook
// machinery and resolves {code, signal, stdout, stderr}; display() gives the
// environment of the private display.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, chmodSync, chownSync, existsSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const BIN = process.env.SORNEL_BIN
  ? path.resolve(process.env.SORNEL_BIN)
  : path.resolve(new URL("../..", import.meta.url).pathname, "build/test/sornel");

// The engine's helper processes may still be writing their caches for a moment
// after the program has ended.
function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

const helpers = []; // processes of the display, ended at exit
const programs = new Set(); // programs still running, killed at exit
function endAll() {
  for (const p of programs) {
    try {
      p.kill("SIGKILL");
    } catch {}
  }
  for (const p of helpers) {
    try {
      p.kill("SIGTERM");
    } catch {}
  }
}
process.on("exit", endAll);
// A test runner that gives up on a file ends it with a signal: leave nothing behind.
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.once(signal, () => {
    endAll();
    process.exit(128 + os.constants.signals[signal]);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function readLine(stream) {
  return new Promise((resolve, reject) => {
    let text = "";
    stream.on("data", (d) => {
      text += d;
      const nl = text.indexOf("\n");
      if (nl >= 0) resolve(text.slice(0, nl).trim());
    });
    stream.on("error", reject);
    stream.on("end", () => reject(new Error(`stream ended before a line: ${text}`)));
  });
}

let displayEnv = null;

/** Starts (once) the private display and session bus; resolves their environment. */
export function display() {
  displayEnv ??= startDisplay();
  return displayEnv;
}

async function startDisplay() {
  const env = {};
  if (process.env.SORNEL_E2E_DISPLAY) {
    env.DISPLAY = process.env.SORNEL_E2E_DISPLAY;
  } else {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x900x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    helpers.push(xvfb);
    const number = await readLine(xvfb.stdio[3]);
    xvfb.stdio[3].destroy();
    env.DISPLAY = `:${number}`;
    const withDisplay = { ...process.env, DISPLAY: env.DISPLAY };
    helpers.push(spawn("xcompmgr", [], { env: withDisplay, stdio: "ignore" }));
    const wm = spawn("openbox", ["--sm-disable"], { env: withDisplay, stdio: "ignore" });
    helpers.push(wm);
    await waitForWindowManager(withDisplay);
  }
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  helpers.push(bus);
  env.DBUS_SESSION_BUS_ADDRESS = await readLine(bus.stdout);
  bus.stdout.destroy();
  // The display lives as long as the file's process, not longer: without this
  // the helpers keep the test file running after its last test.
  for (const p of helpers) p.unref();
  return env;
}

// Keep-above and placement need the window manager to be up before the first window.
async function waitForWindowManager(env) {
  for (let i = 0; i < 100; i++) {
    const found = await new Promise((resolve) => {
      const p = spawn("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env, stdio: ["ignore", "pipe", "ignore"] });
      let out = "";
      p.stdout.on("data", (d) => (out += d));
      p.on("close", () => resolve(/window id/.test(out)));
      p.on("error", () => resolve(false));
    });
    if (found) return;
    await sleep(50);
  }
}

function baseEnv(extra) {
  const env = { ...process.env };
  delete env.SORNEL_TEST_HOOK;
  delete env.WAYLAND_DISPLAY;
  const all = { ...env, NO_AT_BRIDGE: "1", GTK_A11Y: "none", LANG: "C.UTF-8", ...extra };
  for (const [name, value] of Object.entries(all)) if (value === null || value === undefined) delete all[name];
  return all;
}

/** The display's environment and, for a session of another user, spawn's uid and gid. */
async function desktopOf(session) {
  if (!session) return { env: await display(), user: {} };
  const user = session.uid === null || session.uid === undefined ? {} : { uid: session.uid, gid: session.uid };
  return { env: session.env, user };
}

/**
 * Runs the program to its end without the hook (for starts that should end at once).
 * @returns {Promise<{code:number|null, signal:string|null, stdout:string, stderr:string}>}
 */
export async function run(args = [], { env = {}, timeout = 20000, session, cwd } = {}) {
  const desktop = await desktopOf(session);
  const child = spawn(BIN, args, {
    env: baseEnv({ ...desktop.env, ...env }),
    stdio: ["ignore", "pipe", "pipe"],
    cwd,
    ...desktop.user,
  });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  const timer = setTimeout(() => child.kill("SIGKILL"), timeout);
  const [code, signal] = await new Promise((resolve) => child.on("exit", (c, s) => resolve([c, s])));
  clearTimeout(timer);
  return { code, signal, stdout, stderr };
}

class HookClient {
  constructor(socket) {
    this.socket = socket;
    this.pending = new Map();
    this.nextId = 1;
    let buffer = "";
    socket.setEncoding("utf8");
    socket.on("data", (chunk) => {
      buffer += chunk;
      let nl;
      while ((nl = buffer.indexOf("\n")) >= 0) {
        const line = buffer.slice(0, nl);
        buffer = buffer.slice(nl + 1);
        let answer;
        try {
          answer = JSON.parse(line);
        } catch {
          continue;
        }
        const waiting = this.pending.get(answer.seq);
        if (waiting) {
          this.pending.delete(answer.seq);
          waiting.resolve(answer);
        }
      }
    });
    const failAll = () => {
      for (const w of this.pending.values()) w.reject(new Error("the program closed the test hook"));
      this.pending.clear();
    };
    socket.on("close", failAll);
    socket.on("error", failAll);
  }

  request(body, timeout = 30000) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`no answer to ${JSON.stringify(body).slice(0, 200)}`));
      }, timeout);
      this.pending.set(id, {
        resolve: (a) => (clearTimeout(timer), resolve(a)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      this.socket.write(JSON.stringify({ ...body, seq: id }) + "\n");
    });
  }

  close() {
    this.socket.destroy();
  }
}

async function connect(socketPath, child, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`the program ended before its test hook was up (code ${child.exitCode}, ${child.signalCode})`);
    }
    if (existsSync(socketPath)) {
      const socket = await new Promise((resolve) => {
        const s = net.createConnection(socketPath);
        s.once("connect", () => resolve(s));
        s.once("error", () => resolve(null));
      });
      if (socket) return new HookClient(socket);
    }
    if (Date.now() > deadline) throw new Error("the program's test hook did not come up");
    await sleep(50);
  }
}

/** The running program, driven through its test hook. */
class App {
  constructor(child, hook, dirs) {
    this.child = child;
    this.hook = hook;
    this.dataHome = dirs.dataHome;
    this.runtimeDir = dirs.runtimeDir;
    this.ownDirs = dirs.own;
    this.stdout = "";
    this.stderr = "";
    this.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  }

  async request(body) {
    const answer = await this.hook.request(body);
    if (!answer.ok) throw new Error(answer.error);
    return answer.value;
  }

  eval(label, js) {
    return this.request({ op: "eval", label, js });
  }

  invoke(label, command, args) {
    return this.eval(
      label,
      `const { invoke } = await import("./js/shell.js");
       try { return { ok: true, value: await invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}) }; }
       catch (e) { return { ok: false, error: e.message }; }`,
    );
  }

  windows() {
    return this.request({ op: "windows" });
  }

  async window(label) {
    return (await this.windows()).find((w) => w.label === label);
  }

  answer(kind, value) {
    return this.request({ op: "answer", kind, value });
  }

  dialogs() {
    return this.request({ op: "dialogs" });
  }

  pointer(x, y) {
    return this.request(x === null || x === undefined ? { op: "pointer", x: null } : { op: "pointer", x, y });
  }

  tray(action, id) {
    return this.request({ op: "tray", action, id });
  }

  state() {
    return this.request({ op: "state" });
  }

  async waitFor(predicate, { timeout = 10000, interval = 50, message = "condition" } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await predicate();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${message} (last: ${last})`);
      await sleep(interval);
    }
  }

  /**
   * Waits until window `label` exists and shows its own page, loaded. A new
   * window first holds an empty document, where scripts find nothing.
   */
  waitForPage(label = "main", timeout = 30000) {
    return this.waitFor(
      () => this.eval(label, "return location.protocol === 'sornel:' && document.readyState === 'complete'"),
      { timeout, message: `the page of ${label} to load` },
    );
  }

  /** Resolves {code, signal} when the program ends; rejects if it runs on past `timeout`. */
  async waitExit(timeout = 15000) {
    const ended = await Promise.race([this.exited, sleep(timeout).then(() => null)]);
    if (!ended) throw new Error(`the program did not end within ${timeout} ms`);
    return ended;
  }

  output() {
    return { stdout: this.stdout, stderr: this.stderr };
  }

  async close() {
    this.hook.close();
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill("SIGTERM");
      // Longer than the program's own bounded wait for its engine helpers at quit.
      const ended = await Promise.race([this.exited, sleep(10000).then(() => null)]);
      if (!ended) {
        this.child.kill("SIGKILL");
        await this.exited;
      }
    }
    for (const dir of this.ownDirs) removeDir(dir);
  }
}

/**
 * Starts the program with the test hook and fresh folders.
 * @returns {Promise<App>}
 */
export async function launch({ args = [], dataHome, env = {}, waitForPage = true, session } = {}) {
  const desktop = await desktopOf(session);
  const own = [];
  if (!dataHome) {
    dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
    own.push(dataHome);
  }
  const runtimeDir = mkdtempSync(path.join(os.tmpdir(), "sornel-run-"));
  chmodSync(runtimeDir, 0o700);
  own.push(runtimeDir);
  const asUser = {};
  if (desktop.user.uid !== undefined) {
    // The program's folders are its user's; it has no home of its own either.
    for (const dir of [dataHome, runtimeDir]) chownSync(dir, desktop.user.uid, desktop.user.gid);
    Object.assign(asUser, { HOME: dataHome, XDG_CONFIG_HOME: path.join(runtimeDir, "config") });
  }
  const socketPath = path.join(runtimeDir, "test-hook.sock");
  const child = spawn(BIN, args, {
    env: baseEnv({
      ...desktop.env,
      ...asUser,
      XDG_DATA_HOME: dataHome,
      XDG_CACHE_HOME: path.join(runtimeDir, "cache"),
      XDG_RUNTIME_DIR: runtimeDir,
      SORNEL_TEST_HOOK: socketPath,
      ...env,
    }),
    stdio: ["ignore", "pipe", "pipe"],
    ...desktop.user,
  });
  programs.add(child);
  child.on("exit", () => programs.delete(child));
  let hook;
  try {
    hook = await connect(socketPath, child);
  } catch (error) {
    child.kill("SIGKILL");
    for (const dir of own) removeDir(dir);
    throw error;
  }
  const app = new App(child, hook, { dataHome, runtimeDir, own });
  child.stdout.on("data", (d) => (app.stdout += d));
  child.stderr.on("data", (d) => (app.stderr += d));
  if (waitForPage) {
    await app.waitForPage("main");
  }
  return app;
}
