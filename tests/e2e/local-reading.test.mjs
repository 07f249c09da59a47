// Reading local novels in the real program: GBK and UTF-8 files chosen in the
// file dialog, reopening from the history, a missing file, the full-text
// search with its pages of results and its jump, and smart chapters for a
// hard-wrapped book with its own table of contents.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchReader, MODULES, waitFor, resizeScript, newestToolWindow, clickButton, answerPrompt } from "./reader-page.mjs";

let app;
let folder;
const files = {};

const FILLER = "风从山谷里吹来，带着潮湿的泥土气息，远处的灯火一盏一盏熄灭。".repeat(2);

/** A novel with a preface, ideographic indentation and CR LF line ends; no chapter fits on one line. */
function novel(title, chapters, extra = () => "") {
  const lines = [`${title}`, "作者：无名", ""];
  for (let c = 1; c <= chapters; c++) {
    lines.push(`第${c}章 ${title}之${c}`);
    for (let p = 1; p <= 3; p++) lines.push(`\u3000\u3000${title}第${c}章第${p}段，夜色很深。${extra(c, p)}${FILLER}`);
    lines.push("");
  }
  return lines.join("\r\n");
}

const CN = ["一", "二", "三", "四", "五", "六"];

/**
 * A hard-wrapped novel (20 characters a line) that lists its chapters in
 * digits before a body numbered in Chinese numerals; 诸葛亮 is cut by a wrap
 * in the fourth chapter.
 */
function wrappedNovel() {
  const lines = ["长河", "作者：无名", "", "目录"];
  for (let c = 1; c <= 6; c++) lines.push(`第${c}章 长河之${c}`);
  lines.push("", "\u3000\u3000这本书写于一个很冷的冬天，那时我住在山里，每天只听见风声。", "");
  for (let c = 1; c <= 6; c++) {
    lines.push(`第${CN[c - 1]}章 长河之${c}`, "");
    for (let p = 1; p <= 3; p++) {
      const cut = c === 4 && p === 2 ? "诸葛亮出山以后天下三分。" : "";
      let paragraph = `\u3000\u3000长河第${c}章第${p}段，${FILLER}`;
      if (cut) paragraph = `${paragraph.slice(0, 38)}${cut}${paragraph.slice(38)}`;
      for (let at = 0; at < paragraph.length; at += 20) lines.push(paragraph.slice(at, at + 20));
    }
    lines.push("");
  }
  return lines.join("\n");
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "sornel-local-"));
  files.gbk = join(folder, "山海.txt");
  writeFileSync(files.gbk, execFileSync("iconv", ["-f", "UTF-8", "-t", "GB18030"], { input: novel("山海", 6) }));
  files.utf8 = join(folder, "星河.txt");
  writeFileSync(files.utf8, novel("星河", 4));
  // 250 hits of 灵石 over 10 chapters, 25 in each.
  files.search = join(folder, "灵石.txt");
  writeFileSync(files.search, novel("寻宝", 10, (c, p) => `${"灵石".repeat(p === 1 ? 9 : 8)}。`));
  files.wrapped = join(folder, "长河.txt");
  writeFileSync(files.wrapped, wrappedNovel());
  app = await launchReader();
  await app.eval(resizeScript(900, 40));
});
after(async () => {
  await app?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const run = (body) => app.eval(MODULES + body);

const STATE = `{
  text: document.getElementById("localChapterText").textContent,
  name: document.getElementById("localBookName").textContent,
  chapter: document.getElementById("localChapterTitle").textContent,
  localVisible: !document.getElementById("localReader").hidden,
  webVisible: !document.getElementById("webReader").hidden,
  key: R.currentContent.key,
  record: stored().localBook,
}`;
const state = () => run(`return ${STATE};`);

test("a GBK and a UTF-8 novel open through the file dialog", async () => {
  for (const [path, name, title] of [
    [files.gbk, "山海.txt", "山海"],
    [files.utf8, "星河.txt", "星河"],
  ]) {
    await app.answer("file", path);
    await run(`await L.openLocalBookDialog();`);
    const s = await state();
    assert.equal(s.localVisible, true);
    assert.equal(s.webVisible, false);
    assert.equal(s.chapter, `第1章 ${title}之1`);
    assert.equal(s.name, `${name} · 第 1/${title === "山海" ? 6 : 4} 章`);
    assert.ok(s.text.startsWith(`${title}第1章第1段，夜色很深。`), s.text);
    assert.equal(s.key, `local:${path}:0`);
    assert.deepEqual(s.record, { path, name, chapterIndex: 0 });
  }
  const dialogs = await app.dialogs();
  const fileDialog = dialogs.files?.at(-1);
  if (fileDialog) {
    assert.equal(fileDialog.title, "打开本地文本小说");
    assert.deepEqual(fileDialog.filters, [
      { name: "电子书 (*.txt *.epub)", extensions: ["txt", "epub"] },
      { name: "文本文件", extensions: ["txt", "md", "text"] },
    ]);
  }
  await app.answer("file", null);
  await run(`await L.openLocalBookDialog();`);
  assert.equal((await state()).key, `local:${files.utf8}:0`, "a cancelled dialog changes nothing");
});

test("a book reopens at the chapter and position it was left at", async () => {
  await run(`await L.openLocalBook(${JSON.stringify(files.gbk)});`);
  await run(`await L.showLocalChapter(3); S.moveText(10); S.moveText(10);`);
  const left = await state();
  assert.equal(left.chapter, "第4章 山海之4");
  const position = await run(`return stored().positions[${JSON.stringify(`local:${files.gbk}:3`)}];`);
  assert.equal(position, 20);
  const history = await run(`return stored().localHistory[0];`);
  assert.equal(history.path, files.gbk);
  assert.equal(history.chapterIndex, 3);
  assert.equal(history.chapterCount, 6);
  assert.equal(history.chapterTitle, "第4章 山海之4");

  await run(`await L.openLocalBook(${JSON.stringify(files.utf8)});`);
  assert.equal((await state()).key, `local:${files.utf8}:0`);
  // From the history window: the GBK book is the second entry now.
  const pending = run(`await W.showHistoryWindow("local");`);
  const tool = await newestToolWindow(app);
  await clickButton(app, tool.label, "2. 山海.txt");
  await pending;
  const back = await state();
  assert.equal(back.key, `local:${files.gbk}:3`);
  const first = await run(`return document.getElementById("localChapterText").textContent[0];`);
  const expected = await run(`return R.currentContent.text.replace(/\\s+/g, " ").trim()[20];`);
  assert.equal(first, expected, "the strip starts at the stored position");
});

test("a missing file shows the core's text and keeps the book", async () => {
  await run(`await L.openLocalBook(${JSON.stringify(files.utf8)});`);
  const seen = (await app.dialogs()).messages.length;
  await app.answer("message", null);
  const opened = await run(`return await L.openLocalBook(${JSON.stringify(join(folder, "不存在.txt"))});`);
  assert.equal(opened, false);
  const boxes = (await app.dialogs()).messages.slice(seen);
  assert.equal(boxes.length, 1);
  assert.equal(boxes[0].title, "无法打开本地小说");
  assert.equal(boxes[0].text, "无法打开文件：No such file or directory (os error 2)");
  const s = await state();
  assert.equal(s.key, `local:${files.utf8}:0`);
  assert.equal(s.record.path, files.utf8);
  // Silent: no box at all.
  await run(`await L.openLocalBook(${JSON.stringify(join(folder, "不存在.txt"))}, true);`);
  assert.equal((await app.dialogs()).messages.length, seen + 1);
});

async function resultsWindow() {
  const tool = await newestToolWindow(app);
  await waitFor(async () => (await rowCount(tool.label)) > 0, "the result rows");
  return tool;
}

const rowCount = (label) =>
  app.evalIn(label, `return [...document.querySelectorAll("button")].filter((b) => /^\\d+\\. /.test(b.textContent)).length;`);
const clickMore = (label) => clickButton(app, label, "加载更多结果");

test("a search with 250 hits delivers 100, then 100, then 50, and the jump lands on the hit", async () => {
  await run(`await L.openLocalBook(${JSON.stringify(files.search)});`);
  const pending = run(`await L.searchLocalBook(); return ${STATE};`);
  await answerPrompt(app, "灵石");
  const results = await resultsWindow();
  assert.equal(await rowCount(results.label), 100);
  const more = await app.evalIn(results.label, `return [...document.querySelectorAll("button")].map((b) => b.textContent).find((t) => t.startsWith("加载更多"));`);
  assert.equal(more, "加载更多结果（已显示 100/250）");
  await clickMore(results.label);
  await waitFor(async () => (await rowCount(results.label)) === 200, "200 rows");
  await clickMore(results.label);
  await waitFor(async () => (await rowCount(results.label)) === 250, "250 rows");
  const last = await app.evalIn(results.label, `return [...document.querySelectorAll("button")].map((b) => b.textContent).filter((t) => /^\\d+\\. /.test(t)).at(-1);`);
  assert.ok(last.startsWith("250. 第10章 寻宝之10 — "), last);
  // Hit 137 lies in chapter 6 (25 hits per chapter).
  await clickButton(app, results.label, "137. ");
  const after = await pending;
  assert.equal(after.key, `local:${files.search}:5`);
  assert.ok(after.text.startsWith("灵石"), after.text);
  const page = await run(`return {
    offset: stored().positions[${JSON.stringify(`local:${files.search}:5`)}],
    normalised: R.currentContent.text.replace(/[\\s\\u3000]+/g, " ").trim(),
    shown: document.getElementById("localChapterText").textContent,
  };`);
  // Hit 137 is the 12th of chapter 6.
  const starts = [];
  for (let at = page.normalised.indexOf("灵石"); at !== -1; at = page.normalised.indexOf("灵石", at + 2)) starts.push(at);
  assert.equal(starts.length, 25);
  assert.equal(page.offset, starts[11]);
  assert.equal(page.shown, page.normalised.substr(page.offset, page.shown.length), "the strip starts at the hit");
});

test("a book opened while the results are up blocks the jump", async () => {
  await run(`await L.openLocalBook(${JSON.stringify(files.search)});`);
  const pending = run(`await L.searchLocalBook(); return ${STATE};`);
  await answerPrompt(app, "灵石");
  const results = await resultsWindow();
  // The same file again is another book.
  await run(`await L.openLocalBook(${JSON.stringify(files.search)}); await L.showLocalChapter(2);`);
  await clickButton(app, results.label, "30. ");
  const after = await pending;
  assert.equal(after.key, `local:${files.search}:2`);
});

test("searching without a hit, or without a book, says so", async () => {
  await run(`await L.openLocalBook(${JSON.stringify(files.utf8)});`);
  const seen = (await app.dialogs()).messages.length;
  await app.answer("message", null);
  const pending = run(`await L.searchLocalBook();`);
  await answerPrompt(app, "不存在的词");
  await pending;
  const boxes = (await app.dialogs()).messages.slice(seen);
  assert.deepEqual(
    boxes.map((b) => [b.title, b.text]),
    [["全文搜索", "没有找到“不存在的词”。"]],
  );
});

test("smart chapters: contents left out, wraps joined, each view keeps its positions", async () => {
  const path = files.wrapped;
  assert.ok(wrappedNovel().includes("诸葛\n亮"), "the fixture cuts the word");
  const setOption = (on) => run(`T.settings.smartExtraction = ${on}; T.saveSettings(); await L.applyChapterOption();`);
  await setOption(true);
  await run(`await L.openLocalBook(${JSON.stringify(path)});`);
  const opened = await state();
  assert.equal(opened.chapter, "前言");
  assert.equal(opened.name, "长河.txt · 第 1/7 章");
  assert.equal(opened.key, `local:${path}:0:smart`);
  // The core split the book: the page holds its chapter list, not its text.
  assert.deepEqual(
    await run(`return [R.localBook.smart, R.localBook.chapters.some((c) => "text" in c), R.localBook.starts.length];`),
    [true, false, 7],
  );

  // The catalog lists the preface and the six real chapters.
  const pending = run(`await W.showCatalogWindow(); return ${STATE};`);
  const tool = await newestToolWindow(app);
  const request = await run(`
    const key = Object.keys(localStorage).find((k) => k.startsWith("readerTool:"));
    return JSON.parse(localStorage.getItem(key));
  `);
  assert.deepEqual(
    request.items.map((i) => i.title),
    ["1. 前言", ...CN.map((n, i) => `${i + 2}. 第${n}章 长河之${i + 1}`)],
  );
  await clickButton(app, tool.label, "3. ");
  const second = await pending;
  await waitFor(async () => !(await app.windows()).some((w) => w.label === tool.label), "the catalog to close");
  assert.equal(second.chapter, "第二章 长河之2");
  assert.ok(second.text.startsWith("长河第2章第1段，风从山谷里吹来"), second.text);

  // A word cut by a wrap is found, and the jump lands on it.
  const searching = run(`await L.searchLocalBook(); return ${STATE};`);
  await answerPrompt(app, "诸葛亮");
  const results = await resultsWindow();
  assert.equal(await rowCount(results.label), 1);
  await clickButton(app, results.label, "1. ");
  const found = await searching;
  assert.equal(found.key, `local:${path}:4:smart`);
  assert.ok(found.text.startsWith("诸葛亮出山以后"), found.text);
  const smartOffset = await run(`return stored().positions[${JSON.stringify(`local:${path}:4:smart`)}];`);
  assert.ok(smartOffset > 20, String(smartOffset));
  let history = await run(`return stored().localHistory[0];`);
  assert.deepEqual(
    [history.path, history.chapterIndex, history.chapterTitle, history.chapterCount, history.smartChapters],
    [path, 4, "第四章 长河之4", 7, true],
  );

  // Off: the exact chapters, the same chapter of the book, a position of its own.
  await setOption(false);
  const exact = await state();
  assert.equal(exact.chapter, "第四章 长河之4");
  assert.equal(exact.name, "长河.txt · 第 10/12 章");
  assert.equal(exact.key, `local:${path}:9`);
  assert.ok(exact.text.startsWith("长河第4章第1段"), exact.text);
  await run(`S.moveText(7);`);
  history = await run(`return stored().localHistory[0];`);
  assert.deepEqual([history.chapterIndex, history.chapterCount, "smartChapters" in history], [9, 12, false]);
  const positions = await run(`return stored().positions;`);
  assert.equal(positions[`local:${path}:9`], 7);
  assert.equal(positions[`local:${path}:4:smart`], smartOffset);

  // On again: back at the hit; and the exact view's position is still its own.
  await setOption(true);
  const back = await state();
  assert.equal(back.key, `local:${path}:4:smart`);
  assert.ok(back.text.startsWith("诸葛亮出山以后"), back.text);
  assert.equal(await run(`return stored().localHistory[0].chapterIndex;`), 4);

  // The option changed while the book was closed: reopened from its history
  // entry, the book shows the same chapter and that view's position.
  await run(`await L.openLocalBook(${JSON.stringify(files.utf8)});`);
  await setOption(false);
  await run(`await L.openLocalBook(${JSON.stringify(path)});`);
  const reopened = await state();
  assert.equal(reopened.key, `local:${path}:9`);
  assert.equal(reopened.chapter, "第四章 长河之4");
  const normalised = await run(`return R.currentContent.text.replace(/\\s+/g, " ").trim();`);
  assert.ok(reopened.text.startsWith(normalised.slice(7, 17)), reopened.text);

  // The chapter in view comes with the book: one command opens it, the other closes the book it replaces.
  const commands = await run(`
    const seen = [];
    const invoke = L.localDeps.invoke;
    L.localDeps.invoke = (command, args) => (seen.push(command), invoke(command, args));
    try {
      await L.openLocalBook(${JSON.stringify(files.utf8)});
      await L.openLocalBook(${JSON.stringify(path)});
    } finally {
      L.localDeps.invoke = invoke;
    }
    return seen;
  `);
  assert.deepEqual(commands, ["open_local_book", "close_local_book", "open_local_book", "close_local_book"]);
  assert.equal((await state()).key, `local:${path}:9`);
});
