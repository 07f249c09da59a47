// Hostile pages and files in the real program: each is opened, none stops the
// reader from reading or saving, nothing in them runs, and a normal page
// opened afterwards is what the next start shows, at its position, with
// its history. Also: frames get no bridge and no page, and the bridge
// answers only a window's top frame.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchReaderApp } from "./ui-tools.mjs";
import { MODULES, waitFor, resizeScript } from "./reader-page.mjs";
import { startHostileSite, writeHostileBooks, growingBook, WEB_CASES, MARKUP, NORMAL_MARKER, BIG_CATALOG_SIZE } from "./hostile-corpus.mjs";
import { MANY_ELEMENTS } from "./hostile-corpus.mjs";

let site;
let folder;
let books;
before(async () => {
  site = await startHostileSite();
  folder = mkdtempSync(path.join(os.tmpdir(), "sornel-hostile-"));
  books = writeHostileBooks(folder);
});
after(async () => {
  await site?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const TITLE_LIMIT = 300;
const run = (app, body) => {
  if (process.env.HOSTILE_TRACE) console.error("run", body.trim().slice(0, 60), new Date().toISOString());
  return app.eval("main", MODULES + body);
};

const STATE = `{
  key: R.currentContent.key,
  webTitle: document.getElementById("webTitle").textContent,
  localTitle: document.getElementById("localChapterTitle").textContent,
  localName: document.getElementById("localBookName").textContent,
  shown: S.textElement().textContent,
  loading: document.body.classList.contains("loading"),
  ran: globalThis.__hostile ?? null,
  elements: document.querySelectorAll("#readerSurface img, #readerSurface script, #readerSurface b, header img, header b").length,
  storedText: localStorage.getItem("sornelSettings"),
  inMemory: JSON.stringify(T.settings),
}`;

/** What the page and the stored record say, with the record's size checked. */
async function state(app, what) {
  const s = await run(app, `return ${STATE};`);
  assert.equal(s.ran, null, `${what}: markup ran`);
  assert.equal(s.elements, 0, `${what}: markup became elements`);
  assert.equal(s.loading, false, `${what}: still loading`);
  // Saved, and what is saved is what the reader holds.
  assert.equal(s.storedText, s.inMemory, `${what}: the record was not saved`);
  assert.ok(s.storedText.length < 100_000, `${what}: a record of ${s.storedText.length} characters`);
  return { ...s, stored: JSON.parse(s.storedText) };
}

/** Starts the reader and waits until its own start-up load is over, so it cannot overtake the test's. */
async function startReader(dataHome) {
  const app = await launchReaderApp({ dataHome });
  await waitFor(
    () =>
      app
        .eval("main", `return !!localStorage.getItem("sornelSettings") && !document.body.classList.contains("loading");`)
        .catch(() => false),
    "the reader's start-up",
    30000,
  );
  return app;
}

/** Runs an action that may end in a message box: closes the box and resolves the action's result. */
async function withBoxes(app, action) {
  if (process.env.HOSTILE_TRACE) console.error("step", action.slice(0, 80), new Date().toISOString());
  const seen = (await app.dialogs()).messages.length;
  await run(app, `globalThis.__done = undefined; (async () => ${action})().then((v) => (globalThis.__done = { v }), (e) => (globalThis.__done = { e: String(e) }));`);
  const boxes = [];
  for (;;) {
    if (process.env.HOSTILE_TRACE) console.error("poll", new Date().toISOString());
    const done = await app.eval("main", "return globalThis.__done ?? null");
    const messages = (await app.dialogs()).messages;
    if (messages.length > seen + boxes.length) {
      boxes.push(...messages.slice(seen + boxes.length));
      await app.answer("message", null);
      continue;
    }
    if (done) return { ...done, boxes };
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test("hostile pages and books are read and saved; a normal page afterwards survives a restart", async (t) => {
  // A folder of our own: the harness removes the ones it made when a launch ends.
  const dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  t.after(() => rmSync(dataHome, { recursive: true, force: true }));
  let app = await startReader(dataHome);
  t.after(() => app.close());
  await app.eval("main", resizeScript(900, 200));

  for (const address of WEB_CASES.map((p) => site.url(p))) {
    const opened = await withBoxes(app, `W.openWebPage(${JSON.stringify(address)})`);
    assert.equal(opened.v, true, address);
    // The background catalog request has had its chance to fail loudly.
    const catalog = await withBoxes(app, `W.loadCatalog(false)`);
    for (const box of [...opened.boxes, ...catalog.boxes]) assert.ok(box.text.length < 400, `${address}: a box of ${box.text.length} characters`);
    const s = await state(app, address);
    assert.equal(s.key, `web:${address}`);
    assert.ok(s.shown.includes(NORMAL_MARKER), `${address}: ${s.shown.slice(0, 80)}`);
    assert.ok(s.webTitle.length <= TITLE_LIMIT, `${address}: a title of ${s.webTitle.length}`);
    const entry = s.stored.webHistory[0];
    assert.equal(entry.url, address);
    assert.ok(entry.chapterTitle.length <= TITLE_LIMIT && entry.bookTitle.length <= TITLE_LIMIT, address);
    if (address.endsWith("/markup.html")) {
      assert.equal(s.webTitle, MARKUP);
      assert.ok(s.shown.includes(MARKUP), "markup in the text is shown as text");
    }
    if (address.endsWith("/link.html")) {
      // Links of a megabyte are not links: no catalog, no next chapter.
      const links = await run(app, `return [R.currentContent.catalogURL, R.currentContent.nextChapterURL];`);
      assert.deepEqual(links, ["", ""]);
    }
  }

  // A catalog of 60,000 entries: its window opens with the whole list to page
  // and search through, while the reader page goes on answering.
  const big = site.url("/big/1.html");
  assert.equal((await withBoxes(app, `W.openWebPage(${JSON.stringify(big)})`)).v, true);
  assert.equal((await withBoxes(app, `W.loadCatalog(false).then((e) => e.length)`)).v, BIG_CATALOG_SIZE);
  const earlier = new Set((await app.windows()).map((w) => w.label));
  await run(app, `globalThis.__catalog = undefined; W.showCatalogWindow().then(() => (globalThis.__catalog = "closed"), (e) => (globalThis.__catalog = String(e))); return true;`);
  const label = await waitFor(
    async () => (await app.windows()).find((w) => w.label.startsWith("tool-") && !earlier.has(w.label))?.label,
    "the catalog window",
    30000,
  );
  const list = await waitFor(
    () =>
      app
        .eval(label, `const rows = document.querySelectorAll(".tool-row:not(.more)");
          return rows.length ? { rows: rows.length, first: rows[0].textContent, active: document.querySelector(".tool-row.active")?.textContent ?? null,
            more: document.querySelector(".tool-row.more")?.textContent, hint: document.querySelector(".tool-hint").textContent } : null;`)
        .catch(() => null),
    "the catalog's rows",
    30000,
  );
  assert.deepEqual(list, {
    rows: 1000,
    first: "1. 第1章 风起云涌",
    active: "1. 第1章 风起云涌",
    more: `加载更多结果（已显示 1000/${BIG_CATALOG_SIZE}）`,
    hint: `共 ${BIG_CATALOG_SIZE} 章；窗口最多显示 10 章，鼠标滚轮可连续滚动。`,
  });
  // The whole list is searched, and the reader page answered all along.
  const found = await app.eval(label, `const s = document.querySelector("input.tool-text"); s.value = "第59999章";
    s.dispatchEvent(new Event("input", { bubbles: true })); return [...document.querySelectorAll(".tool-row")].map((r) => r.textContent);`);
  assert.deepEqual(found, ["59999. 第59999章 风起云涌"]);
  assert.equal(await run(app, `return R.currentContent.key;`), `web:${big}`);
  await app.eval(label, `document.querySelector(".tool-button").click(); return true;`);
  await waitFor(() => run(app, `return globalThis.__catalog;`), "the catalog window's answer");
  assert.equal(await run(app, `return globalThis.__catalog;`), "closed");
  assert.equal(await run(app, `return Object.keys(localStorage).filter((k) => k.startsWith("readerTool:")).length;`), 0);
  await state(app, "after the long catalog");

  for (const [file, title] of [
    [books.heading, null],
    [books.markup, `第1章 ${MARKUP}`],
  ]) {
    const opened = await withBoxes(app, `L.openLocalBook(${JSON.stringify(file)})`);
    assert.equal(opened.v, true, file);
    assert.deepEqual(opened.boxes, [], file);
    const s = await state(app, file);
    assert.equal(s.key, `local:${file}:0`);
    assert.ok(s.localTitle.length <= TITLE_LIMIT, `${file}: a heading of ${s.localTitle.length}`);
    assert.ok(s.stored.localHistory[0].chapterTitle.length <= TITLE_LIMIT, file);
    if (title) assert.equal(s.localTitle, title);
  }
  // The next chapter after a heading of megabytes is an ordinary one.
  await run(app, `await L.openLocalBook(${JSON.stringify(books.heading)}); await L.showLocalChapter(1);`);
  assert.equal((await state(app, "after the long heading")).localTitle, "第2章 平常");

  // A file that grows while it is read: the book, or the size message; never a frozen window.
  const growing = growingBook(folder);
  try {
    const opened = await withBoxes(app, `L.openLocalBook(${JSON.stringify(growing.path)})`);
    if (opened.v !== true) {
      assert.deepEqual(opened.boxes.map((b) => b.text), ["文本文件不能超过 20 MB。"]);
    }
    await state(app, "the growing file");
  } finally {
    growing.stop();
  }

  // Frames: refused by the pages' policy, and even the empty document a frame
  // holds before any load (which no policy stops) gets no bridge.
  const frames = await run(app, `
    const violation = new Promise((resolve) => document.addEventListener("securitypolicyviolation", (e) => resolve(e.effectiveDirective), { once: true }));
    const loaded = document.createElement("iframe");
    loaded.src = "help/index.html";
    document.body.append(loaded);
    const directive = await Promise.race([violation, new Promise((r) => setTimeout(() => r("none"), 3000))]);
    loaded.remove();
    // A frame without an address holds its first, empty document at once.
    const inline = document.createElement("iframe");
    document.body.append(inline);
    const frameWindow = inline.contentWindow;
    const noStartScript = typeof frameWindow.__sornelPost === "undefined" && typeof frameWindow.__sornelLabel === "undefined";
    const attempt = async (post) => { try { await post(); return "answered"; } catch (e) { return String(e?.message ?? e); } };
    const ask = { method: "invoke", params: { command: "existing_files", args: { paths: [] } } };
    const fromFrame = await attempt(() => frameWindow.webkit.messageHandlers.sornel.postMessage(ask));
    inline.remove();
    const withoutToken = await attempt(() => webkit.messageHandlers.sornel.postMessage(ask));
    const wrongToken = await attempt(() => webkit.messageHandlers.sornel.postMessage({ ...ask, token: "0".repeat(32) }));
    const shell = await import("./js/shell.js");
    const own = await attempt(() => shell.invoke("existing_files", { paths: [] }));
    const external = await attempt(() => __sornelPost({ method: "openExternal", params: { url: "https://a.example/" } }));
    return { directive, noStartScript, fromFrame, withoutToken, wrongToken, own, external };
  `);
  assert.deepEqual(frames, {
    directive: "frame-src",
    noStartScript: true,
    fromFrame: "此页面不能使用程序的接口。",
    withoutToken: "此页面不能使用程序的接口。",
    wrongToken: "此页面不能使用程序的接口。",
    own: "answered",
    external: "未知的桥接方法：openExternal。",
  });

  // A normal page last, read a little way in.
  const normal = site.url("/normal/1.html");
  assert.equal((await withBoxes(app, `W.openWebPage(${JSON.stringify(normal)})`)).v, true);
  await run(app, `S.moveText(10); S.moveText(10);`);
  const before = await state(app, "the normal page");
  const position = before.stored.positions[`web:${normal}`];
  assert.ok(position > 0, `position ${position}`);

  await app.close();
  app = await startReader(dataHome);
  const shown = await waitFor(
    async () => {
      const s = await run(app, `return { key: R.currentContent.key, text: S.textElement().textContent, loading: document.body.classList.contains("loading") };`).catch(() => null);
      return s?.key === `web:${normal}` && s.text.length > 0 && !s.loading ? s : null;
    },
    "the normal page after the restart",
    30000,
  );
  assert.ok(shown.text.length > 0);
  const after = await state(app, "after the restart");
  assert.equal(after.stored.positions[`web:${normal}`], position);
  assert.equal(after.stored.webHistory[0].url, normal);
  assert.deepEqual(after.stored.currentSource, { kind: "web", url: normal });
  // The hostile books and pages are still in the history, bounded.
  const urls = after.stored.webHistory.map((e) => e.url);
  // (The title page and the link page share a book: the later one is its entry.)
  for (const p of ["/link.html", "/markup.html", "/big/1.html"]) assert.ok(urls.includes(site.url(p)), p);
  assert.ok(after.stored.localHistory.some((e) => e.path === books.heading));
});

// ---- Second round: served texts and help windows ------------------------------

test("served texts: for one window only, bounded, and an overtaken open's text goes at once; help windows get nothing", async (t) => {
  const folder2 = mkdtempSync(path.join(os.tmpdir(), "sornel-served-"));
  t.after(() => rmSync(folder2, { recursive: true, force: true }));
  const app = await launchReaderApp();
  t.after(() => app.close());
  const book = path.join(folder2, "两章.txt");
  writeFileSync(book, "第1章 甲\n甲的正文。\n第2章 乙\n乙的正文。\n");
  const texts = await app.eval("main", `
    const shell = await import("./js/shell.js");
    const attempt = async (f) => { try { return await f(); } catch (e) { return "refused: " + String(e?.message ?? e); } };
    // Kept for a tool window: this window cannot take it.
    const forTool = await shell.serveText("给工具窗口", "tool-elsewhere");
    const stolen = await attempt(() => shell.fetchServedText(forTool));
    const own = await attempt(async () => shell.fetchServedText(await shell.serveText("自己的")));
    // A hundred texts never taken: the oldest have gone.
    const many = [];
    for (let i = 0; i < 100; i++) many.push(await shell.serveText("文" + i));
    const oldest = await attempt(() => shell.fetchServedText(many[0]));
    const newest = await attempt(() => shell.fetchServedText(many[99]));
    // An open whose chapter was never taken: the next open drops it at once.
    const first = await shell.invoke("open_local_book", { path: ${JSON.stringify(book)}, chapter: 0 });
    const second = await shell.invoke("open_local_book", { path: ${JSON.stringify(book)}, chapter: 1 });
    const overtaken = await attempt(() => shell.fetchServedText(first.textUrl));
    const current = await attempt(() => shell.fetchServedText(second.textUrl));
    return { stolen, own, oldest, newest, overtaken, current };`);
  assert.deepEqual(texts, {
    stolen: "refused: 文本已不可用。",
    own: "自己的",
    oldest: "refused: 文本已不可用。",
    newest: "文99",
    overtaken: "refused: 文本已不可用。",
    current: "乙的正文。",
  });

  // A help window's label starts like a tool window's; it is given nothing.
  await app.eval("main", `${MODULES} await (await import("./js/help-window.js")).openHelpWindow("brief"); return true;`);
  await waitFor(async () => (await app.windows()).some((w) => w.label === "tool-help-brief"), "the help window");
  // The window may still show its blank first page: wait for the help page's own bridge.
  await waitFor(
    () => app.eval("tool-help-brief", "return location.protocol === 'sornel:' && document.readyState === 'complete' && typeof __sornelPost === 'function'").catch(() => false),
    "the help page");
  const fromHelp = await app.eval("tool-help-brief", `
    const attempt = async (message) => { try { await __sornelPost(message); return "answered"; } catch (e) { return String(e?.message ?? e); } };
    return {
      serveText: await attempt({ method: "serveText", params: { text: "x" } }),
      window: await attempt({ method: "window", params: { label: "main", op: "hide" } }),
      invoke: await attempt({ method: "invoke", params: { command: "existing_files", args: { paths: [] } } }),
      takeText: await attempt({ method: "takeText", params: { address: "sornel://app/served/0" } }),
    };`);
  assert.deepEqual(fromHelp, {
    serveText: "此窗口无权使用该操作：serveText。",
    window: "此窗口无权使用该操作：window。",
    invoke: "此窗口无权使用该操作：invoke。",
    takeText: "此窗口无权使用该操作：takeText。",
  });
  assert.equal((await app.window("main")).visible, true);
});

// ---------------------------------------------------------------------------
// A book of 6,333,333 hits for one word, an empty chapter whose placeholder
// holds the word searched, and a table of 600,000 contents entries for the
// smart split, in one launch.

import {
  writeManyHitsBook,
  writeEmptyChapterBook,
  writeLongContentsBook,
  MANY_HITS,
  LISTED_HITS,
  LONG_CONTENTS_SIZE,
} from "./hostile-corpus.mjs";
import { newestToolWindow, answerPrompt } from "./reader-page.mjs";

/** Runs a page action; its result, or a failure when it takes longer than `limit` ms. */
async function within(app, action, what, limit) {
  await run(app, `globalThis.__within = undefined;
    (async () => ${action})().then((v) => (globalThis.__within = { v }), (e) => (globalThis.__within = { e: String(e) }));
    return true;`);
  return (await waitFor(() => run(app, `return globalThis.__within ?? null;`), what, limit)).v;
}

test("a search of millions lists the first 10,000, a placeholder is never found, a long contents opens", async (t) => {
  const dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  t.after(() => rmSync(dataHome, { recursive: true, force: true }));
  const app = await startReader(dataHome);
  t.after(() => app.close());
  const ui = { evalIn: (label, js) => app.eval(label, js), windows: () => app.windows() };

  // Every character a hit: the first 10,000 listed, all of them counted.
  const many = writeManyHitsBook(folder);
  assert.equal(await within(app, `L.openLocalBook(${JSON.stringify(many)})`, "the book of 长", 30000), true);
  const searching = run(app, `await L.searchLocalBook(); return R.currentContent.key;`);
  await answerPrompt(ui, "长");
  const results = await newestToolWindow(ui);
  const list = await waitFor(
    () =>
      app
        .eval(results.label, `const rows = document.querySelectorAll(".tool-row:not(.more)");
          return rows.length ? { rows: rows.length, first: rows[0].textContent.split(" \u2014 ")[0],
            more: document.querySelector(".tool-row.more")?.textContent, hint: document.querySelector(".tool-hint").textContent } : null;`)
        .catch(() => null),
    "the result rows",
    30000,
  );
  assert.deepEqual(list, {
    rows: 100,
    first: "1. 第1章 卷",
    more: `加载更多结果（已显示 100/${LISTED_HITS}）`,
    hint: `共找到 ${MANY_HITS.toLocaleString("en-US")} 处，显示前 ${LISTED_HITS.toLocaleString("en-US")} 处；最多显示 10 行，鼠标滚轮可连续滚动。`,
  });
  assert.ok(list.hint.startsWith("共找到 6,333,333 处，显示前 10,000 处"), list.hint);
  await app.eval(results.label, `document.querySelector(".tool-button").click(); return true;`);
  assert.equal(await searching, `local:${many}:0`);

  // The placeholder of an empty chapter is shown, never found.
  const empty = writeEmptyChapterBook(folder);
  assert.equal(await within(app, `L.openLocalBook(${JSON.stringify(empty)})`, "the book with an empty chapter", 30000), true);
  assert.equal(await run(app, `return S.textElement().textContent.includes("（本章暂无正文）");`), true);
  const seen = (await app.dialogs()).messages.length;
  const none = run(app, `await L.searchLocalBook(); return true;`);
  await answerPrompt(ui, "正文");
  const box = await waitFor(async () => (await app.dialogs()).messages[seen], "the search's answer");
  await app.answer("message", null);
  await none;
  assert.deepEqual([box.title, box.text], ["全文搜索", "没有找到\u201c正文\u201d。"]);

  // A table of 600,000 contents entries under smart chapters: the split took
  // a minute when it was quadratic; the limit is generous for a linear one.
  const contents = writeLongContentsBook(folder);
  await run(app, `T.settings.smartExtraction = true; T.saveSettings(); await L.applyChapterOption();`);
  assert.equal(await within(app, `L.openLocalBook(${JSON.stringify(contents)})`, "the long contents book", 45000), true);
  const book = await run(app, `return { count: R.localBook.chapters.length, smart: R.localBook.smart,
    first: R.localBook.chapters[0].title, last: R.localBook.chapters.at(-1).title, key: R.currentContent.key };`);
  assert.deepEqual(book, {
    count: LONG_CONTENTS_SIZE,
    smart: true,
    first: "第1章",
    last: `第${LONG_CONTENTS_SIZE}章`,
    key: `local:${contents}:0:smart`,
  });
  await state(app, "the long contents book");
  // Its exact view has a chapter for each entry as well: the same place is
  // found among 1,200,000 starts, and the last title is whole.
  await run(app, `T.settings.smartExtraction = false; T.saveSettings(); await L.applyChapterOption();`);
  const exact = await run(app, `return { count: R.localBook.count, smart: R.localBook.smart, last: R.localBook.title(R.localBook.count - 1),
    shown: document.getElementById("localChapterTitle").textContent, key: R.currentContent.key };`);
  assert.deepEqual(exact, {
    count: 2 * LONG_CONTENTS_SIZE,
    smart: false,
    last: `第${LONG_CONTENTS_SIZE}章`,
    shown: "第1章",
    key: `local:${contents}:${LONG_CONTENTS_SIZE}`,
  });
  await state(app, "the long contents book, exact");
});

// ---------------------------------------------------------------------------
// Page bounds: too many elements are refused, a chapter beyond the depth bound
// says why it shows no text, both read ways; a cycle of pages leads on.

test(`a page of ${MANY_ELEMENTS} elements is refused, a too deep one says so, a page cycle leads on`, async (t) => {
  const dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  t.after(() => rmSync(dataHome, { recursive: true, force: true }));
  const app = await startReader(dataHome);
  t.after(() => app.close());
  await app.eval("main", resizeScript(900, 200));
  const shown = () => run(app, `return { key: R.currentContent.key, text: R.currentContent.text, title: document.getElementById("webTitle").textContent };`);

  for (const smart of [false, true]) {
    await run(app, `T.settings.smartExtraction = ${smart}; T.saveSettings();`);
    const deep = site.url("/bounds/deep.html");
    assert.equal((await withBoxes(app, `W.openWebPage(${JSON.stringify(deep)})`)).v, true);
    const tooDeep = await shown();
    assert.deepEqual([tooDeep.key, tooDeep.text], [`web:${deep}`, "网页结构嵌套过深，无法提取正文。"], `smart ${smart}`);

    const many = site.url("/bounds/many.html");
    assert.equal((await withBoxes(app, `W.openWebPage(${JSON.stringify(many)})`)).v, false);
    assert.deepEqual(await shown(), { key: `web:${many}`, text: "网页元素过多，无法提取正文。 右键可重新输入网址。", title: "网页加载失败" });
    // The catalog of that address is refused alike, in its own box.
    const catalog = await withBoxes(app, `W.loadCatalog(false).then((e) => e.length)`);
    assert.equal(catalog.v, 0);
    assert.deepEqual(catalog.boxes.map((b) => [b.title, b.text]), [["目录加载失败", "网页元素过多，无法提取正文。"]]);
    await state(app, `after the refused page, smart ${smart}`);
  }

  // Smart reading joins pages 1 and 2; "下一章" then opens chapter 101, not page 1 again.
  const first = site.url("/bounds/100.html");
  assert.equal((await withBoxes(app, `W.openWebPage(${JSON.stringify(first)})`)).v, true);
  const joined = await run(app, `return { text: R.currentContent.text, nextPage: R.currentContent.nextPageURL, next: R.currentContent.nextChapterURL };`);
  assert.ok(joined.text.includes(NORMAL_MARKER) && joined.text.includes("第二页：山那边的村子"), joined.text.slice(0, 80));
  assert.deepEqual([joined.nextPage, joined.next], ["", site.url("/bounds/101.html")]);
  assert.equal((await withBoxes(app, `W.showNextChapter()`)).boxes.length, 0);
  assert.equal((await shown()).key, `web:${site.url("/bounds/101.html")}`);
});
