import { test } from "node:test";
import assert from "node:assert/strict";
import { settings } from "../../ui/js/settings.js";
import { groupDigits, durationText } from "../../ui/js/constants.js";
import { counterOf } from "../../ui/js/library/progress.js";
import { libraryDeps } from "../../ui/js/library/library-deps.js";
import { bookDetail, libraryRequestOf, actionItemsOf, sizeText, runBookAction } from "../../ui/js/library/library-window.js";
import { exportMessage, exportFileName } from "../../ui/js/library/export-book.js";
import { booksToCheck, newChaptersOf, checkUpdates, updateCheckDue } from "../../ui/js/library/updates.js";
import { withUpdateCounts, withCacheItem } from "../../ui/js/library/list-items.js";
import { parseCount } from "../../ui/js/library/options-window.js";
import { historyRequestOf, catalogRequestOf } from "../../ui/js/web-reading.js";

const BOOK = "https://n.example/book/1/";

test("the counter adds up running books only; digits are grouped", () => {
  const cases = [
    [[], { text: "", fraction: 0, running: false }],
    [[{ book: "a", state: "done", done: 5, total: 5 }], { text: "", fraction: 0, running: false }],
    [[{ book: "a", state: "paused", done: 1, total: 9 }], { text: "", fraction: 0, running: false }],
    [[{ book: "a", state: "running", done: 312, total: 1978 }], { text: "缓存 312/1,978", fraction: 312 / 1978, running: true }],
    [
      [
        { book: "a", state: "running", done: 10, total: 20 },
        { book: "b", state: "running", done: 0, total: 20 },
        { book: "c", state: "paused", done: 3, total: 4 },
      ],
      { text: "缓存 10/40", fraction: 0.25, running: true },
    ],
  ];
  for (const [entries, expected] of cases) assert.deepEqual(counterOf(entries), expected);
  assert.deepEqual([0, 999, 1000, 1234567].map(groupDigits), ["0", "999", "1,000", "1,234,567"]);
  assert.deepEqual([5, 59, 61, 3600, 7260].map(durationText), ["5 秒", "59 秒", "1 分", "1 小时 0 分", "2 小时 1 分"]);
});

test("library rows: counts, failures, size, update time and progress", () => {
  const updatedAt = new Date(2026, 11, 16, 20, 7).getTime();
  const book = { book: BOOK, title: "风起书", catalogUrl: BOOK, smart: false, stored: 312, total: 1978, failed: 2, bytes: 1536 * 1024, updatedAt };
  assert.equal(bookDetail(book, null), "已存 312/1,978 章 · 失败 2 · 1.5 MB · 更新于 2026-12-16 20:07");
  const running = { book: BOOK, state: "running", done: 40, total: 1666, failed: 1, speed: 120.4, etaSeconds: 813 };
  assert.equal(
    bookDetail({ ...book, failed: 0, updatedAt: 0 }, running),
    "已存 312/1,978 章 · 1.5 MB · 未更新 · 缓存中 40/1,666 · 失败 1 · 120 章/分 · 剩余 14 分",
  );
  const request = libraryRequestOf([book, { ...book, book: "x", title: "" }], [running]);
  assert.equal(request.items.length, 2);
  assert.ok(request.items[0].title.startsWith("1. 风起书 — 已存 312/1,978 章"));
  assert.ok(request.items[0].title.includes("缓存中 40/1,666"));
  assert.ok(request.items[1].title.startsWith("2. x — "), "an untitled book shows its key");
  assert.deepEqual([1023, 2048, 5 * 1024 ** 3].map(sizeText), ["1023 B", "2.0 KB", "5.00 GB"]);
  assert.equal(libraryRequestOf([], []).hint, "离线书库还是空的：读过的网页章节会自动保存在这里。");
});

test("a book's actions follow its queue's state", () => {
  const book = { book: BOOK, title: "书", stored: 3, total: 10, failed: 0 };
  const values = (progress, over = {}) => actionItemsOf({ ...book, ...over }, progress).map((item) => item.value);
  const tail = ["check", "txt", "epub", "remove"];
  assert.deepEqual(values(null), ["open", "cache", ...tail]);
  assert.deepEqual(values(null, { stored: 10 }), ["open", ...tail], "a whole book is not offered for caching");
  assert.deepEqual(values({ state: "running", failed: 0 }), ["open", "pause", "cancel", ...tail]);
  assert.deepEqual(values({ state: "paused", failed: 2 }), ["open", "resume", "cancel", "retry", ...tail]);
  assert.deepEqual(values({ state: "done", failed: 0 }, { failed: 1 }), ["open", "cache", "retry", ...tail]);
});

test("export: the dialog offers the book's title; missing chapters close the message; a cancel writes nothing", async () => {
  assert.equal(exportFileName('风起/书:"上"', "epub"), "风起_书__上_.epub");
  assert.equal(exportFileName("", "txt"), "离线书库.txt");
  assert.equal(exportMessage({ chapters: 30, missing: [] }, "/t/a.txt"), "已导出 30 章到 /t/a.txt。");
  assert.equal(
    exportMessage({ chapters: 28, missing: ["第3章 风起四", "第9章 风起十"] }, "/t/a.txt"),
    "已导出 28 章到 /t/a.txt。\n\n以下 2 章尚未保存，未能导出：\n第3章 风起四\n第9章 风起十",
  );
  // A book of tens of thousands of missing chapters: a message of a few lines
  // that still says how many, whether the core lists them all or a part.
  const titles = Array.from({ length: 60000 }, (_, i) => `第${i + 1}章 风起`);
  for (const result of [
    { chapters: 0, missing: titles },
    { chapters: 0, missing: titles.slice(0, 100), missingCount: 60000 },
  ]) {
    const text = exportMessage(result, "/t/a.txt");
    const lines = text.split("\n");
    assert.ok(lines.length <= 30, `${lines.length} lines`);
    assert.match(text, /以下 60,000 章尚未保存/);
    assert.equal(lines[3], "第1章 风起");
    assert.equal(lines.at(-1), "……另有 59,980 章");
  }
  const calls = [];
  const boxes = [];
  let answer = "/tmp/风起书.txt";
  Object.assign(libraryDeps, {
    saveFileDialog: async (options) => (calls.push(["dialog", options]), answer),
    invoke: async (command, args) => (calls.push([command, args]), { chapters: 2, missing: ["第3章"] }),
    message: async (text, options) => boxes.push([options.title, text]),
  });
  const book = { book: BOOK, title: "风起书", catalogUrl: BOOK, stored: 2, total: 3, failed: 0 };
  assert.equal(await runBookAction(book, "txt"), false);
  assert.deepEqual(calls, [
    ["dialog", { title: "导出为 TXT", defaultName: "风起书.txt", filters: [{ name: "文本文件", extensions: ["txt"] }] }],
    ["library_export", { book: BOOK, format: "txt", path: "/tmp/风起书.txt" }],
  ]);
  assert.deepEqual(boxes, [["导出", "已导出 2 章到 /tmp/风起书.txt。\n\n以下 1 章尚未保存，未能导出：\n第3章"]]);
  calls.length = 0;
  answer = null;
  await runBookAction(book, "epub");
  assert.deepEqual(calls.map(([what]) => what), ["dialog"]);
  // A failing export says so under its own title.
  answer = "/nowhere/x.epub";
  libraryDeps.invoke = async () => {
    throw new Error("离线书库无法写入：No such file or directory (os error 2)");
  };
  boxes.length = 0;
  await runBookAction(book, "epub");
  assert.deepEqual(boxes, [["导出失败", "离线书库无法写入：No such file or directory (os error 2)"]]);
});

test("delete asks first and deletes only on the explicit answer", async () => {
  const book = { book: BOOK, title: "风起书", stored: 1, total: 1, failed: 0 };
  for (const [answer, deleted] of [
    [{ value: true, cancelled: false }, true],
    [{ value: false, cancelled: false }, false],
    [{ value: null, cancelled: true }, false],
  ]) {
    const calls = [];
    libraryDeps.openToolWindow = async (request) => (calls.push(["window", request.title]), answer);
    libraryDeps.invoke = async (command, args) => calls.push([command, args]);
    await runBookAction(book, "remove");
    assert.deepEqual(calls, [["window", "删除《风起书》？"], ...(deleted ? [["library_delete_book", { book: BOOK }]] : [])]);
  }
});

test("update checks: counts recorded per book and shown after its name while the reader is still there", async () => {
  settings.library = undefined;
  settings.webHistory = [
    { bookKey: BOOK, bookTitle: "风起书", url: `${BOOK}30.html`, chapterTitle: "第30章", lastOpenedAt: 3 },
    { bookKey: "https://o.example/", bookTitle: "", url: "https://o.example/b/9.html", chapterTitle: "", lastOpenedAt: 2 },
    { bookKey: "https://z.example/", bookTitle: "旧书", url: "https://z.example/1.html", chapterTitle: "一", lastOpenedAt: 1 },
  ];
  assert.deepEqual(booksToCheck(settings.webHistory, false).map((b) => [b.book, b.pageUrl]), [
    [BOOK, `${BOOK}30.html`],
    ["https://o.example/", "https://o.example/b/9.html"],
    ["https://z.example/", "https://z.example/1.html"],
  ]);
  let now = 1_000_000_000;
  libraryDeps.now = () => now;
  const asked = [];
  libraryDeps.invoke = async (command, args) => {
    asked.push([command, args]);
    return [
      { book: BOOK, newChapters: 12, error: "" },
      { book: "https://o.example/", newChapters: 1, error: "" },
      { book: "https://z.example/", newChapters: null, error: "网页连接失败：x" },
    ];
  };
  assert.equal(updateCheckDue(now), true);
  await checkUpdates({ silent: true });
  assert.equal(asked[0][0], "library_check_updates");
  assert.equal(updateCheckDue(now + 5 * 3600 * 1000), false, "not again within 6 hours");
  assert.equal(updateCheckDue(now + 6 * 3600 * 1000), true);
  assert.deepEqual(settings.webHistory.map((entry) => newChaptersOf(entry)), [12, 1, 0]);

  const request = withUpdateCounts(historyRequestOf("web", settings.webHistory), "web", settings.webHistory);
  assert.deepEqual(request.items.map((item) => item.title), [
    "1. 风起书（新 12 章） — 上次读到：第30章",
    "2. o.example/b（新 1 章） — 上次读到：网页正文",
    "3. 旧书 — 上次读到：一",
  ]);
  assert.deepEqual(request.items.map((item) => item.value), [0, 1, 2]);
  assert.deepEqual(request.buttons, [{ label: "检查更新", value: "library:check-updates" }]);
  // The reader read on: the old count no longer applies.
  settings.webHistory[0].url = `${BOOK}31.html`;
  assert.equal(newChaptersOf(settings.webHistory[0]), 0);

  settings.library = { ...settings.library, updateHours: 0 };
  assert.equal(updateCheckDue(now * 2), false, "0 hours: no start-up check");
  settings.library = { enabled: false };
  const plain = historyRequestOf("web", settings.webHistory);
  assert.deepEqual(withUpdateCounts(plain, "web", settings.webHistory), plain, "off: the request as today");
  const catalog = catalogRequestOf([{ title: "第1章", url: `${BOOK}1.html` }], 0);
  assert.deepEqual(withCacheItem(catalog, false), catalog);
  settings.library = undefined;
  assert.deepEqual(withCacheItem(catalog, false), { ...catalog, buttons: [{ label: "缓存全本…", value: "library:cache-book" }] });
  assert.deepEqual(withCacheItem(catalog, true), catalog, "a local book's catalog has no such row");
});

test("typed option values: whole numbers within limits only", () => {
  const cases = [["300", 60000, 300], [" 0 ", 10, 0], ["-1", 10, null], ["1.5", 10, null], ["", 10, null], ["11", 10, null], [null, 10, null]];
  for (const [text, limit, expected] of cases) assert.equal(parseCount(text, limit), expected, String(text));
});

test("the counter polls once a second only while a book runs; a pause message is told once", async () => {
  const { watchProgress } = await import("../../ui/js/library/progress.js");
  const answers = [
    [{ book: "a", state: "running", done: 1, total: 4, message: "" }],
    [
      { book: "a", state: "paused", done: 2, total: 4, message: "磁盘已满，缓存已暂停。" },
      { book: "b", state: "running", done: 0, total: 9, message: "磁盘已满，缓存已暂停。" },
    ],
    [{ book: "b", state: "done", done: 9, total: 9, message: "" }],
  ];
  const timers = [];
  const boxes = [];
  Object.assign(libraryDeps, {
    invoke: async (command) => (assert.equal(command, "library_progress"), answers.shift()),
    setTimeout: (callback, ms) => timers.push([callback, ms]),
    message: async (text) => boxes.push(text),
    document: () => undefined,
  });
  await watchProgress();
  assert.deepEqual(timers.map(([, ms]) => ms), [1000]);
  await watchProgress();
  assert.equal(timers.length, 1, "a watch under way is not doubled");
  while (timers.length > 0) {
    const [callback] = timers.shift();
    callback();
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  assert.equal(answers.length, 0, "asked until nothing runs, then no more");
  assert.deepEqual(boxes, ["磁盘已满，缓存已暂停。"]);
});
