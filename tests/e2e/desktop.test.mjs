// The reader on the desktop, driven by real input (xdotool) where a hook
// could not show the fault: dragging the window again and again, the focus
// of a prompt opened by a key, the boss key; and starts that open files or
// toggle the reader.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { display, run } from "./harness.mjs";
import { launchReaderApp, windowGone } from "./ui-tools.mjs";
import { startNovelSite } from "./novel-site.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
let site;
let books;
let xenv;
before(async () => {
  books = mkdtempSync(path.join(os.tmpdir(), "sornel-books-"));
  mkdirSync(path.join(books, "sub"));
  const book = (name, title) => writeFileSync(path.join(books, name), `${title}\n\n第一章 开端\n\n${title}的第一章。\n\n第二章 继续\n\n又一章。\n`);
  book("一.txt", "书一");
  book("sub/二.txt", "书二");
  site = await startNovelSite();
  xenv = { ...process.env, ...(await display()) };
  // Started with a file: that file is read instead of the last text.
  app = await launchReaderApp({ args: [path.join(books, "一.txt")] });
});
after(async () => {
  await app?.close();
  await site?.close();
  rmSync(books, { recursive: true, force: true });
});

/** Runs xdotool with these arguments on the test display. */
function xdotool(...args) {
  return new Promise((resolve, reject) => {
    const p = spawn("xdotool", args.map(String), { env: xenv, stdio: "ignore" });
    p.on("close", (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ${args.join(" ")}: ${code}`))));
    p.on("error", reject);
  });
}

const openBook = () => app.eval("main", `return JSON.parse(localStorage.getItem("sornelSettings")).localBook?.path ?? null`);
const second = (args, cwd) => run(args, { env: { XDG_RUNTIME_DIR: app.runtimeDir }, cwd });
const visible = async () => (await app.window("main")).visible;

async function focusMain() {
  await app.eval("main", `await (await import("./js/shell.js")).currentWindow().setFocus(); return true;`);
  await app.waitFor(async () => (await app.window("main")).focused, { message: "main to take the focus" });
}

test("a file given at start, or to the running reader, opens as the local book", async () => {
  await app.waitFor(async () => (await openBook()) === path.join(books, "一.txt"), { message: "the start's book" });
  // Relative to the second start's own folder, not the reader's.
  assert.equal((await second(["sub/../sub/二.txt"], books)).code, 0);
  await app.waitFor(async () => (await openBook()) === path.join(books, "sub", "二.txt"), { message: "the forwarded book" });
  assert.match(await app.eval("main", `return document.getElementById("localBookName").textContent`), /二/);
  // A missing book is reported, not ignored.
  const seen = (await app.dialogs()).messages.length;
  await app.answer("message", null);
  assert.equal((await second([path.join(books, "gone.txt")])).code, 0);
  await app.waitFor(async () => (await app.dialogs()).messages.length > seen, { message: "the failure box" });
  assert.equal((await app.dialogs()).messages.at(-1).title, "无法打开本地小说");
  assert.equal(await openBook(), path.join(books, "sub", "二.txt"));
});

test("sornel --toggle hides the shown reader and shows the hidden one", async () => {
  assert.equal(await visible(), true);
  for (const expected of [false, true, false, true]) {
    assert.equal((await second(["--toggle"])).code, 0);
    await app.waitFor(async () => (await visible()) === expected, { message: `visible ${expected}` });
  }
});

test("three drags in a row each move the window", async () => {
  await app.eval("main", `const w = (await import("./js/shell.js")).currentWindow();
    await w.setSize(900, 40); await w.setPosition(200, 200); return true;`);
  await app.waitFor(async () => (await app.window("main")).x === 200, { message: "the start place" });
  for (let i = 0; i < 3; i++) {
    const before = await app.window("main");
    const x = before.x + 450;
    const y = before.y + 20;
    await xdotool("mousemove", x, y);
    await sleep(100);
    await xdotool("mousedown", 1);
    for (const step of [3, 8, 20, 40, 60]) {
      await xdotool("mousemove", x + step, y + step);
      await sleep(60);
    }
    await xdotool("mouseup", 1);
    await app.waitFor(async () => {
      const now = await app.window("main");
      return now.x >= before.x + 40 && now.y >= before.y + 40;
    }, { message: `drag ${i + 1} to move the window`, timeout: 5000 });
    await sleep(200);
  }
});

test("a file dragged from another program and dropped on the window opens as the local book", async (t) => {
  const source = path.join(path.dirname(process.env.SORNEL_BIN ?? ""), "sornel-drag-source");
  if (!existsSync(source)) return t.skip(`${source} is not built`);
  const dropped = path.join(books, "拖.txt");
  writeFileSync(dropped, "拖来的书\n\n第一章 落下\n\n正文。\n");
  const main = await app.window("main");
  // The source stands clear of the reader, as a file manager beside it would.
  const [sx, sy] = [main.x + 100, main.y + main.height + 150];
  const program = spawn(source, [dropped, sx, sy], { env: xenv, stdio: ["ignore", "pipe", "inherit"] });
  let said = "";
  program.stdout.on("data", (d) => (said += d));
  try {
    await app.waitFor(() => said.includes("ready"), { message: "the drag source's window" });
    await sleep(200);
    await xdotool("mousemove", sx + 60, sy + 60);
    await xdotool("mousedown", 1);
    // Through the drag threshold first, then over to the reader in steps.
    const [tx, ty] = [main.x + main.width / 2, main.y + main.height / 2];
    for (let i = 1; i <= 8; i++) {
      await xdotool("mousemove", Math.round(sx + 60 + ((tx - sx - 60) * i) / 8), Math.round(sy + 60 + ((ty - sy - 60) * i) / 8));
      await sleep(80);
    }
    await xdotool("mouseup", 1);
    await app.waitFor(() => said.includes("dropped"), { message: "the drag to end" });
    await app.waitFor(async () => (await openBook()) === dropped, { message: "the dropped book opened" });
    assert.match(await app.eval("main", `return document.getElementById("localBookName").textContent`), /拖/);
    assert.equal((await app.window("main")).x, main.x, "a drop does not move the window");
  } finally {
    program.kill();
  }
});

test("Ctrl+L: the prompt takes the keyboard focus; typing and Enter open the address", async () => {
  await focusMain();
  const address = site.url("/book/1/3.html");
  await xdotool("key", "ctrl+l");
  const label = await app.waitFor(async () => (await app.windows()).find((w) => w.label.startsWith("tool-"))?.label,
    { message: "the prompt" });
  await app.waitFor(() => app.eval(label, "return document.activeElement?.classList.contains('tool-text') === true"),
    { message: "the field to be ready" });
  await app.waitFor(async () => (await app.window(label)).focused, { message: "the prompt to have the focus" });
  await xdotool("key", "ctrl+a");
  await xdotool("type", "--delay", 5, address);
  await xdotool("key", "Return");
  await windowGone(app, label);
  await app.waitFor(() => site.requests.includes("/book/1/3.html"), { message: "the typed address to load" });
  await app.waitFor(async () => (await app.eval("main", `return JSON.parse(localStorage.getItem("sornelSettings")).url`)) === address);
});

test("the boss key toggles the reader from anywhere, with Num Lock on too; a bad key is refused", async () => {
  assert.deepEqual(await app.invoke("main", "set_boss_key", { key: "alt+ctrl+b" }), { ok: true, value: "Ctrl+Alt+B" });
  assert.deepEqual(await app.invoke("main", "set_boss_key", { key: "B" }), {
    ok: false,
    error: "老板键需要 Ctrl、Alt 或 Super 键：B",
  });
  assert.deepEqual(await app.invoke("main", "set_boss_key", { key: "Ctrl+Alt+B" }), { ok: true, value: "Ctrl+Alt+B" });
  await xdotool("key", "ctrl+alt+b");
  await app.waitFor(async () => !(await visible()), { message: "hidden by the boss key" });
  await xdotool("key", "Num_Lock");
  try {
    await xdotool("key", "ctrl+alt+b");
    await app.waitFor(() => visible(), { message: "shown by the boss key with Num Lock on" });
  } finally {
    await xdotool("key", "Num_Lock");
  }
  // Let go: the key does nothing any more.
  assert.deepEqual(await app.invoke("main", "set_boss_key", { key: "" }), { ok: true, value: "" });
  await xdotool("key", "ctrl+alt+b");
  await sleep(400);
  assert.equal(await visible(), true);
});

test("without a tray host, the first close says once how to bring the window back", async () => {
  const notices = async () =>
    (await app.dialogs()).messages.filter((m) => m.text === "窗口已隐藏：再次启动 Sornel 或使用老板键即可显示。").length;
  assert.equal(await notices(), 0);
  for (let i = 0; i < 2; i++) {
    await app.eval("main", `await (await import("./js/shell.js")).currentWindow().close(); return true;`);
    await app.waitFor(async () => !(await visible()), { message: "main hidden by closing" });
    assert.equal((await second([])).code, 0);
    await app.waitFor(() => visible(), { message: "main back after a start" });
  }
  assert.equal(await notices(), 1);
});
