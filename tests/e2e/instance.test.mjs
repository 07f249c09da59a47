// One reader per user: second starts, the update-quit signal and the tray,
// on the real program. Every start here shares one runtime folder, as the
// starts of one user do.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, chmodSync, rmSync, readdirSync, symlinkSync, lstatSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { launch, run } from "./harness.mjs";
import { halfSentInstanceMessage, writeUnsplittableBooks } from "./hostile-corpus.mjs";

let runtimeDir;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

before(() => {
  runtimeDir = mkdtempSync(path.join(os.tmpdir(), "sornel-instance-"));
  chmodSync(runtimeDir, 0o700);
});
after(() => rmSync(runtimeDir, { recursive: true, force: true }));

const env = () => ({ XDG_RUNTIME_DIR: runtimeDir });

async function reader(t) {
  const app = await launch({ env: env() });
  t.after(() => app.close());
  // The first document is about:blank, also "complete": wait for our page.
  await app.waitFor(() => app.eval("main", "return !location.href.startsWith('about:') && document.readyState === 'complete'"),
    { timeout: 30000, message: "the reader page" });
  return app;
}

/** Ends within `ms` or fails; resolves the exit. */
async function endsWithin(app, ms, what) {
  const ended = await Promise.race([app.exited, sleep(ms).then(() => null)]);
  assert.ok(ended, `${what}: the reader did not end`);
  return ended;
}

async function main(app) {
  return app.window("main");
}

/** Sends one forwarded-start frame, as another program might; resolves the answer byte. */
function forwardRaw(message, payload) {
  return new Promise((resolve, reject) => {
    const socket = net.createConnection(path.join(runtimeDir, "com.sornel.reader-siw"));
    const body = Buffer.from(payload, "utf8");
    const header = Buffer.alloc(8);
    header.writeUInt32LE(message, 0);
    header.writeUInt32LE(body.length, 4);
    socket.on("connect", () => socket.write(Buffer.concat([header, body])));
    socket.once("data", (d) => {
      socket.destroy();
      resolve(d[0]);
    });
    socket.on("error", reject);
  });
}

test("a second start brings the running reader forward and ends without a window", async (t) => {
  const app = await reader(t);
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().hide();`);
  await app.waitFor(async () => !(await main(app)).visible, { message: "main hidden" });

  const second = await run(["--some-flag", "第二次"], { env: env() });
  assert.equal(second.code, 0, second.stderr);
  assert.equal(second.stdout + second.stderr, "", "the second start says nothing");
  const win = await app.waitFor(async () => {
    const w = await main(app);
    return w.visible && w.focused && w;
  }, { message: "main visible and focused" });
  assert.equal(win.minimized, false);
  assert.deepEqual((await app.windows()).map((w) => w.label), ["main"], "no window of the second start");

  // Minimised, then started again: restored.
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().minimize();`);
  await app.waitFor(async () => (await main(app)).minimized, { message: "main minimised" });
  assert.equal((await run([], { env: env() })).code, 0);
  await app.waitFor(async () => {
    const w = await main(app);
    return w.visible && !w.minimized;
  }, { message: "main restored" });
});

test("a forwarded --quit-for-update among other arguments ends the reader with 0", async (t) => {
  const app = await reader(t);
  // "|" is not escaped: "x|--quit-for-update" arrives as two arguments.
  const second = await run(["a", "x|--quit-for-update", "b"], { env: env() });
  assert.equal(second.code, 0);
  const ended = await endsWithin(app, 10000, "forwarded switch");
  assert.deepEqual(ended, { code: 0, signal: null });
});

test("a forwarded start from another program: only message 1542 counts, the answer comes either way", async (t) => {
  const app = await reader(t);
  assert.equal(await forwardRaw(7, "/w|/bin/x|--quit-for-update\0"), 1);
  await sleep(300);
  assert.equal((await app.state()).quitting, false, "another message number is ignored");
  assert.equal(await forwardRaw(1542, "/w|/usr/bin/updater|--quit-for-update|--silent\0"), 1);
  const ended = await endsWithin(app, 10000, "raw forward");
  assert.equal(ended.code, 0);
});

test("--quit-for-update ends the running reader; the next start is primary with a window and a tray", async (t) => {
  const first = await reader(t);
  const signaller = await run(["--quit-for-update", "--anything-else"], { env: env() });
  assert.equal(signaller.code, 0);
  assert.equal(signaller.stdout + signaller.stderr, "");
  const ended = await endsWithin(first, 10000, "update-quit signal");
  assert.deepEqual(ended, { code: 0, signal: null });
  // Nothing of the old reader is left to answer for it.
  assert.deepEqual(readdirSync(runtimeDir).filter((f) => f.startsWith("com.sornel.reader-si") || f.includes("quit")),
    ["com.sornel.reader-sim"]);

  const next = await reader(t);
  assert.equal((await main(next)).visible, true);
  const icon = await next.tray("describe");
  assert.equal(icon.id, "reader-tray");
  assert.equal(icon.tooltip, "Sornel");
  // And it is the one that answers a further start.
  assert.equal((await run([], { env: env() })).code, 0);
  assert.equal(next.child.exitCode, null);
});

test("a start while the old reader is ending waits for its lock, then starts as the new reader", async (t) => {
  // An ending reader: it still holds the lock but no longer answers.
  const ending = spawn("flock", ["-x", path.join(runtimeDir, "com.sornel.reader-sim"), "-c", "sleep 1.5"], { stdio: "ignore" });
  const gone = new Promise((resolve) => ending.on("exit", resolve));
  await sleep(200);
  const next = await reader(t);
  await gone;
  assert.equal((await main(next)).visible, true);
  assert.equal((await next.tray("describe")).id, "reader-tray");
  // It took the lock over: a further start is handed to it.
  assert.equal((await run([], { env: env() })).code, 0);
  assert.equal(next.child.exitCode, null, "the new reader keeps running");
});

test("with no reader running, --quit-for-update ends at once with 0 and shows nothing", async () => {
  const empty = mkdtempSync(path.join(os.tmpdir(), "sornel-none-"));
  chmodSync(empty, 0o700);
  try {
    const result = await run(["--quit-for-update"], { env: { XDG_RUNTIME_DIR: empty }, timeout: 10000 });
    assert.deepEqual({ code: result.code, out: result.stdout + result.stderr }, { code: 0, out: "" });
    assert.deepEqual(readdirSync(empty), [], "the signaller makes nothing");
  } finally {
    rmSync(empty, { recursive: true, force: true });
  }
});

test("tray: left click and 打开阅读器 show the window, 退出软件 ends with 0", async (t) => {
  const app = await reader(t);
  const icon = await app.tray("describe");
  assert.deepEqual(icon.menu, [
    { id: "show", text: "打开阅读器" },
    { id: "library", text: "离线书库" },
    { separator: true },
    { id: "quit", text: "退出软件" },
  ]);

  for (const open of [() => app.tray("left-click"), () => app.tray("menu", "show")]) {
    await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().minimize();
      await s.currentWindow().hide();`);
    await app.waitFor(async () => !(await main(app)).visible, { message: "main hidden" });
    await open();
    await app.waitFor(async () => {
      const w = await main(app);
      return w.visible && !w.minimized;
    }, { message: "main shown by the tray" });
  }
  // Page state survives hiding: nothing reloaded.
  await app.eval("main", "window.__marker = 42; return true");
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().hide();`);
  await app.tray("left-click");
  assert.equal(await app.eval("main", "return window.__marker"), 42);

  await assert.rejects(app.tray("menu", "nothing"), /nothing/);
  await assert.rejects(app.tray("double-click"), /double-click/);

  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().hide();`);
  await app.tray("menu", "quit").catch(() => {}); // the answer may not outlive the program
  const ended = await endsWithin(app, 10000, "tray quit");
  assert.deepEqual(ended, { code: 0, signal: null });
});

test("a reader killed outright leaves sockets behind; the next start replaces them and is primary", async (t) => {
  const killed = await reader(t);
  killed.child.kill("SIGKILL");
  await killed.exited;
  const left = readdirSync(runtimeDir);
  assert.ok(left.includes("com.sornel.reader-siw") && left.includes("com.sornel.reader.quit-for-update"), left.join());

  const next = await reader(t);
  assert.equal((await main(next)).visible, true);
  assert.equal((await next.tray("describe")).id, "reader-tray");
  // The replaced sockets work: a second start and the quit signal reach it.
  assert.equal((await run([], { env: env() })).code, 0);
  assert.equal(next.child.exitCode, null);
  assert.equal((await run(["--quit-for-update"], { env: env() })).code, 0);
  assert.equal((await endsWithin(next, 10000, "quit after stale sockets")).code, 0);
});

test("when the runtime folder's name is taken, the reader starts in a fresh private folder and says so once", async (t) => {
  const tmp = mkdtempSync(path.join(os.tmpdir(), "sornel-taken-"));
  t.after(() => rmSync(tmp, { recursive: true, force: true }));
  // A link planted where the fallback folder would be, and no usable XDG_RUNTIME_DIR.
  const usual = path.join(tmp, `sornel-${process.getuid()}`);
  symlinkSync(os.tmpdir(), usual);
  const taken = { XDG_RUNTIME_DIR: path.join(tmp, "missing"), TMPDIR: tmp };
  const app = await launch({ env: taken });
  t.after(() => app.close());
  assert.equal((await main(app)).visible, true);
  const lines = app.output().stderr.split("\n").filter((l) => l.includes("私有目录"));
  assert.equal(lines.length, 1, app.output().stderr);
  const fresh = readdirSync(tmp).filter((n) => n.startsWith(`sornel-${process.getuid()}-`));
  assert.equal(fresh.length, 1, readdirSync(tmp).join());
  assert.ok(lines[0].includes(path.join(tmp, fresh[0])), lines[0]);
  // Nothing of ours went through the planted link.
  assert.equal(lstatSync(usual).isSymbolicLink(), true);
  // Ended as a session ends it: the fresh folder goes with it.
  await app.close();
  assert.deepEqual(readdirSync(tmp).filter((n) => n.startsWith(`sornel-${process.getuid()}-`)), []);
});

// ---- Second round of hostile input: paths no payload can carry, senders that stall ----

const openBookPath = (app) =>
  app.eval("main", `return JSON.parse(localStorage.getItem("sornelSettings") ?? "{}").localBook?.path ?? null`);

test("a second start opens files whose names hold a bar or bytes that are not UTF-8", async (t) => {
  const app = await reader(t);
  const folder = mkdtempSync(path.join(os.tmpdir(), "sornel-unsplittable-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const books = writeUnsplittableBooks(folder);
  // A name that is not UTF-8 cannot be a JavaScript string: a shell passes the bytes.
  const rawStart = () =>
    new Promise((resolve) => {
      const child = spawn("sh", ["-c", `cd "$1" && exec "$0" "$(printf '\\266\\301.txt')"`, process.env.SORNEL_BIN, folder], {
        env: { ...process.env, ...env() },
        stdio: "ignore",
      });
      child.on("exit", (code) => resolve({ code }));
    });
  const cases = [
    { what: "a bar in the name", start: () => run(["books/a|b.txt"], { env: env(), cwd: folder }), path: books.bar, text: "竖线书的正文" },
    { what: "a relative name from a folder with a bar", start: () => run(["rel.txt"], { env: env(), cwd: books.barFolder }),
      path: path.join(books.barFolder, "rel.txt"), text: "相对书的正文" },
    // Shown by its address: the page holds text, the bytes come back in the core.
    { what: "a name in GBK bytes", start: rawStart, path: `file://${folder}/%B6%C1.txt`, text: "字节书的正文" },
  ];
  for (const c of cases) {
    assert.equal((await c.start()).code, 0, c.what);
    await app.waitFor(async () => (await openBookPath(app)) === c.path, { message: c.what, timeout: 15000 });
    await app.waitFor(
      () => app.eval("main", `return document.getElementById("readerSurface").textContent.includes(${JSON.stringify(c.text)})`),
      { message: `${c.what}: its text` },
    );
  }
  assert.deepEqual((await app.dialogs()).messages, [], "no file was missed");
});

test("a half-sent message on the instance socket holds nothing: a start meanwhile is handled at once", async (t) => {
  const app = await reader(t);
  const silent = [await halfSentInstanceMessage(runtimeDir), await halfSentInstanceMessage(runtimeDir)];
  t.after(() => silent.forEach((s) => s.end()));
  assert.equal((await main(app)).visible, true);
  assert.equal((await run(["--toggle"], { env: env() })).code, 0);
  await app.waitFor(async () => !(await main(app)).visible, { message: "hidden by the toggle" });
  // Had the reader waited on them, it would have had to give up on them first.
  assert.deepEqual(silent.map((s) => s.closed()), [false, false], "the start was handled while they still waited");
  assert.equal(await app.eval("main", "return 1 + 1"), 2);
});
