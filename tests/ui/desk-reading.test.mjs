import { test } from "node:test";
import assert from "node:assert/strict";
import { AutoPager, pageDelay, intervalSeconds, lineDelay } from "../../ui/js/desk/auto-paging.js";
import { addTo, bookOf, bookmarkItems, bookmarksOf } from "../../ui/js/desk/bookmarks.js";
import { parseJump, placeAtPercent, offsetAtPercent } from "../../ui/js/desk/jump-to.js";
import { isFirstStart } from "../../ui/js/desk/welcome.js";
import { opacityOf, steppedOpacity, parseOpacity } from "../../ui/js/desk/see-through.js";
import { clickSide, isClick } from "../../ui/js/desk/click-paging.js";
import { ruleFor, setRule, ruleKeySuffix } from "../../ui/js/desk/rule-store.js";
import { makeContent } from "../../ui/js/reading-state.js";

/** A clock whose timers run only when the test moves it on. */
function fakeClock() {
  let now = 0;
  let next = 1;
  const timers = new Map();
  return {
    setTimeout: (callback, ms) => (timers.set(next, { at: now + ms, callback }), next++),
    clearTimeout: (id) => timers.delete(id),
    pending: () => timers.size,
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].callback();
        for (let i = 0; i < 10; i++) await Promise.resolve();
      }
      now = end;
    },
  };
}

test("automatic paging: turns at the interval, waits while asked, restarts after a hand turn, stops at the end", async () => {
  const clock = fakeClock();
  const turns = [];
  let wait = false;
  let left = 4;
  const changes = [];
  const pager = new AutoPager({
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    delay: () => 1000,
    shouldWait: async () => wait,
    turn: async () => (turns.push(1), --left > 0 ? "moved" : "end"),
    changed: (running) => changes.push(running),
    waitPollMs: 100,
  });
  pager.start();
  await clock.advance(999);
  assert.equal(turns.length, 0, "nothing before the first interval");
  await clock.advance(1);
  assert.equal(turns.length, 1);

  // A menu opens half-way: no turn while it is open, a whole interval after it closes.
  await clock.advance(500);
  wait = true;
  await clock.advance(3000);
  assert.equal(turns.length, 1, "no turn while waiting");
  wait = false;
  await clock.advance(100);
  assert.equal(turns.length, 1, "the pause ended; the reader gets a whole interval");
  await clock.advance(999);
  assert.equal(turns.length, 1);
  await clock.advance(1);
  assert.equal(turns.length, 2);

  // A page turned by hand at 600 ms: the next turn is 1000 ms from then.
  await clock.advance(600);
  pager.restart();
  await clock.advance(999);
  assert.equal(turns.length, 2);
  await clock.advance(1);
  assert.equal(turns.length, 3);

  // The book's end stops it and leaves no timer behind.
  await clock.advance(1000);
  assert.equal(turns.length, 4);
  assert.equal(pager.running, false);
  assert.equal(clock.pending(), 0);
  assert.deepEqual(changes, [true, false]);

  // Stopped by hand: no turn after.
  left = 10;
  pager.toggle();
  await clock.advance(500);
  pager.toggle();
  await clock.advance(5000);
  assert.equal(turns.length, 4);
  pager.restart();
  assert.equal(clock.pending(), 0, "a hand turn does not start a stopped pager");
});

test("automatic paging: the wait grows with the characters shown; bad settings are the default", () => {
  const cases = [
    [5, 20, 5000],
    [5, 50, 5000],
    [5, 150, 15000],
    [0.2, 50, 200],
    ["3", 50, 5000],
    [0, 50, 5000],
    [-1, 50, 5000],
    [1e9, 50, 5000],
    [undefined, 100, 10000],
  ];
  for (const [seconds, shown, expected] of cases) assert.equal(pageDelay(seconds, shown), expected, `${seconds} s, ${shown}`);
  assert.equal(intervalSeconds(0.1), 0.1);
  // A line at a time: the page's pace spread over its lines, never faster than the floor.
  assert.deepEqual([lineDelay(5, 25), lineDelay(5, 50), lineDelay(0.1, 5)], [2500, 5000, 100]);
});

test("bookmarks: newest first, one per place, at most the limit per book", () => {
  const mark = (time, offset = time, key = "local:/b.txt:0") => ({ key, offset, excerpt: `e${time}`, title: "t", time });
  const list = [];
  for (let i = 1; i <= 7; i++) addTo(list, mark(i), 5);
  assert.deepEqual(list.map((m) => m.time), [7, 6, 5, 4, 3], "the oldest forgotten beyond the limit");
  addTo(list, mark(8, 5), 5);
  assert.deepEqual(list.map((m) => [m.time, m.offset]), [[8, 5], [7, 7], [6, 6], [4, 4], [3, 3]], "the same place replaced");
  addTo(list, mark(9, 5, "local:/b.txt:1"), 5);
  assert.equal(list.length, 5);
  assert.equal(list[0].key, "local:/b.txt:1", "another chapter's same offset is another place");

  const big = [];
  for (let i = 0; i < 520; i++) addTo(big, mark(i));
  assert.equal(big.length, 500);
  assert.equal(big.at(-1).time, 20);

  const items = bookmarkItems([mark(2)], () => "T");
  assert.deepEqual(items, [{ title: "1. e2 \u2014 t · T", value: 0 }]);

  // Stored by book: a record of the wrong shape is replaced, not trusted.
  for (const stored of [undefined, null, [], "x"]) {
    const record = { bookmarks: stored };
    bookmarksOf(record, "local:/b.txt").push(mark(1));
    assert.equal(record.bookmarks["local:/b.txt"].length, 1, JSON.stringify(stored));
  }
  const record = { localBook: { path: "/b.txt" }, webHistory: [{ bookKey: "https://n.example/book/", url: "https://n.example/book/3.html" }] };
  assert.equal(bookOf(makeContent("local", "local:/b.txt:2", "x"), record), "local:/b.txt");
  assert.equal(bookOf(makeContent("web", "web:https://n.example/book/3.html", "x"), record), "web:https://n.example/book/");
  assert.equal(bookOf(makeContent("web", "web:https://m.example/a/9.html", "x"), record), "web:https://m.example/a/");
  assert.equal(bookOf(makeContent("web", "", "welcome"), record), "");
});

test("jump: answers understood, and a share of a book lands in the chapter that holds that character", () => {
  const answers = [
    ["50%", { percent: 50 }],
    [" 12.5 % ", { percent: 12.5 }],
    ["１００％", { percent: 100 }],
    ["0%", { percent: 0 }],
    ["101%", null],
    ["12", { chapter: 12 }],
    ["第 7 章", { chapter: 7 }],
    ["第３章", { chapter: 3 }],
    ["0", null],
    ["-3", null],
    ["abc", null],
    ["", null],
  ];
  for (const [text, expected] of answers) assert.deepEqual(parseJump(text), expected, text);

  // Chapters of 10, 0, 30 and 60 characters: 100 in all.
  const sizes = [10, 0, 30, 60];
  const places = [
    [0, { chapter: 0, offset: 0 }],
    [9.99, { chapter: 0, offset: 9 }],
    [10, { chapter: 2, offset: 0 }],
    [50, { chapter: 3, offset: 10 }],
    [39.5, { chapter: 2, offset: 29 }],
    [100, { chapter: 3, offset: 59 }],
  ];
  for (const [percent, expected] of places) assert.deepEqual(placeAtPercent(sizes, percent), expected, `${percent}%`);
  // The middle character of an odd total: 7 characters, index 3.
  assert.deepEqual(placeAtPercent([3, 4], 50), { chapter: 1, offset: 0 });
  assert.deepEqual(placeAtPercent([], 50), { chapter: 0, offset: 0 });
  assert.deepEqual(placeAtPercent([0, 0], 50), { chapter: 0, offset: 0 });
  assert.deepEqual([offsetAtPercent(200, 50), offsetAtPercent(200, 100), offsetAtPercent(0, 50)], [100, 199, 0]);
});

test("first start: only a record with no reading at all", () => {
  const empty = { url: "https://example.com/", currentSource: null, localBook: null, localHistory: [], webHistory: [], navigation: { entries: [], index: -1 } };
  assert.equal(isFirstStart(empty), true);
  for (const change of [
    { currentSource: { kind: "web", url: "https://a.example/" } },
    { localBook: { path: "/b.txt", name: "b.txt", chapterIndex: 0 } },
    { localHistory: [{ path: "/b.txt" }] },
    { webHistory: [{ url: "https://a.example/" }] },
    { navigation: { entries: ["https://a.example/"], index: 0 } },
  ]) {
    assert.equal(isFirstStart({ ...empty, ...change }), false, JSON.stringify(change));
  }
});

test("see-through background: stored values, wheel steps on the 10 % grid, prompt answers", () => {
  assert.deepEqual([opacityOf(undefined), opacityOf("40"), opacityOf(-5), opacityOf(140), opacityOf(33.4)], [100, 100, 0, 100, 33]);
  const steps = [
    [100, 1, 90],
    [100, -1, 100],
    [90, -100, 100],
    [0, 1, 0],
    [10, 1, 0],
    [35, 1, 30],
    [35, -1, 40],
    [undefined, 3, 90],
    [50, 0, 50],
  ];
  for (const [from, delta, to] of steps) assert.equal(steppedOpacity(from, delta), to, `${from} ${delta}`);
  const answers = [["40", 40], [" 0 ", 0], ["100%", 100], ["７０", null], ["101", null], ["4.5", null], ["", null]];
  for (const [text, value] of answers) assert.equal(parseOpacity(text), value, text);
});

test("click paging: sides and what counts as a click", () => {
  assert.deepEqual([clickSide(0, 900), clickSide(299, 900), clickSide(300, 900), clickSide(899, 900)], ["back", "back", "forward", "forward"]);
  assert.equal(isClick({ x: 10, y: 10 }, { x: 14, y: 6 }), true);
  assert.equal(isClick({ x: 10, y: 10 }, { x: 15, y: 10 }), false);
});

test("chapter rules: per book, empty goes back, keys differ by rule", () => {
  const record = { chapterRules: "broken" };
  assert.equal(ruleFor(record, "/a.txt"), "");
  setRule(record, "/a.txt", "^第.+卷");
  setRule(record, "/b.txt", "^\\d+\\.");
  assert.deepEqual([ruleFor(record, "/a.txt"), ruleFor(record, "/b.txt")], ["^第.+卷", "^\\d+\\."]);
  setRule(record, "/a.txt", "");
  assert.deepEqual(Object.keys(record.chapterRules), ["/b.txt"]);
  assert.equal(ruleKeySuffix(""), "");
  assert.notEqual(ruleKeySuffix("^a"), ruleKeySuffix("^b"));
  assert.match(ruleKeySuffix("^a"), /^:rule-[0-9a-z]+$/);
});
