import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import {
  makeToolId,
  isServedOffset,
  openToolWindow,
  promptText,
  storedRequest,
  itemsTextInTurns,
  toolDeps,
} from "../../ui/js/tool-window.js";
import { TOOL } from "../../ui/js/constants.js";
import { handedItems } from "../../ui/js/tool-page.js";

test("ids: tool-, milliseconds, dash, six base-36 characters", () => {
  const cases = [
    [1700000000123, 0.123456789, /^tool-1700000000123-[0-9a-z]{6}$/],
    [5, 0.5, /^tool-5-i00000$/],
    [42, 0, /^tool-42-000000$/],
  ];
  for (const [now, fraction, pattern] of cases) assert.match(makeToolId(now, () => fraction), pattern);
  const ids = new Set(Array.from({ length: 200 }, () => makeToolId(1)));
  assert.ok(ids.size > 190, "random part varies");
});

test("served offsets are whole numbers in [0, total)", () => {
  const cases = [
    [0, 10, true], [9, 10, true], [10, 10, false], [-1, 10, false],
    [1.5, 10, false], [NaN, 10, false], ["3", 10, false], [null, 10, false], [0, 0, false],
  ];
  for (const [offset, total, expected] of cases) assert.equal(isServedOffset(offset, total), expected, `${offset}/${total}`);
});

// A fake shell: events by name, windows that can be told to fail.
let fake;
beforeEach(() => {
  const store = new Map();
  fake = {
    store,
    listeners: new Map(),
    sent: [],
    created: [],
    messages: [],
    served: [],
    servedFor: [],
    turns: 0,
    serveError: null,
    createError: null,
    fire(event, payload) {
      for (const cb of [...(this.listeners.get(event) ?? [])]) cb({ event, payload });
    },
  };
  Object.assign(toolDeps, {
    storage: () => ({
      setItem: (k, v) => store.set(k, String(v)),
      getItem: (k) => store.get(k) ?? null,
      removeItem: (k) => store.delete(k),
    }),
    listen: async (event, cb) => {
      if (!fake.listeners.has(event)) fake.listeners.set(event, new Set());
      fake.listeners.get(event).add(cb);
      return () => fake.listeners.get(event).delete(cb);
    },
    emitTo: async (label, event, payload) => fake.sent.push({ label, event, payload }),
    serveText: async (text, forLabel) => {
      if (fake.serveError) throw new Error(fake.serveError);
      fake.served.push(text);
      fake.servedFor.push(forLabel);
      return `served-${fake.served.length}`;
    },
    createWindow: async (label, options) => {
      if (fake.createError) throw new Error(fake.createError);
      fake.created.push({ label, options });
    },
    message: async (text, options) => fake.messages.push({ text, ...options }),
    now: () => 1000,
    random: () => 0.5,
    nextTurn: async () => {
      fake.turns += 1;
    },
  });
});

const ID = "tool-1000-i00000";
const tick = () => new Promise((r) => setImmediate(r));
const listenerCount = () => [...fake.listeners.values()].reduce((n, s) => n + s.size, 0);

test("stores the request, opens a fixed-size window on the tool page, resolves with the result once", async () => {
  const request = { type: "input", title: "打开网页", prompt: "p", value: "v", inputType: "url" };
  const pending = openToolWindow(request);
  await tick();
  assert.deepEqual(JSON.parse(fake.store.get("readerTool:" + ID)), request);
  const [{ label, options }] = fake.created;
  assert.equal(label, ID);
  assert.equal(options.url, `tool.html?id=${ID}`);
  assert.equal(options.title, "打开网页");
  assert.deepEqual(
    [options.width, options.height, options.minWidth, options.minHeight, options.maxWidth, options.maxHeight],
    [520, 190, 520, 190, 520, 190],
  );
  assert.deepEqual(
    [options.center, options.decorations, options.resizable, options.alwaysOnTop, options.skipTaskbar, options.focus],
    [true, true, false, true, true, true],
  );

  fake.fire("reader-tool-result:" + ID, { value: "https://a.example/1", cancelled: false });
  fake.fire("reader-tool-result:" + ID, { value: "second", cancelled: false });
  fake.fire(`window:${ID}:destroyed`);
  assert.deepEqual(await pending, { value: "https://a.example/1", cancelled: false });
  assert.equal(fake.store.has("readerTool:" + ID), false);
  assert.equal(listenerCount(), 0, "stops listening");
});

test("a window destroyed without an answer ends cancelled and removes the request", async () => {
  const pending = openToolWindow({ type: "list", items: [] }, { width: 620, height: 520 });
  await tick();
  assert.equal(fake.created[0].options.title, "Sornel");
  assert.equal(fake.created[0].options.maxWidth, 620);
  fake.fire(`window:${ID}:destroyed`);
  fake.fire("reader-tool-result:" + ID, { value: 3, cancelled: false });
  assert.deepEqual(await pending, { value: null, cancelled: true });
  assert.equal(fake.store.size, 0);
});

test("a window that cannot be created shows the error box and ends cancelled", async () => {
  fake.createError = "无法创建窗口";
  const result = await openToolWindow({ type: "input" });
  assert.deepEqual(result, { value: null, cancelled: true });
  assert.deepEqual(fake.messages, [{ text: "无法创建窗口", title: "窗口打开失败", kind: "error" }]);
  assert.equal(fake.store.size, 0);
  assert.equal(listenerCount(), 0);
});

test("page requests: served offsets answered by the supplier, failures as error, others ignored", async () => {
  const all = Array.from({ length: 130 }, (_, i) => ({ title: `#${i}` }));
  const getPage = (offset) => {
    if (offset === 120) throw new Error("boom");
    return all.slice(offset, offset + 10);
  };
  const pending = openToolWindow({ type: "list", items: all.slice(0, 100), remotePages: true, totalCount: 130 }, undefined, getPage);
  await tick();
  for (const offset of [100, 120, 130, -1, 2.5, "x", undefined]) fake.fire("reader-tool-page-request:" + ID, { offset });
  await tick();
  assert.deepEqual(
    fake.sent.map(({ label, event, payload }) => [label, event, payload.offset, payload.items?.length, payload.error]),
    [
      [ID, "reader-tool-page-response:" + ID, 100, 10, undefined],
      [ID, "reader-tool-page-response:" + ID, 120, undefined, true],
    ],
  );
  fake.fire(`window:${ID}:destroyed`);
  await pending;
});

test("promptText: null when cancelled, the text as typed, empty text for a missing value", async () => {
  const cases = [
    [{ value: null, cancelled: true }, null],
    [{ value: "  spaced  ", cancelled: false }, "  spaced  "],
    [{ value: "", cancelled: false }, ""],
    [{ cancelled: false }, ""],
  ];
  for (const [payload, expected] of cases) {
    fake.created = [];
    const pending = promptText("设置背景色", "选择颜色", "#f4f1ea", "color");
    await tick();
    assert.deepEqual(JSON.parse(fake.store.get("readerTool:" + ID)), {
      type: "input", title: "设置背景色", prompt: "选择颜色", value: "#f4f1ea", inputType: "color",
    });
    fake.fire("reader-tool-result:" + ID, payload);
    assert.equal(await pending, expected);
  }
});

test("a long list keeps its items out of local storage and hands them over as a served text when the window asks", async () => {
  const items = Array.from({ length: 60000 }, (_, i) => ({ title: `${i + 1}. 第${i + 1}章 山风吹过石谷`, value: i }));
  const request = { type: "list", title: "目录", searchable: true, items };
  const pending = openToolWindow(request, { width: 760, height: 520 });
  await tick();
  const stored = fake.store.get("readerTool:" + ID);
  assert.ok(stored.length < 1000, `stored ${stored.length} characters`);
  assert.deepEqual(JSON.parse(stored), { ...request, items: [], handOff: true });
  assert.equal(fake.created.length, 1);
  assert.equal(fake.turns, Math.ceil(items.length / TOOL.itemsPerTurn), "made into text over turns of its own");
  assert.equal(fake.sent.length + fake.served.length, 0, "nothing is sent before the page asks");
  fake.fire("reader-tool-items-request:" + ID, {});
  await tick();
  assert.equal(fake.sent.length, 1);
  assert.deepEqual([fake.sent[0].label, fake.sent[0].event], [ID, "reader-tool-items:" + ID]);
  // The event carries only where to take the list; the page gets it whole.
  assert.deepEqual(fake.sent[0].payload, { address: "served-1" });
  assert.deepEqual(await handedItems(fake.sent[0].payload, async () => fake.served[0]), items);
  assert.deepEqual(fake.servedFor, [ID], "kept for the tool window alone");
  // The shell refusing the text: the page is told, and shows an empty list.
  fake.serveError = "too much";
  fake.fire("reader-tool-items-request:" + ID, {});
  await tick();
  assert.deepEqual(fake.sent[1].payload, { error: true });
  for (const [payload, take] of [
    [fake.sent[1].payload, async () => "[]"],
    [{ address: "gone" }, async () => { throw new Error("文本已不可用。"); }],
    [{ address: "x" }, async () => "{not json"],
    [{ address: "x" }, async () => '{"a":1}'],
  ]) {
    assert.deepEqual(await handedItems(payload, take), []);
  }
  fake.fire("reader-tool-result:" + ID, { value: 59999, cancelled: false });
  assert.deepEqual(await pending, { value: 59999, cancelled: false });
  assert.equal(listenerCount(), 0);

  // A short list still goes whole through storage.
  const small = openToolWindow({ type: "list", items: items.slice(0, 100) });
  await tick();
  assert.equal(JSON.parse(fake.store.get("readerTool:" + ID)).items.length, 100);
  assert.equal(fake.turns, Math.ceil(items.length / TOOL.itemsPerTurn), "a short list opens at once");
  fake.fire("reader-tool-result:" + ID, { value: null, cancelled: true });
  await small;
});

test("a list is handed over exactly when the whole request's text is over the storage limit", () => {
  const listOf = (length) => {
    const request = { type: "list", title: "目录", items: [{ title: "" }] };
    request.items[0].title = "x".repeat(length - JSON.stringify(request).length);
    return request;
  };
  const cases = [
    listOf(100),
    listOf(TOOL.storageLimit - 1),
    listOf(TOOL.storageLimit),
    listOf(TOOL.storageLimit + 1),
    { type: "list", items: Array.from({ length: 30000 }, (_, i) => ({ title: `第${i}章`, value: i })) },
    { type: "list", items: [], hint: "y".repeat(TOOL.storageLimit) },
    { type: "input", value: "z".repeat(TOOL.storageLimit * 2) },
  ];
  for (const request of cases) {
    const whole = JSON.stringify(request);
    const { stored, itemsText } = storedRequest(request);
    const handOff = Array.isArray(request.items) && whole.length > TOOL.storageLimit;
    assert.equal(itemsText !== null, handOff, `${whole.length} characters`);
    if (handOff) {
      assert.equal(itemsText, JSON.stringify(request.items));
      assert.deepEqual(JSON.parse(stored), { ...request, items: [], handOff: true });
    } else {
      assert.equal(stored, whole);
    }
  }
});

test("a list's text made over turns is its JSON text", async () => {
  const cases = [
    [],
    [{ title: "一", value: 0 }],
    Array.from({ length: TOOL.itemsPerTurn }, (_, i) => ({ title: `第${i}章`, value: i })),
    Array.from({ length: TOOL.itemsPerTurn * 2 + 1 }, (_, i) => (i % 3 === 0 ? { title: "\"引\"\n", active: true } : i % 3 === 1 ? null : `${i}`)),
  ];
  for (const items of cases) {
    let turns = 0;
    const text = await itemsTextInTurns(items, async () => {
      turns += 1;
    });
    assert.equal(text, JSON.stringify(items), `${items.length} items`);
    assert.equal(turns, Math.ceil(items.length / TOOL.itemsPerTurn));
  }
});

test("a request that storage refuses is reported, and no window opens", async () => {
  toolDeps.storage = () => ({
    setItem: () => {
      throw new Error("QuotaExceededError: The quota has been exceeded.");
    },
    getItem: () => null,
    removeItem: () => {},
  });
  const answer = await openToolWindow({ type: "input", title: "x" });
  assert.deepEqual(answer, { value: null, cancelled: true });
  assert.equal(fake.created.length, 0);
  assert.equal(fake.messages.length, 1);
  assert.equal(fake.messages[0].title, "窗口打开失败");
  assert.match(fake.messages[0].text, /^窗口内容过大，无法打开窗口。\nQuotaExceededError/);
  assert.equal(listenerCount(), 0);
});
