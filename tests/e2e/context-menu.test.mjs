// The context menu, the keyboard map, the colour and window options and the
// help windows in the real program; menus and boxes answered through the hook.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchReaderApp, windowGone } from "./ui-tools.mjs";

let app;
before(async () => {
  app = await launchReaderApp();
});
after(async () => {
  await app?.close();
});

const MODULES = `
  const S = await import("./js/surface.js");
  const R = await import("./js/reading-state.js");
  const T = await import("./js/settings.js");
  const shell = await import("./js/shell.js");
`;

/** Right-clicks the page; resolves once the page has handed the menu to the shell. */
const rightClick = () =>
  app.eval("main", `document.getElementById("readerSurface").dispatchEvent(
    new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: 100, clientY: 10 }));
    return true;`);

async function menuCount() {
  return (await app.dialogs()).menus.length;
}

/** Opens the menu and chooses an item (labels path), or dismisses it (null); returns the menu shown. */
async function chooseFromMenu(path) {
  const before = await menuCount();
  await app.answer("menu", path);
  await rightClick();
  await app.waitFor(async () => (await menuCount()) > before, { message: "the menu" });
  return (await app.dialogs()).menus.at(-1);
}

/** The shown menu as [label, enabled] pairs, "-" for separators, submenus nested. */
function shape(items) {
  return items.map((i) =>
    i.separator || i.type === "separator" ? "-" : i.items ? [i.label, shape(i.items)] : [i.label, i.enabled !== false],
  );
}

const press = (init) =>
  app.eval("main", `const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...${JSON.stringify(init)} });
    document.body.dispatchEvent(e);
    return e.defaultPrevented;`);

test("the menu with empty histories, nothing selected and no book", async () => {
  await app.eval("main", `${MODULES} T.settings.localHistory = []; T.settings.webHistory = []; T.settings.zoom = 120; T.saveSettings();
    getSelection().removeAllRanges(); return true;`);
  const menu = await chooseFromMenu(null);
  const tree = shape(menu.items ?? menu);
  assert.deepEqual(tree.slice(0, 7), [
    ["打开网页…", true],
    ["打开本地文本…", true],
    ["本地文本历史记录", false],
    ["网页阅读历史记录", false],
    "-",
    ["搜索选中文字", false],
    ["本地小说全文搜索…", false],
  ]);
  assert.deepEqual(tree[7][0], "阅读设置");
  assert.deepEqual(tree[7][1][3], ["放大文字（当前 120%）", true]);
  assert.deepEqual(tree.slice(8).map((e) => (Array.isArray(e) ? e[0] : e)), ["章节", "使用说明", "快捷键说明", "-", "窗口"]);
  await app.eval("main", `${MODULES} T.settings.zoom = 100; T.saveSettings(); return true;`);
});

test("searching a selection of 300 characters uses its first 200", async () => {
  const text = Array.from({ length: 300 }, (_, i) => String.fromCharCode(0x4e00 + i)).join("");
  await app.eval("main", `${MODULES}
    R.setCurrentContent(R.makeContent("web", "", ${JSON.stringify(text)}));
    await (await import("./js/shell.js")).currentWindow().setSize(1000, 200);
    // A loaded machine can take longer than any fixed pause to apply the size.
    for (let i = 0; i < 400 && (innerWidth !== 1000 || innerHeight !== 200); i++) await new Promise((r) => setTimeout(r, 25));
    S.render();
    const range = document.createRange();
    range.selectNodeContents(S.textElement());
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return getSelection().toString().length;`);
  await chooseFromMenu(["搜索选中文字"]);
  const expected = `https://www.baidu.com/s?wd=${encodeURIComponent(text.slice(0, 200))}`;
  await app.waitFor(
    async () => (await app.eval("main", `${MODULES} return T.settings.navigation.entries.at(-1)`)) === expected,
    { message: "the search address opened" },
  );
  await app.eval("main", "getSelection().removeAllRanges(); return true;");
});

test("a second right-click while the menu is open opens nothing; auto-hide hears of the menu", async () => {
  assert.equal((await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: true })).ok, true);
  await app.eval("main", `${MODULES} T.settings.autoHideOnMouseLeave = true; T.saveSettings(); return true;`);
  const before = await menuCount();
  await rightClick();
  await app.waitFor(async () => (await menuCount()) === before + 1, { message: "the menu" });
  assert.equal((await app.state()).auto_hide.menu_open, true);
  await rightClick();
  await app.eval("main", "await new Promise((r) => setTimeout(r, 300)); return true;");
  assert.equal(await menuCount(), before + 1);
  await app.answer("menu", null);
  await app.waitFor(async () => (await app.state()).auto_hide.menu_open === false, { message: "the notice withdrawn" });
  await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: false });
  await app.eval("main", `${MODULES} T.settings.autoHideOnMouseLeave = false; T.saveSettings(); return true;`);
});

test("keys: Ctrl+Shift+O opens the file dialog; F5 on a local chapter and arrows in several lines do nothing", async () => {
  const files = (await app.dialogs()).files.length;
  await app.answer("file", null);
  assert.equal(await press({ key: "O", ctrlKey: true, shiftKey: true }), true);
  await app.waitFor(async () => (await app.dialogs()).files.length === files + 1, { message: "the file dialog" });

  const state = `const c = R.currentContent; return { same: c === globalThis.__content, loading: document.body.classList.contains("loading"),
    position: T.settings.positions["local:/x.txt:0"], strip: S.isStripMode() };`;
  await app.eval("main", `${MODULES}
    await shell.currentWindow().setSize(1000, 200);
    await new Promise((r) => setTimeout(r, 300));
    T.settings.positions["local:/x.txt:0"] = 50;
    globalThis.__content = R.makeContent("local", "local:/x.txt:0", "字".repeat(2000));
    R.setCurrentContent(globalThis.__content);
    S.render();
    return true;`);
  for (const key of [{ key: "F5" }, { key: "ArrowDown" }, { key: "ArrowRight" }, { key: "ArrowLeft", altKey: true }]) {
    assert.equal(await press(key), true, JSON.stringify(key));
    await app.eval("main", "await new Promise((r) => setTimeout(r, 100)); return true;");
    assert.deepEqual(await app.eval("main", `${MODULES} ${state}`), { same: true, loading: false, position: 50, strip: false }, JSON.stringify(key));
  }
});

test("help windows: one per page, brought back when minimised", async () => {
  await chooseFromMenu(["使用说明", "简要使用说明"]);
  await app.waitFor(async () => (await app.window("tool-help-brief"))?.visible, { message: "the help window" });
  const help = await app.window("tool-help-brief");
  assert.equal(help.title, "Sornel 使用说明");
  assert.equal(help.decorated, true);
  await app.eval("tool-help-brief", "return document.readyState");
  await app.eval("main", `await new (await import("./js/shell.js")).AppWindow("tool-help-brief").minimize(); return true;`);
  await app.waitFor(async () => (await app.window("tool-help-brief")).minimized, { message: "minimised" });
  await chooseFromMenu(["使用说明", "简要使用说明"]);
  await app.waitFor(async () => !(await app.window("tool-help-brief")).minimized, { message: "restored" });
  assert.equal((await app.windows()).filter((w) => w.label === "tool-help-brief").length, 1);
  assert.match(await app.eval("tool-help-brief", "return document.querySelector('h1').textContent"), /简要使用说明/);
  await app.eval("main", `await new (await import("./js/shell.js")).AppWindow("tool-help-brief").close(); return true;`);
  await windowGone(app, "tool-help-brief");
});

test("the shortcut summary box", async () => {
  await app.answer("message", null);
  await chooseFromMenu(["快捷键说明"]);
  const box = await app.waitFor(async () => (await app.dialogs()).messages.find((m) => m.title === "快捷键"), { message: "the box" });
  assert.equal(box.kind, "info");
  const lines = box.text.split("\n");
  assert.equal(lines.length, 18);
  assert.ok(lines.some((line) => line.includes("智能提取正文")), "the smart option in the summary");
  assert.equal(lines[0], "←/→（单行模式）：前后移动约 10 个字");
  for (const key of ["PageDown", "PageUp", "Home", "Ctrl+PageDown", "Shift+拖动", "Ctrl+C"]) {
    assert.ok(lines.some((line) => line.startsWith(key) || line.includes(`；${key}`)), `${key} in the summary`);
  }
  assert.ok(lines.some((line) => /^老板键：.*sornel --toggle/.test(line)), "the boss key in the summary");
  for (const key of ["Ctrl+G", "Ctrl+M", "F8", "Ctrl+Shift+滚轮"]) {
    assert.ok(lines.some((line) => line.startsWith(key) || line.includes(`；${key}`)), `${key} in the summary`);
  }
});

/** Chooses a colour item, types an answer into the prompt and confirms it. */
async function answerColour(item, typed) {
  const before = new Set((await app.windows()).map((w) => w.label));
  await chooseFromMenu(["阅读设置", item]);
  const label = await app.waitFor(
    async () => (await app.windows()).find((w) => w.label.startsWith("tool-") && !before.has(w.label))?.label,
    { message: "the colour prompt" },
  );
  await app.waitFor(() => app.eval(label, "return !!document.querySelector('.tool-button.primary')"));
  await app.eval(label, `document.querySelector(".tool-text").value = ${JSON.stringify(typed)};
    document.querySelector(".tool-button.primary").click(); return true;`);
  await windowGone(app, label);
}

test("colour answers: the six-digit form accepted as typed, anything else refused with its box", async () => {
  await answerColour("设置背景色…", "#ABCDEF");
  await app.waitFor(async () => (await app.eval("main", `${MODULES} return T.settings.background`)) === "#ABCDEF");
  assert.equal(
    await app.eval("main", `return document.documentElement.style.getPropertyValue("--reader-background")`),
    "#ABCDEF",
  );
  for (const typed of ["abcdef", "#abc", "#abcdeg", " #abcdef"]) {
    const count = (await app.dialogs()).messages.length;
    await app.answer("message", null);
    await answerColour("设置背景色…", typed);
    await app.waitFor(async () => (await app.dialogs()).messages.length === count + 1, { message: `the box for ${typed}` });
    assert.deepEqual((await app.dialogs()).messages.at(-1), {
      title: "背景色格式错误",
      text: "请输入 # 加 6 位十六进制颜色，例如 #f4f1ea。",
      kind: "warning",
    });
    assert.equal(await app.eval("main", `${MODULES} return JSON.parse(localStorage.getItem("sornelSettings")).background`), "#ABCDEF");
  }
  const count = (await app.dialogs()).messages.length;
  await app.answer("message", null);
  await answerColour("设置文字颜色…", "#12345");
  await app.waitFor(async () => (await app.dialogs()).messages.length === count + 1);
  assert.deepEqual((await app.dialogs()).messages.at(-1), { title: "文字颜色格式错误", text: "请输入 # 加 6 位十六进制颜色。", kind: "warning" });
});

test("always on top twice returns the window and the record to where they were", async () => {
  const onTop = async () => [(await app.window("main")).alwaysOnTop, await app.eval("main", `return JSON.parse(localStorage.getItem("sornelSettings")).alwaysOnTop`)];
  assert.deepEqual(await onTop(), [false, false]);
  await chooseFromMenu(["阅读设置", "窗口置顶（未开启）"]);
  await app.waitFor(async () => (await onTop()).every((v) => v === true), { message: "kept on top" });
  await chooseFromMenu(["阅读设置", "窗口置顶（已开启）"]);
  await app.waitFor(async () => (await onTop()).every((v) => v === false), { message: "no longer on top" });
});

test("关闭软件（后台运行） hides the window and the program keeps running", async () => {
  await chooseFromMenu(["窗口", "关闭软件（后台运行）"]);
  await app.waitFor(async () => !(await app.window("main")).visible, { message: "hidden" });
  await app.eval("main", "await new Promise((r) => setTimeout(r, 300)); return true;");
  assert.equal(app.child.exitCode, null);
  assert.equal((await app.state()).quitting, false);
  await app.eval("main", `await (await import("./js/shell.js")).currentWindow().show(); return true;`);
});
