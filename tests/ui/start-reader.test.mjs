import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import {
  boundsToRestore,
  boundsToStore,
  restoreLastText,
  saveWindowBounds,
  startDeps,
} from "../../ui/js/start-reader.js";

test("restored geometry: finite sizes raised to the minimum, positions only when real", () => {
  const cases = [
    [{ x: null, y: null, width: 900, height: 40 }, { width: 900, height: 40 }, null],
    [{ x: 10, y: -20, width: 100, height: 3 }, { width: 160, height: 9 }, { x: 10, y: -20 }],
    [{ x: -30000, y: 5, width: 900, height: "40" }, null, null],
    [{ x: 5, y: -29999, width: Infinity, height: 40 }, null, { x: 5, y: -29999 }],
    [{ x: "5", y: 5, width: 300, height: 60 }, { width: 300, height: 60 }, null],
    [undefined, null, null],
  ];
  for (const [bounds, size, position] of cases) {
    assert.deepEqual(boundsToRestore(bounds), { size, position }, JSON.stringify(bounds));
  }
});

test("stored geometry: physical to logical, rounded, refused off-screen or too small", () => {
  const cases = [
    [2, { x: 200, y: 100 }, { width: 1800, height: 80 }, { x: 100, y: 50, width: 900, height: 40 }],
    [1.5, { x: 0, y: 0 }, { width: 1350, height: 60 }, { x: 0, y: 0, width: 900, height: 40 }],
    [1.25, { x: 101, y: -3 }, { width: 401, height: 51 }, { x: 81, y: -2, width: 321, height: 41 }],
    [1, { x: -32000, y: -32000 }, { width: 900, height: 40 }, null],
    [1, { x: 0, y: -30000 }, { width: 900, height: 40 }, null],
    [1, { x: 0, y: 0 }, { width: 159, height: 40 }, null],
    [2, { x: 0, y: 0 }, { width: 320, height: 17 }, { x: 0, y: 0, width: 160, height: 9 }],
    [2, { x: 0, y: 0 }, { width: 320, height: 16 }, null],
    // A desktop that tells no place: never 0,0.
    [1, { x: null, y: null }, { width: 700, height: 40 }, { x: null, y: null, width: 700, height: 40 }],
    [2, { x: null, y: null }, { width: 1400, height: 80 }, { x: null, y: null, width: 700, height: 40 }],
    [1, { x: null, y: null }, { width: 100, height: 40 }, null],
    [1, { x: NaN, y: 0 }, { width: 900, height: 40 }, null],
  ];
  for (const [scale, position, size, expected] of cases) {
    assert.deepEqual(boundsToStore(scale, position, size), expected, `${scale} ${JSON.stringify(size)}`);
  }
});

let calls;
let record;
let present;
beforeEach(() => {
  calls = [];
  present = [];
  record = { url: "", currentSource: null, localBook: null, navigation: { entries: [], index: -1 } };
  Object.assign(startDeps, {
    settings: () => record,
    render: () => calls.push(["render"]),
    saveSettings: () => calls.push(["save", JSON.parse(JSON.stringify(record.windowBounds ?? null))]),
    openWebPage: async (url, addHistory) => (calls.push(["web", url, addHistory]), true),
    openLocalBook: async (path, silent) => (calls.push(["local", path, silent]), false),
    existingFiles: async (paths) => (calls.push(["exists", paths]), present),
    showWelcome: () => calls.push(["welcome"]),
  });
});

test("reopening: the first rule that applies wins", async () => {
  const cases = [
    {
      name: "web source reopens without a navigation entry",
      record: { url: "https://a.example/1", currentSource: { kind: "web", url: "https://a.example/1" }, localBook: { path: "/b.txt" } },
      expect: [["web", "https://a.example/1", false]],
      result: true,
    },
    {
      name: "local book whose file exists, silently",
      record: { url: "https://a.example/1", currentSource: { kind: "local", path: "/b.txt" }, localBook: { path: "/b.txt" } },
      present: ["/b.txt"],
      expect: [["exists", ["/b.txt"]], ["local", "/b.txt", true]],
      result: false,
    },
    {
      name: "local book gone: the last address, a first entry when the list is empty",
      record: { url: "https://a.example/1", currentSource: { kind: "local", path: "/b.txt" }, localBook: { path: "/b.txt" } },
      expect: [["exists", ["/b.txt"]], ["web", "https://a.example/1", true]],
      result: true,
    },
    {
      name: "last address with navigation entries adds none",
      record: { url: "https://a.example/2", navigation: { entries: ["x"], index: 0 } },
      expect: [["web", "https://a.example/2", false]],
      result: true,
    },
    {
      name: "web source without an address falls through",
      record: { url: "", currentSource: { kind: "web", url: "" } },
      expect: [["render"]],
      result: false,
    },
    { name: "nothing at all", record: { url: "" }, expect: [["render"]], result: false },
    {
      name: "a first start: the welcome instead of the placeholder address",
      record: { url: "https://example.com/", localHistory: [], webHistory: [] },
      expect: [["welcome"]],
      result: false,
    },
    {
      name: "anything read before: the last address as ever",
      record: { url: "https://a.example/3", webHistory: [{ bookKey: "https://a.example/", url: "https://a.example/3" }] },
      expect: [["web", "https://a.example/3", true]],
      result: true,
    },
  ];
  for (const c of cases) {
    calls = [];
    record = { navigation: { entries: [], index: -1 }, ...c.record };
    present = c.present ?? [];
    assert.equal(await restoreLastText(), c.result, c.name);
    assert.deepEqual(calls, c.expect, c.name);
  }
});

test("bounds: a burst stores once; minimised or hidden windows store nothing", async () => {
  const timers = new Map();
  let next = 1;
  startDeps.setTimeout = (cb) => (timers.set(next, cb), next++);
  startDeps.clearTimeout = (id) => timers.delete(id);
  const state = { minimized: false, visible: true, scale: 2, x: 300, y: 100, width: 1800, height: 80 };
  startDeps.window = () => ({
    isMinimized: async () => state.minimized,
    isVisible: async () => state.visible,
    scaleFactor: async () => state.scale,
    outerPosition: async () => ({ x: state.x, y: state.y }),
    outerSize: async () => ({ width: state.width, height: state.height }),
  });
  const fire = async () => {
    for (const [id, cb] of [...timers]) {
      timers.delete(id);
      cb();
    }
    for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
  };

  for (let i = 0; i < 10; i++) saveWindowBounds();
  assert.equal(timers.size, 1);
  await fire();
  assert.deepEqual(calls, [["save", { x: 150, y: 50, width: 900, height: 40 }], ["render"]]);

  for (const change of [{ minimized: true }, { minimized: false, visible: false }, { visible: true, x: -64000 }]) {
    Object.assign(state, change);
    calls = [];
    saveWindowBounds();
    await fire();
    assert.deepEqual(calls, [], JSON.stringify(change));
  }

  // Where the desktop tells no place, the size is stored and the place stays as it was, or unset.
  Object.assign(state, { x: null, y: null, width: 1400, height: 60 });
  record.windowBounds = { x: 150, y: 50, width: 900, height: 40 };
  calls = [];
  saveWindowBounds();
  await fire();
  assert.deepEqual(calls, [["save", { x: 150, y: 50, width: 700, height: 30 }], ["render"]]);
  record.windowBounds = { x: null, y: null, width: 900, height: 40 };
  calls = [];
  saveWindowBounds();
  await fire();
  assert.deepEqual(calls, [["save", { x: null, y: null, width: 700, height: 30 }], ["render"]]);
});
