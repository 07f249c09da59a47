// Reading at a desk in the real program: the first start's welcome without
// a request, bookmarks across a restart, a jump to a share of the book,
// automatic paging, a reader's own chapter rule, the see-through background
// on a composited X display, and a drag on a clear background.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { launchReaderApp } from "./ui-tools.mjs";
import { display } from "./harness.mjs";
import { settledCapture } from "./screen.mjs";
import { answerPrompt, newestToolWindow } from "./reader-page.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
let dataHome;
let books;
let connections = 0;
let trap;

// Chapter bodies of 40, 100 and 60 characters: the book's middle character
// (index 100 of 200) is the 61st of the second chapter.
const body = (seed, n) => Array.from({ length: n }, (_, i) => String.fromCharCode(0x4e00 + seed * 300 + i)).join("");
const CHAPTERS = [body(0, 40), body(1, 100), body(2, 60)];
const BOOK = CHAPTERS.map((text, i) => `第${i + 1}章 标题${i + 1}\n${text}\n`).join("");

before(async () => {
  // Every address goes through this "proxy", which only counts who calls.
  trap = net.createServer((socket) => {
    connections += 1;
    socket.destroy();
  });
  await new Promise((resolve) => trap.listen(0, "127.0.0.1", resolve));
  const proxy = `http://127.0.0.1:${trap.address().port}`;
  dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  books = mkdtempSync(path.join(os.tmpdir(), "sornel-desk-"));
  writeFileSync(path.join(books, "书.txt"), BOOK);
  writeFileSync(path.join(books, "卷.txt"), "卷一 山\n山中。\n第1章 甲\n甲。\n卷二 水\n水边。\n");
  writeFileSync(path.join(books, "长.txt"), `第1章\n${"a".repeat(100000)}b\n第2章\n乙\n`);
  const env = { HTTPS_PROXY: proxy, HTTP_PROXY: proxy, https_proxy: proxy, http_proxy: proxy, NO_PROXY: null, no_proxy: null };
  app = await launchReaderApp({ dataHome, env });
});
after(async () => {
  await app?.close();
  trap?.close();
  for (const dir of [dataHome, books]) if (dir) rmSync(dir, { recursive: true, force: true });
});

const page = { windows: () => app.windows(), evalIn: (label, js) => app.eval(label, js) };

const MODULES = `
  const S = await import("./js/surface.js");
  const R = await import("./js/reading-state.js");
  const T = await import("./js/settings.js");
  const L = await import("./js/local-reading.js");
  const D = await import("./js/desk/desk-menu.js");
  const A = await import("./js/desk/auto-paging.js");
`;

const shownText = () => app.eval("main", `${MODULES} return S.textElement().textContent;`);
const place = () =>
  app.eval("main", `${MODULES} return { chapter: R.currentChapterIndex(), offset: S.storedPosition(), key: R.currentContent.key };`);
const press = (init) =>
  app.eval("main", `document.body.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...${JSON.stringify(init)} }));
    return true;`);
const openBook = (name) =>
  app.eval("main", `${MODULES} return await L.openLocalBook(${JSON.stringify(path.join(books, name))});`);
const messageCount = async () => (await app.dialogs()).messages.length;

async function lastMessageAfter(count) {
  await app.waitFor(async () => (await messageCount()) > count, { message: "a message box" });
  return (await app.dialogs()).messages.at(-1);
}

test("a first start with no network shows the welcome and makes no request", async () => {
  const { DESK } = await import("../../ui/js/constants.js");
  await app.waitFor(async () => (await shownText()).startsWith(DESK.welcome.slice(0, 12)), { message: "the welcome" });
  // The start is over when the welcome is up; give a late request time to show.
  await sleep(1500);
  assert.equal(connections, 0, "no connection was made");
  const record = JSON.parse((await app.eval("main", `return localStorage.getItem("sornelSettings")`)) ?? "{}");
  assert.equal(record.navigation?.entries?.length ?? 0, 0);
});

test("Ctrl+G at 50 % of a local book lands on the middle character; Ctrl+M keeps a bookmark", async () => {
  assert.equal(await openBook("书.txt"), true);
  await press({ key: "g", ctrlKey: true });
  await answerPrompt(page, "50%");
  await app.waitFor(async () => {
    const { chapter, offset } = await place();
    return chapter === 1 && offset === 60;
  }, { message: "the second chapter at the middle character" });
  assert.ok((await shownText()).startsWith(CHAPTERS[1].slice(60, 70)), "the middle character shown first");

  await press({ key: "m", ctrlKey: true });
  await app.waitFor(
    () => app.eval("main", `${MODULES} return Object.values(T.settings.bookmarks ?? {}).flat().length === 1`),
    { message: "the bookmark" },
  );
  const [mark] = await app.eval("main", `${MODULES} return Object.values(T.settings.bookmarks).flat();`);
  assert.equal(mark.chapter, 1);
  assert.equal(mark.offset, 60);
  assert.equal(mark.excerpt, CHAPTERS[1].slice(60, 90));

  // A chapter number, and one the book does not have.
  await press({ key: "g", ctrlKey: true });
  await answerPrompt(page, "第3章");
  await app.waitFor(async () => (await place()).chapter === 2, { message: "the third chapter" });
  const seen = await messageCount();
  await app.answer("message", null);
  await press({ key: "g", ctrlKey: true });
  await answerPrompt(page, "9");
  assert.match((await lastMessageAfter(seen)).text, /共 3 章/);
});

test("automatic paging: a strip at the set interval, paused by the menu, on into the next chapter, stopped at the end", async () => {
  await app.eval("main", `${MODULES}
    await (await import("./js/shell.js")).currentWindow().setSize(500, 40);
    for (let i = 0; i < 400 && innerWidth !== 500; i++) await new Promise((r) => setTimeout(r, 25));
    T.settings.autoPageSeconds = 0.4;
    await L.showLocalChapter(1, 0);
    return true;`);
  const count = await app.eval("main", `${MODULES} return S.windowCharCount;`);
  assert.ok(count > 5 && count < 40, `a strip shows part of a chapter (${count})`);
  await press({ key: "F8" });
  await app.waitFor(async () => (await place()).offset > 0, { message: "the first turn" });
  assert.equal((await place()).offset, count, "one strip on");

  // The menu stays open until dismissed: nothing moves meanwhile.
  const menus = (await app.dialogs()).menus.length;
  await app.eval("main", `document.getElementById("readerSurface").dispatchEvent(
    new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: 100, clientY: 10 })); return true;`);
  await app.waitFor(async () => (await app.dialogs()).menus.length > menus, { message: "the menu" });
  const held = await place();
  await sleep(1500);
  assert.deepEqual(await place(), held, "no turn while the menu is open");
  await app.answer("menu", null);

  await app.waitFor(async () => (await place()).chapter === 2, { message: "the next, last chapter", timeout: 20000 });
  await app.waitFor(() => app.eval("main", `${MODULES} return !A.autoPager.running`), {
    message: "paging to stop at the end",
    timeout: 20000,
  });
  assert.equal(await app.eval("main", `${MODULES} return S.showsTextEnd();`), true);
});

test("a chapter rule of the reader's own splits the book; an invalid one shows RE2's message; a hostile one answers at once", async () => {
  assert.equal(await openBook("卷.txt"), true);
  const titles = () => app.eval("main", `${MODULES} return R.localBook.chapters.map((c) => c.title);`);
  assert.deepEqual(await titles(), ["第1章 甲"]);
  await app.eval("main", `${MODULES} D.deskActions.chooseChapterRule(); return true;`);
  await answerPrompt(page, "^卷");
  await app.waitFor(async () => JSON.stringify(await titles()) === JSON.stringify(["卷一 山", "卷二 水"]), { message: "the rule's chapters" });

  let seen = await messageCount();
  await app.answer("message", null);
  await app.eval("main", `${MODULES} D.deskActions.chooseChapterRule(); return true;`);
  await answerPrompt(page, "卷(");
  const refused = await lastMessageAfter(seen);
  assert.equal(refused.title, "章节规则");
  assert.match(refused.text, /^章节规则无效：missing \)/);
  assert.deepEqual(await titles(), ["卷一 山", "卷二 水"], "the book keeps its chapters");

  // An empty rule is the built-in split again.
  await app.eval("main", `${MODULES} D.deskActions.chooseChapterRule(); return true;`);
  await answerPrompt(page, "");
  await app.waitFor(async () => JSON.stringify(await titles()) === JSON.stringify(["第1章 甲"]), { message: "the built-in split" });

  assert.equal(await openBook("长.txt"), true);
  seen = await messageCount();
  await app.answer("message", null);
  await app.eval("main", `${MODULES} D.deskActions.chooseChapterRule(); return true;`);
  await answerPrompt(page, "(a+)+$");
  const none = await lastMessageAfter(seen);
  assert.match(none.text, /没有匹配/);
  assert.equal((await titles()).length, 1);
  assert.equal(await app.eval("main", "return 1 + 1"), 2, "the reader keeps answering");
});

test("automatic paging a line at a time in several lines, smoothly, the position following", async () => {
  // The one chapter of the book the hostile rule left: a long run of letters, many lines.
  await app.eval("main", `${MODULES}
    await (await import("./js/shell.js")).currentWindow().setSize(500, 120);
    for (let i = 0; i < 400 && innerHeight !== 120; i++) await new Promise((r) => setTimeout(r, 25));
    T.settings.autoPageByLine = true;
    T.settings.autoPageSeconds = 0.5;
    await L.showLocalChapter(0, 0);
    return S.isStripMode();`);
  const view = () =>
    app.eval("main", `${MODULES} const e = S.textElement(); return { top: e.scrollTop, offset: S.storedPosition(), lines: S.visibleLineCount() };`);
  const start = await view();
  assert.ok(start.lines >= 3, `several lines (${start.lines})`);
  await press({ key: "F8" });
  const moved = await app.waitFor(async () => {
    const now = await view();
    return now.offset > 0 && now.top > 0 ? now : null;
  }, { message: "a line on" });
  // One line moves the text by less than a screen.
  assert.ok(moved.offset < (await app.eval("main", `${MODULES} return S.windowCharCount;`)), `one line, not a page (${moved.offset})`);
  await app.waitFor(async () => (await view()).offset >= moved.offset * 3, { message: "three lines on" });
  await press({ key: "F8" });
  await app.eval("main", `${MODULES} delete T.settings.autoPageByLine; return true;`);
});

/** Runs xdotool on the test display. */
async function xdotool(...args) {
  const env = { ...process.env, ...(await display()) };
  return new Promise((resolve, reject) => {
    const p = spawn("xdotool", args.map(String), { env, stdio: "ignore" });
    p.on("close", (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ${args.join(" ")}: ${code}`))));
    p.on("error", reject);
  });
}

test("a clear background shows the desktop between full-contrast glyphs and still moves the window when dragged", async () => {
  const box = { x: 200, y: 300, width: 600, height: 40 };
  await app.eval("main", `${MODULES}
    const w = (await import("./js/shell.js")).currentWindow();
    await w.setSize(${box.width}, ${box.height}); await w.setPosition(${box.x}, ${box.y});
    T.settings.background = "#ffffff"; T.settings.textColor = "#ff0000"; T.applyAppearance();
    R.setCurrentContent(R.makeContent("web", "", "清风明月本无价近水远山皆有情"));
    S.showView("web"); S.render();
    return true;`);
  await app.waitFor(async () => {
    const w = await app.window("main");
    return w.x === box.x && w.y === box.y && w.width === box.width;
  }, { message: "the window in place" });
  const ofPixels = (shot, test) => {
    let n = 0;
    for (let i = 0; i < shot.length; i += 3) if (test(shot[i], shot[i + 1], shot[i + 2], i)) n += 1;
    return n;
  };
  const total = box.width * box.height;
  await app.eval("main", `await (await import("./js/shell.js")).currentWindow().hide(); return true;`);
  await app.waitFor(async () => !(await app.window("main")).visible, { message: "hidden" });
  const desktop = await settledCapture(box);
  await app.eval("main", `await (await import("./js/shell.js")).currentWindow().show(); return true;`);
  const same = (shot) => ofPixels(shot, (r, g, b, i) => Math.abs(r - desktop[i]) + Math.abs(g - desktop[i + 1]) + Math.abs(b - desktop[i + 2]) < 12);
  const red = (shot) => ofPixels(shot, (r, g, b) => r > 235 && g < 20 && b < 20);

  const opaque = await settledCapture(box);
  assert.ok(same(opaque) < total * 0.5, "opaque: the background covers the desktop");

  await app.eval("main", `const V = await import("./js/desk/see-through.js"); await V.setOpacity(0); return true;`);
  const clear = await settledCapture(box);
  assert.ok(same(clear) > total * 0.8, `clear: the desktop shows between the glyphs (${same(clear)} of ${total})`);
  assert.ok(red(clear) > 40, `the glyphs keep their full colour (${red(clear)} pixels)`);

  // A drag on the clear part right of the text still moves the window.
  const before = await app.window("main");
  const x = before.x + before.width - 30;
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
  }, { message: "the drag to move the window", timeout: 5000 });
  await app.eval("main", `const V = await import("./js/desk/see-through.js"); await V.setOpacity(100); return true;`);
});

test("real input: a click pages with 单击翻页 on and never without it; Ctrl+Shift+wheel steps the background", async () => {
  await app.eval("main", `${MODULES} await L.showLocalChapter(1, 0); S.render(); return true;`);
  const main = await app.window("main");
  const count = await app.eval("main", `${MODULES} return S.windowCharCount;`);
  const click = async (share) => {
    await xdotool("mousemove", Math.round(main.x + main.width * share), main.y + 20);
    await sleep(100);
    await xdotool("click", 1);
    await sleep(400);
  };
  await click(0.8);
  assert.equal((await place()).offset, 0, "off: a click changes nothing");
  await app.eval("main", `${MODULES} D.deskActions.toggleClickPaging(); return T.settings.clickPaging;`);
  await click(0.8);
  await app.waitFor(async () => (await place()).offset === count, { message: "a page forward" });
  await click(0.2);
  await app.waitFor(async () => (await place()).offset === 0, { message: "a page back" });
  await app.eval("main", `${MODULES} D.deskActions.toggleClickPaging(); return true;`);

  const opacity = () => app.eval("main", `${MODULES} return T.settings.backgroundOpacity ?? 100;`);
  await xdotool("mousemove", main.x + 100, main.y + 20);
  await xdotool("keydown", "ctrl+shift");
  await xdotool("click", 5);
  await sleep(300);
  await xdotool("click", 5);
  await xdotool("keyup", "ctrl+shift");
  await app.waitFor(async () => (await opacity()) === 80, { message: "two steps clearer" });
  assert.equal((await place()).offset, 0, "the wheel moved no text");
  await app.eval("main", `const V = await import("./js/desk/see-through.js"); await V.setOpacity(100); return true;`);
});

test("bookmarks survive a restart and jump back to the same text", async () => {
  await app.close();
  app = await launchReaderApp({ dataHome });
  await app.waitFor(() => app.eval("main", `${MODULES} return R.hasLocalBook();`), { message: "the last book reopened" });
  assert.equal(await openBook("书.txt"), true);
  await app.eval("main", `${MODULES} await L.showLocalChapter(0, 0); D.deskActions.showBookmarks(); return true;`);
  const list = await newestToolWindow(page);
  await app.waitFor(
    () => app.eval(list.label, `const row = document.querySelector(".tool-row"); if (!row) return false; row.click(); return true;`),
    { message: "the bookmark row" },
  );
  await app.waitFor(async () => {
    const { chapter, offset } = await place();
    return chapter === 1 && offset === 60;
  }, { message: "the bookmark's chapter and place" });
  assert.ok((await shownText()).startsWith(CHAPTERS[1].slice(60, 70)));
});
