// Storage that refuses the record never stops the reader: the oldest things
// are forgotten until it fits, and when nothing fits, reading goes on from
// memory and the user is told once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { forgetOldest } from "../../ui/js/storage-room.js";
import { localBookOfKey, localBookPrefix, localKey } from "../../ui/js/position-key.js";

/** A storage holding at most `quota` characters over all its values, as browsers count it. */
function quotaStorage(quota) {
  const data = new Map();
  return {
    data,
    getItem: (key) => (data.has(key) ? data.get(key) : null),
    setItem(key, value) {
      const text = String(value);
      let used = text.length + key.length;
      for (const [k, v] of data) if (k !== key) used += k.length + v.length;
      if (used > quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      data.set(key, text);
    },
  };
}

/** A fresh settings module (its notice is told once per page). */
async function freshSettings() {
  return import(`../../ui/js/settings.js?instance=${Math.random()}`);
}

/**
 * A reader that has read three local and three web books, oldest first,
 * each with many stored positions, and now reads the newest local book.
 */
function fillRecord(settings) {
  for (let book = 0; book < 3; book++) {
    const path = `/books/${book}.txt`;
    settings.localHistory.push({ path, name: `${book}.txt`, chapterIndex: 0, chapterTitle: "第一章", chapterCount: 200, lastOpenedAt: 1000 + book * 10 });
    for (let chapter = 0; chapter < 200; chapter++) settings.positions[`local:${path}:${chapter}`] = chapter;
    const bookKey = `https://site${book}.example/book/`;
    settings.webHistory.push({ bookKey, bookTitle: `书${book}`, url: `${bookKey}199.html`, chapterTitle: "第一章", lastOpenedAt: 1005 + book * 10 });
    for (let chapter = 0; chapter < 200; chapter++) settings.positions[`web:${bookKey}${chapter}.html`] = chapter;
  }
  settings.localHistory.reverse();
  settings.webHistory.reverse();
  settings.localBook = { path: "/books/2.txt", name: "2.txt", chapterIndex: 7 };
  settings.currentSource = { kind: "local", path: "/books/2.txt" };
}

const sizeOf = (record) => JSON.stringify(record).length + "sornelSettings".length;
const booksWithPositions = (settings) =>
  [...new Set(Object.keys(settings.positions).map((key) => key.replace(/:\d+$|\d+\.html$/, "")))].sort();

test("a refused save forgets the oldest books' positions first, then the oldest history entries", async () => {
  const probe = await freshSettings();
  probe.loadSettings(quotaStorage(1e9));
  fillRecord(probe.settings);
  const full = sizeOf(probe.settings);
  const withoutPositions = sizeOf({ ...probe.settings, positions: Object.fromEntries(Object.entries(probe.settings.positions).filter(([k]) => k.startsWith("local:/books/2.txt:"))) });

  const cases = [
    { name: "room for everything", quota: full, books: 6, local: 3, web: 3 },
    { name: "room once the oldest positions are gone", quota: full - 3000, books: 5, local: 3, web: 3, oldestGone: true },
    { name: "room only without other positions", quota: withoutPositions, books: 1, local: 3, web: 3 },
    { name: "room only without most history", quota: withoutPositions - 300, books: 1, local: 1, webAtMost: 2 },
  ];
  for (const c of cases) {
    const module = await freshSettings();
    const storage = quotaStorage(c.quota);
    module.loadSettings(storage);
    fillRecord(module.settings);
    const histories = { local: module.settings.localHistory, web: module.settings.webHistory };
    let told = 0;
    module.setSaveRefusedNotice(() => told++);
    assert.equal(module.saveSettings(), true, c.name);
    assert.equal(told, 0, c.name);
    const stored = JSON.parse(storage.getItem("sornelSettings"));
    // What is stored is what the reader now holds.
    assert.deepEqual(stored, JSON.parse(JSON.stringify(module.settings)), c.name);
    const books = booksWithPositions(module.settings);
    if (typeof c.books === "number") assert.equal(books.length, c.books, `${c.name}: ${books}`);
    // The book being read keeps every position.
    for (let chapter = 0; chapter < 200; chapter++) assert.equal(module.settings.positions[`local:/books/2.txt:${chapter}`], chapter, c.name);
    if (c.oldestGone) assert.ok(!books.includes("local:/books/0.txt"), `${c.name}: ${books}`);
    assert.ok(books.includes("local:/books/2.txt"), c.name);
    assert.equal(module.settings.localHistory.length, c.local, c.name);
    if (c.web !== undefined) assert.equal(module.settings.webHistory.length, c.web, c.name);
    if (c.webAtMost !== undefined) assert.ok(module.settings.webHistory.length <= c.webAtMost, c.name);
    // The current book's entry survives, and the lists are the same objects.
    assert.equal(module.settings.localHistory[0].path, "/books/2.txt", c.name);
    assert.equal(module.settings.localHistory, histories.local, c.name);
    assert.equal(module.settings.webHistory, histories.web, c.name);
    // Newest first still.
    const times = module.settings.webHistory.map((e) => e.lastOpenedAt);
    assert.deepEqual(times, [...times].sort((a, b) => b - a), c.name);
  }
});

test("when nothing fits, the record stays whole in memory, saving never throws and the user is told once", async () => {
  const errors = [
    new DOMException("The quota has been exceeded.", "QuotaExceededError"),
    new DOMException("The operation is insecure.", "SecurityError"),
    new TypeError("storage is gone"),
  ];
  for (const error of errors) {
    const module = await freshSettings();
    let writes = 0;
    const storage = { getItem: () => null, setItem: () => { writes++; throw error; } };
    module.loadSettings(storage);
    fillRecord(module.settings);
    const before = JSON.stringify(module.settings);
    const told = [];
    module.setSaveRefusedNotice((text) => told.push(text));
    assert.equal(module.saveSettings(), false, error.name);
    module.settings.positions["local:/books/2.txt:7"] = 99;
    assert.equal(module.saveSettings(), false, error.name);
    assert.deepEqual(told, ["阅读记录无法保存：存储空间不足。"], error.name);
    const after = JSON.parse(JSON.stringify(module.settings));
    after.positions["local:/books/2.txt:7"] = 7;
    assert.deepEqual(after, JSON.parse(before), `${error.name}: nothing forgotten in memory`);
    // Tries grow with the logarithm of the record, not with its size.
    assert.ok(writes < 2 * 40, `${error.name}: ${writes} writes`);
  }
  // A notice that itself fails does not make saving throw.
  const module = await freshSettings();
  module.loadSettings({ getItem: () => null, setItem: () => { throw new Error("full"); } });
  module.setSaveRefusedNotice(() => { throw new Error("no window"); });
  assert.equal(module.saveSettings(), false);
});

test("a save that succeeds after a refusal stores again as usual", async () => {
  const module = await freshSettings();
  let refuse = true;
  const data = new Map();
  module.loadSettings({ getItem: (k) => data.get(k) ?? null, setItem: (k, v) => { if (refuse) throw new Error("full"); data.set(k, v); } });
  fillRecord(module.settings);
  const told = [];
  module.setSaveRefusedNotice((text) => told.push(text));
  assert.equal(module.saveSettings(), false);
  refuse = false;
  module.settings.zoom = 120;
  assert.equal(module.saveSettings(), true);
  assert.equal(JSON.parse(data.get("sornelSettings")).zoom, 120);
  assert.equal(told.length, 1);
});

test("bookmarks: other books' are forgotten after their positions and before any history entry, oldest first", async () => {
  const mark = (time) => ({ key: "k", offset: time, excerpt: "一二三四五六七八九十".repeat(3), title: "第一章", time });
  const fill = (settings) => {
    fillRecord(settings);
    for (const key of Object.keys(settings.positions)) if (!key.startsWith("local:/books/2.txt:")) delete settings.positions[key];
    settings.bookmarks = {};
    for (const [book, time] of [["local:/books/0.txt", 300], ["local:/books/1.txt", 100], ["local:/books/2.txt", 1], ["web:https://site0.example/book/", 200]]) {
      settings.bookmarks[book] = Array.from({ length: 50 }, (_, i) => mark(time - i / 100));
    }
  };
  const probe = await freshSettings();
  probe.loadSettings(quotaStorage(1e9));
  fill(probe.settings);
  const full = sizeOf(probe.settings);
  const module = await freshSettings();
  const storage = quotaStorage(full - 1000);
  module.loadSettings(storage);
  fill(module.settings);
  const marks = module.settings.bookmarks;
  assert.equal(module.saveSettings(), true);
  assert.equal(module.settings.bookmarks, marks, "the same object, trimmed");
  assert.deepEqual(Object.keys(marks).sort(), ["local:/books/0.txt", "local:/books/2.txt", "web:https://site0.example/book/"]);
  assert.deepEqual(JSON.parse(storage.getItem("sornelSettings")).bookmarks, JSON.parse(JSON.stringify(marks)));
  assert.equal(module.settings.localHistory.length, 3, "no history entry forgotten");
  // With nothing else to forget, the book being read keeps its bookmarks to the end.
  const record = { positions: {}, localHistory: [], webHistory: [], localBook: { path: "/b.txt" }, bookmarks: { "local:/b.txt": [mark(1)], "local:/c.txt": [mark(2)] } };
  assert.equal(forgetOldest(record), true);
  assert.equal(forgetOldest(record), false);
  assert.deepEqual(Object.keys(record.bookmarks), ["local:/b.txt"]);
});

test("forgetting stops when only the text being read is left", () => {
  const cases = [
    ["an empty record", { positions: {}, localHistory: [], webHistory: [] }, 0],
    ["a web page being read", {
      positions: { "web:https://a.example/1.html": 5, "web:https://b.example/2.html": 1 },
      localHistory: [{ path: "/x.txt", lastOpenedAt: 1 }],
      webHistory: [{ bookKey: "https://a.example/", url: "https://a.example/1.html", lastOpenedAt: 9 }],
      currentSource: { kind: "web", url: "https://a.example/1.html" },
      localBook: null,
    }, 2],
    ["history entries of every kind", {
      positions: [],
      localHistory: [null, 5, { path: "/y.txt" }],
      webHistory: "x",
      localBook: { path: "/y.txt" },
    }, 2],
  ];
  for (const [name, record, rounds] of cases) {
    let count = 0;
    while (forgetOldest(record)) {
      count++;
      assert.ok(count < 50, name);
    }
    assert.equal(count, rounds, name);
  }
  // What is left of the web case is exactly the page being read.
  const [, web] = cases[1];
  assert.deepEqual(Object.keys(web.positions), ["web:https://a.example/1.html"]);
  assert.deepEqual(web.localHistory, []);
  assert.equal(web.webHistory.length, 1);
});

test("a book's smart-view and own-rule positions belong to it: the book read longest ago goes first", () => {
  const record = {
    positions: {
      "local:/new:book.txt:3:smart": 10,
      "local:/new:book.txt:4:rule-1x2y": 11,
      "local:/new:book.txt:12:smart:rule-1x2y": 12,
      "local:/old.txt:2": 5,
      "local:/old.txt:2:smart": 6,
    },
    localHistory: [{ path: "/new:book.txt", lastOpenedAt: 900 }, { path: "/old.txt", lastOpenedAt: 100 }],
    webHistory: [],
    localBook: { path: "/reading.txt" },
  };
  assert.equal(forgetOldest(record), true);
  assert.deepEqual(Object.keys(record.positions), [
    "local:/new:book.txt:3:smart",
    "local:/new:book.txt:4:rule-1x2y",
    "local:/new:book.txt:12:smart:rule-1x2y",
  ]);
});

test("position keys name their book whatever the path holds", () => {
  const cases = [
    ["/a.txt", 0, {}],
    ["/a:b/第1章.txt", 12, { smart: true }],
    ["C:/x/12", 7, { rule: "^第.+章" }],
    ["/y:3:smart", 3, { smart: true, rule: "卷" }],
  ];
  for (const [path, index, book] of cases) {
    assert.equal(localBookOfKey(localKey(path, index, book)), localBookPrefix(path), `${path} ${JSON.stringify(book)}`);
  }
});
