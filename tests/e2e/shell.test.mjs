// The program as a whole: its window, the command surface, closing and
// quitting, process entry, shared storage and the page bridge's limits.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, existsSync, rmSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { launch, run, display } from "./harness.mjs";
import { descendants, isRunning } from "./processes.mjs";

const noProxy = { http_proxy: "", https_proxy: "", HTTP_PROXY: "", HTTPS_PROXY: "", all_proxy: "", ALL_PROXY: "" };

let app;
let server;
let base;
let files;
let release; // lets the stalled response go
let stalledCount;

before(async () => {
  files = mkdtempSync(path.join(os.tmpdir(), "sornel-files-"));
  let stalled = [];
  release = () => {
    for (const res of stalled) res.end("<html><head><title>慢</title></head><body><p>慢慢来</p></body></html>");
    stalled = [];
  };
  stalledCount = () => stalled.length;
  server = http.createServer((req, res) => {
    res.setHeader("content-type", "text/html; charset=utf-8");
    if (req.url === "/slow") {
      stalled.push(res);
      return;
    }
    if (req.url === "/missing") {
      res.statusCode = 404;
      res.end("not here");
      return;
    }
    res.end(
      `<html><head><title>第一章 出发 - 书</title></head><body>
       <h1>第一章 出发</h1>
       <div id="content">${"他走出家门，天色还早。".repeat(30)}</div>
       <a href="/2.html">下一章</a> <a href="/index.html">目录</a>
       </body></html>`,
    );
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}`;
  app = await launch({ env: noProxy });
});

after(async () => {
  release?.();
  await app?.close();
  server?.close();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function openTool(label, url = "tool.html") {
  await app.eval("main", `const s = await import("./js/shell.js"); await s.createWindow(${JSON.stringify(label)},
    { url: ${JSON.stringify(url)}, width: 320, height: 200, center: true });`);
  await app.waitForPage(label);
  assert.equal(await app.eval(label, "return __sornelLabel"), label);
}

test("the main window follows its definition", async () => {
  const main = await app.window("main");
  assert.ok(main, "a window labelled main");
  assert.deepEqual(
    { title: main.title, width: main.width, height: main.height, decorated: main.decorated, visible: main.visible },
    { title: "Sornel", width: 900, height: 40, decorated: false, visible: true },
  );
  assert.equal(main.alwaysOnTop, false);
  assert.equal(main.minimized, false);
  // Centred on the 1600 x 900 screen of the test display.
  assert.equal(main.x, (1600 - 900) / 2);
  assert.equal(main.y, (900 - 40) / 2);
  assert.deepEqual(await app.eval("main", "return [location.href, __sornelLabel]"), [
    "sornel://app/index.html",
    "main",
  ]);
});

test("the page resizes and moves its window, never below 160 x 9", async () => {
  const cases = [
    [1200, 300, 1200, 300],
    [300, 20, 300, 20],
    [160, 9, 160, 9],
    [100, 5, 160, 9],
    [900, 40, 900, 40],
  ];
  for (const [w, h, width, height] of cases) {
    await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().setSize(${w}, ${h});`);
    await app.waitFor(async () => {
      const m = await app.window("main");
      return m.width === width && m.height === height;
    }, { message: `${w} x ${h} to become ${width} x ${height}` });
  }
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().setPosition(100, 120);`);
  await app.waitFor(async () => {
    const m = await app.window("main");
    return m.x === 100 && m.y === 120;
  }, { message: "the move" });
  const outer = await app.eval(
    "main",
    `const s = await import("./js/shell.js"); const w = s.currentWindow();
     return [await w.outerPosition(), await w.outerSize(), await w.isResizable()];`,
  );
  assert.deepEqual(outer, [{ x: 100, y: 120 }, { width: 900, height: 40 }, false]);
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().center();`);
});

test("the main window has an alpha channel (transparent background)", async (t) => {
  const env = { ...process.env, ...(await display()) };
  const ids = await new Promise((resolve) => {
    const p = spawn("xdotool", ["search", "--name", "^Sornel$"], { env, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    p.stdout.on("data", (d) => (out += d));
    p.on("close", () => resolve(out.trim().split(/\s+/).filter(Boolean)));
    p.on("error", () => resolve(null));
  });
  if (ids === null) return t.skip("xdotool is not installed");
  const depths = await Promise.all(
    ids.map(
      (id) =>
        new Promise((resolve) => {
          const p = spawn("xwininfo", ["-id", id], { env, stdio: ["ignore", "pipe", "ignore"] });
          let out = "";
          p.stdout.on("data", (d) => (out += d));
          p.on("close", () => resolve(Number(/Depth: (\d+)/.exec(out)?.[1])));
        }),
    ),
  );
  assert.ok(depths.includes(32), `depths of the Sornel windows: ${depths}`);
});

test("the page can call every command and gets its result", async () => {
  const book = path.join(files, "书.txt");
  writeFileSync(book, "第一章\n你好，世界。\n");

  const read = await app.invoke("main", "read_text_file", { path: book });
  assert.equal(read.ok, true, read.error);
  const { textUrl, ...file } = read.value;
  assert.deepEqual(file, { path: book, name: "书.txt" });
  // The text is taken by its address, once: a second taking, or a guessed address, finds nothing.
  const fetched = await app.eval(
    "main",
    `const { fetchServedText } = await import("./js/shell.js");
     const attempt = (address) => fetchServedText(address).then((text) => ({ text }), (e) => ({ failed: String(e) }));
     const guessed = ${JSON.stringify(textUrl)}.replace(/[0-9a-f]$/, (d) => (d === "0" ? "1" : "0"));
     return [await attempt(${JSON.stringify(textUrl)}), await attempt(${JSON.stringify(textUrl)}), await attempt(guessed)];`,
  );
  assert.match(textUrl, /^sornel:\/\/app\/served\/[0-9a-f]{32}$/);
  assert.deepEqual(fetched[0], { text: "第一章\n你好，世界。\n" });
  assert.ok(fetched[1].failed && fetched[2].failed, JSON.stringify(fetched));

  const existing = await app.invoke("main", "existing_files", { paths: [book, path.join(files, "nope.txt"), book] });
  assert.deepEqual(existing, { ok: true, value: [book, book] });

  const page = await app.invoke("main", "fetch_page", { url: `${base}/1.html` });
  assert.equal(page.ok, true, page.error);
  assert.equal(page.value.title, "第一章 出发");
  assert.match(page.value.text, /他走出家门/);
  assert.equal(page.value.nextChapterUrl || page.value.nextPageUrl, `${base}/2.html`);

  const catalog = await app.invoke("main", "fetch_catalog", { url: `${base}/1.html` });
  assert.equal(catalog.ok, true, catalog.error);
  assert.ok(Array.isArray(catalog.value.chapters));

  assert.deepEqual(await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: true }), {
    ok: true,
    value: null,
  });
  assert.deepEqual(await app.invoke("main", "set_auto_hide_menu_open", { open: true }), { ok: true, value: null });
  const state = await app.state();
  assert.equal(state.auto_hide.enabled, true);
  assert.equal(state.auto_hide.menu_open, true);
  assert.deepEqual(await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: false }), {
    ok: true,
    value: null,
  });
});

test("a command's failure reaches the page as its message text", async () => {
  const cases = [
    ["read_text_file", { path: path.join(files, "absent.txt") }, "无法打开文件：No such file or directory (os error 2)"],
    ["fetch_page", { url: "不是网址" }, "网址格式不正确。"],
    ["fetch_catalog", { url: "ftp://example.com/" }, "仅支持 http 和 https 网页。"],
  ];
  for (const [command, args, error] of cases) {
    assert.deepEqual(await app.invoke("main", command, args), { ok: false, error }, command);
  }
  const missing = await app.invoke("main", "fetch_page", { url: `${base}/missing` });
  assert.equal(missing.ok, false);
  assert.ok(missing.error.length > 0);
});

test("a bad call is refused before anything runs", async () => {
  await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: false });
  const before = await app.state();
  const cases = [
    ["set_auto_hide_menu_open", {}, /open/],
    ["set_auto_hide_menu_open", { open: "true" }, /open/],
    ["set_auto_hide_on_mouse_leave", { enabled: 1 }, /enabled/],
    ["set_auto_hide_on_mouse_leave", { enabled: null }, /enabled/],
    ["read_text_file", { file: "/etc/hostname" }, /path/],
    ["existing_files", { paths: "/etc/hostname" }, /paths/],
    ["existing_files", { paths: ["/etc/hostname", 3] }, /paths/],
    ["fetch_page", { url: 42 }, /url/],
    ["no_such_command", {}, /no_such_command/],
    ["Fetch_Page", { url: base }, /Fetch_Page/],
  ];
  for (const [command, args, pattern] of cases) {
    const answer = await app.invoke("main", command, args);
    assert.equal(answer.ok, false, `${command} ${JSON.stringify(args)} was not refused`);
    assert.match(answer.error, pattern, command);
  }
  assert.deepEqual(await app.state(), before, "a refused call changed the shared state");
});

test("while a download is under way the other commands are answered", async () => {
  const order = await app.eval(
    "main",
    `const { invoke } = await import("./js/shell.js");
     const order = [];
     const slow = invoke("fetch_page", { url: ${JSON.stringify(`${base}/slow`)} }).then(() => order.push("fetch"));
     await invoke("existing_files", { paths: [] });
     order.push("existing_files");
     globalThis.__slowFetch = slow;
     return order;`,
  );
  assert.deepEqual(order, ["existing_files"]);
  // The download runs on a worker; the server may not have the request yet.
  await app.waitFor(async () => stalledCount() > 0, { message: "the slow request to reach the server" });
  release();
  await app.eval("main", "await globalThis.__slowFetch; return true");
});

test("commands from a tool window: the auto-hide commands are for the main window only", async () => {
  await openTool("tool-cmd");
  assert.deepEqual(await app.invoke("tool-cmd", "set_auto_hide_menu_open", { open: true }), {
    ok: false,
    error: "仅主阅读窗口可设置自动隐藏。",
  });
  assert.deepEqual(await app.invoke("tool-cmd", "existing_files", { paths: [] }), { ok: true, value: [] });
  await app.eval("tool-cmd", `const s = await import("./js/shell.js"); await s.currentWindow().destroy();`);
  await app.waitFor(async () => !(await app.window("tool-cmd")), { message: "tool-cmd to go" });
});

test("a close request hides the main window and the program goes on", async () => {
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().close();`);
  await app.waitFor(async () => (await app.window("main"))?.visible === false, { message: "main to hide" });
  // Still running, page state intact.
  await app.eval("main", "globalThis.__marker = 7; return true");
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().show();`);
  await app.waitFor(async () => (await app.window("main"))?.visible, { message: "main to show" });
  assert.equal(await app.eval("main", "return globalThis.__marker"), 7, "the page was reloaded");
});

test("Alt+F4 on the main window hides it", async (t) => {
  const env = { ...process.env, ...(await display()) };
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().setFocus();`);
  await app.waitFor(async () => (await app.window("main"))?.focused, { message: "main to take the focus" });
  const sent = await new Promise((resolve) => {
    const p = spawn("xdotool", ["key", "alt+F4"], { env, stdio: "ignore" });
    p.on("close", (code) => resolve(code === 0));
    p.on("error", () => resolve(null));
  });
  if (sent === null) return t.skip("xdotool is not installed");
  await app.waitFor(async () => (await app.window("main"))?.visible === false, { message: "main to hide" });
  assert.ok((await app.windows()).some((w) => w.label === "main"), "main was destroyed");
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().show();`);
  await app.waitFor(async () => (await app.window("main"))?.visible, { message: "main to show" });
});

test("a tool window's close request closes it; main is unaffected", async () => {
  await openTool("tool-close");
  const closed = app.eval(
    "main",
    `const s = await import("./js/shell.js");
     return await new Promise((resolve) => s.listen("window:tool-close:destroyed", () => resolve(true)));`,
  );
  await app.eval("tool-close", `const s = await import("./js/shell.js"); await s.currentWindow().close();`);
  assert.equal(await closed, true);
  const labels = (await app.windows()).map((w) => w.label);
  assert.deepEqual(labels, ["main"]);
  assert.equal((await app.window("main")).visible, true);
});

test("local storage is shared by the windows", async () => {
  await app.eval("main", "localStorage.setItem('sornelTest', 'from main'); return true");
  await openTool("tool-storage");
  assert.equal(await app.eval("tool-storage", "return localStorage.getItem('sornelTest')"), "from main");
  await app.eval("tool-storage", `const s = await import("./js/shell.js"); await s.currentWindow().destroy();`);
});

test("events reach the window they are addressed to, or every window", async () => {
  await openTool("tool-events");
  const listening = `const s = await import("./js/shell.js");
     globalThis.__got = [];
     await s.listen("ping", (e) => globalThis.__got.push(e.payload));
     return true;`;
  await app.eval("main", listening);
  await app.eval("tool-events", listening);
  await app.eval("main", `const s = await import("./js/shell.js"); await s.emitTo("tool-events", "ping", {n: 1});`);
  await app.eval("tool-events", `const s = await import("./js/shell.js"); await s.emit("ping", {n: 2});`);
  await app.waitFor(async () => (await app.eval("tool-events", "return globalThis.__got.length")) === 2);
  await app.waitFor(async () => (await app.eval("main", "return globalThis.__got.length")) === 1);
  assert.deepEqual(await app.eval("tool-events", "return globalThis.__got"), [{ n: 1 }, { n: 2 }]);
  assert.deepEqual(await app.eval("main", "return globalThis.__got"), [{ n: 2 }]);
  await app.eval("tool-events", `const s = await import("./js/shell.js"); await s.currentWindow().destroy();`);
});

test("a window outside main and tool-* may call the commands and nothing else", async () => {
  await openTool("plain", "tool.html");
  assert.deepEqual(await app.invoke("plain", "existing_files", { paths: [] }), { ok: true, value: [] });
  const refused = await app.eval(
    "plain",
    `const s = await import("./js/shell.js");
     const out = [];
     for (const f of [() => s.windowLabels(), () => s.currentWindow().hide(), () => s.emit("x", 1),
                      () => s.message("hi")]) {
       try { await f(); out.push("allowed"); } catch (e) { out.push("refused"); }
     }
     return out;`,
  );
  assert.deepEqual(refused, ["refused", "refused", "refused", "refused"]);
  assert.equal((await app.dialogs()).messages.some((m) => m.text === "hi"), false);
  await app.eval("main", `const s = await import("./js/shell.js"); await new s.AppWindow("plain").destroy();`);
});

test("a page cannot leave the program's origin", async () => {
  await app.eval("main", "location.href = 'http://127.0.0.1:9/'; return true");
  await app.eval("main", "window.open('http://127.0.0.1:9/'); return true");
  // Give a refused navigation the chance to have happened anyway.
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await app.eval("main", "return location.href"), "sornel://app/index.html");
  assert.deepEqual(
    (await app.windows()).map((w) => w.label),
    ["main"],
  );
  const created = await app.eval(
    "main",
    `const s = await import("./js/shell.js");
     try { await s.createWindow("tool-web", { url: "https://example.com/" }); return "created"; }
     catch (e) { return e.message; }`,
  );
  assert.notEqual(created, "created");
});

test("menus and dialogs answer through the hook and are logged", async () => {
  await app.answer("menu", ["阅读设置", "缩小文字"]);
  const chosen = await app.eval(
    "main",
    `const s = await import("./js/shell.js");
     return await s.popupMenu([
       { id: "open", label: "打开网页…" },
       { separator: true },
       { label: "阅读设置", items: [{ id: "bigger", label: "放大文字" }, { id: "smaller", label: "缩小文字" }] },
       { id: "off", label: "不可用", enabled: false },
     ]);`,
  );
  assert.equal(chosen, "smaller");
  await app.answer("menu", ["不可用"]);
  assert.equal(
    await app.eval("main", `const s = await import("./js/shell.js"); return await s.popupMenu([{ id: "off", label: "不可用", enabled: false }]);`),
    null,
  );
  const log = await app.dialogs();
  assert.deepEqual(log.menus.at(-2)[2], {
    label: "阅读设置",
    enabled: true,
    items: [
      { label: "放大文字", id: "bigger", enabled: true },
      { label: "缩小文字", id: "smaller", enabled: true },
    ],
  });

  await app.answer("message", null);
  await app.eval("main", `const s = await import("./js/shell.js"); await s.message("出错了", { title: "目录加载失败", kind: "error" }); return true;`);
  assert.deepEqual((await app.dialogs()).messages.at(-1), { title: "目录加载失败", text: "出错了", kind: "error" });

  await app.answer("file", "/tmp/小说.txt");
  assert.equal(
    await app.eval("main", `const s = await import("./js/shell.js"); return await s.openFileDialog({ title: "打开本地小说", filters: [{ name: "文本文件", extensions: ["txt"] }] });`),
    "/tmp/小说.txt",
  );
  await app.answer("file", null);
  assert.equal(await app.eval("main", `const s = await import("./js/shell.js"); return await s.openFileDialog();`), null);
});

test("a real menu, message box and file dialog are shown and answered while open", async () => {
  const shown = async (key) => (await app.dialogs())[key].length;
  const menusBefore = await shown("menus");
  await app.eval(
    "main",
    `const s = await import("./js/shell.js");
     globalThis.__menu = s.popupMenu([{ id: "a", label: "甲" }, { label: "子菜单", items: [{ id: "b", label: "乙" }] }]);
     return true;`,
  );
  await app.waitFor(async () => (await shown("menus")) > menusBefore, { message: "the menu" });
  await app.answer("menu", ["子菜单", "乙"]);
  assert.equal(await app.eval("main", "return await globalThis.__menu"), "b");

  const messagesBefore = await shown("messages");
  await app.eval(
    "main",
    `const s = await import("./js/shell.js"); globalThis.__box = s.message("真的", { kind: "warning" }); return true;`,
  );
  await app.waitFor(async () => (await shown("messages")) > messagesBefore, { message: "the message box" });
  await app.answer("message", null);
  assert.equal(await app.eval("main", "return await globalThis.__box"), null);

  const filesBefore = await shown("files");
  await app.eval(
    "main",
    `const s = await import("./js/shell.js"); globalThis.__file = s.openFileDialog({ title: "打开" }); return true;`,
  );
  await app.waitFor(async () => (await shown("files")) > filesBefore, { message: "the file dialog" });
  await app.answer("file", "/tmp/甲.txt");
  assert.equal(await app.eval("main", "return await globalThis.__file"), "/tmp/甲.txt");
});

test("request_quit ends the program with 0 while main is hidden", async () => {
  const quitting = await launch({ env: noProxy });
  try {
    await quitting.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().hide();`);
    await quitting.waitFor(async () => (await quitting.window("main"))?.visible === false);
    quitting.child.kill("SIGTERM");
    assert.deepEqual(await quitting.waitExit(), { code: 0, signal: null });
  } finally {
    await quitting.close();
  }
});

test("the tray's quit item ends the program with 0", async () => {
  const quitting = await launch({ env: noProxy });
  try {
    await quitting.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().minimize();`);
    // The answer may be lost with the program; the exit is what counts.
    await quitting.tray("menu", "quit").catch(() => {});
    assert.deepEqual(await quitting.waitExit(), { code: 0, signal: null });
  } finally {
    await quitting.close();
  }
});

test("--quit-for-update with no reader running ends at once with 0 and starts nothing", async () => {
  const runtime = mkdtempSync(path.join(os.tmpdir(), "sornel-run-"));
  try {
    const hook = path.join(runtime, "hook.sock");
    for (const args of [["--quit-for-update"], ["--other", "--quit-for-update", "x"]]) {
      const result = await run(args, { env: { XDG_RUNTIME_DIR: runtime, SORNEL_TEST_HOOK: hook }, timeout: 10000 });
      assert.deepEqual([result.code, result.signal], [0, null], args.join(" "));
      assert.equal(existsSync(hook), false, "a reader started");
    }
  } finally {
    rmSync(runtime, { recursive: true, force: true });
  }
});

test("an argument like the switch but not it is an ordinary start", async () => {
  for (const arg of ["--Quit-For-Update", "--quit-for-update=1"]) {
    const started = await launch({ args: [arg], env: noProxy });
    try {
      assert.equal((await started.window("main"))?.visible, true, arg);
    } finally {
      await started.close();
    }
  }
});

test("the program ends only after the engine's helpers, which hold local storage", async () => {
  const quitting = await launch({ env: noProxy });
  await quitting.eval("main", "localStorage.setItem('sornelLastWrite', 'kept'); return true");
  const helpers = descendants(quitting.child.pid).slice(1);
  assert.ok(helpers.length > 0, "no helper processes were found");
  // As at the end of a session.
  quitting.child.kill("SIGTERM");
  await quitting.waitExit(10000);
  try {
    assert.deepEqual(helpers.filter(isRunning), [], "helpers still running when the program had ended");
  } finally {
    await quitting.close();
  }
});

test("local storage survives a restart", async () => {
  const dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  try {
    const first = await launch({ dataHome, env: noProxy });
    await first.eval("main", "localStorage.setItem('sornelRestartProbe', JSON.stringify({ zoom: 3 })); return true");
    await first.close();
    const second = await launch({ dataHome, env: noProxy });
    try {
      assert.equal(await second.eval("main", "return localStorage.getItem('sornelRestartProbe')"), '{"zoom":3}');
    } finally {
      await second.close();
    }
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
});
