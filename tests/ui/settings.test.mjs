import { test } from "node:test";
import assert from "node:assert/strict";
import {
  parseSettings,
  defaultSettings,
  loadSettings,
  saveSettings,
  settings,
  clampZoom,
  fontSizeFor,
  appearanceOf,
} from "../../ui/js/settings.js";

/** A storage with the Web Storage methods the settings use. */
function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    writes: 0,
    getItem(key) {
      return data.has(key) ? data.get(key) : null;
    },
    setItem(key, value) {
      this.writes += 1;
      data.set(key, String(value));
    },
  };
}

test("unusable stored text gives a fresh copy of the defaults", () => {
  for (const text of [null, "{}", "not json", "[1,2]", "42", '"text"', "null", "true"]) {
    const { settings: record, boundsReset } = parseSettings(text);
    assert.deepEqual(record, defaultSettings(), `stored ${text}`);
    assert.equal(boundsReset, false);
  }
  const a = parseSettings(null).settings;
  const b = parseSettings(null).settings;
  a.positions.x = 1;
  a.navigation.entries.push("https://a/");
  assert.deepEqual(b.positions, {}, "defaults are never shared between records");
  assert.deepEqual(defaultSettings().navigation, { entries: [], index: -1 });
});

test("an older record keeps its fields and gets defaults for the rest, also inside sub-records", () => {
  const stored = {
    url: "https://book.example/1.html",
    zoom: 130,
    positions: { "web:https://book.example/1.html": 42 },
    navigation: { entries: ["https://book.example/1.html"] },
    windowBounds: { x: 10, y: 20, width: 500 },
    extra: "kept as stored",
  };
  const { settings: record } = parseSettings(JSON.stringify(stored));
  assert.equal(record.url, stored.url);
  assert.equal(record.zoom, 130);
  assert.equal(record.background, "#f4f1ea");
  assert.equal(record.textColor, "#273338");
  assert.deepEqual(record.positions, stored.positions);
  assert.deepEqual(record.navigation, { entries: ["https://book.example/1.html"], index: -1 });
  assert.deepEqual(record.windowBounds, { x: 10, y: 20, width: 500, height: 40 });
  assert.equal(record.extra, "kept as stored");
  assert.equal(record.alwaysOnTop, false);
  assert.equal(record.localBook, null);
});

test("sub-records that are missing, null or not records leave the defaults", () => {
  for (const value of [null, 5, "x", [1, 2]]) {
    const { settings: record } = parseSettings(JSON.stringify({ navigation: value, windowBounds: value, positions: value }));
    assert.deepEqual(record.navigation, { entries: [], index: -1 }, JSON.stringify(value));
    assert.deepEqual(record.windowBounds, { x: null, y: null, width: 900, height: 40 });
    assert.deepEqual(record.positions, {});
  }
});

test("histories are taken only when they are lists", () => {
  const history = [{ path: "/a.txt", name: "a.txt", lastOpenedAt: 1 }];
  const cases = [
    [{ webHistory: { a: 1 }, localHistory: history, zoom: 80 }, [], history],
    [{ webHistory: "x", localHistory: null }, [], []],
    [{ webHistory: history, localHistory: 7 }, history, []],
  ];
  for (const [stored, web, local] of cases) {
    const { settings: record } = parseSettings(JSON.stringify(stored));
    assert.deepEqual(record.webHistory, web);
    assert.deepEqual(record.localHistory, local);
    if (stored.zoom) assert.equal(record.zoom, stored.zoom, "other fields survive");
  }
});

test("bounds at or beyond -30000 on either axis are reset", () => {
  const cases = [
    [{ x: -32000, y: -32000, width: 300, height: 60 }, true],
    [{ x: -30000, y: 5, width: 300, height: 60 }, true],
    [{ x: 5, y: -30000, width: 300, height: 60 }, true],
    [{ x: -29999, y: -29999, width: 300, height: 60 }, false],
    [{ x: "-32000", y: null, width: 300, height: 60 }, false],
  ];
  for (const [bounds, reset] of cases) {
    const result = parseSettings(JSON.stringify({ windowBounds: bounds }));
    assert.equal(result.boundsReset, reset, JSON.stringify(bounds));
    assert.deepEqual(result.settings.windowBounds, reset ? defaultSettings().windowBounds : bounds);
  }
});

test("loading saves the reset bounds at once, and only then", () => {
  const parked = memoryStorage({ sornelSettings: JSON.stringify({ url: "https://a/", windowBounds: { x: -32000, y: -32000 } }) });
  const record = loadSettings(parked);
  assert.equal(parked.writes, 1);
  const saved = JSON.parse(parked.data.get("sornelSettings"));
  assert.deepEqual(saved.windowBounds, { x: null, y: null, width: 900, height: 40 });
  assert.equal(saved.url, "https://a/");
  assert.equal(record, settings, "the loaded record is the live one");

  const normal = memoryStorage({ sornelSettings: JSON.stringify({ windowBounds: { x: 3, y: 4 } }) });
  loadSettings(normal);
  assert.equal(normal.writes, 0);
  const empty = memoryStorage();
  loadSettings(empty);
  assert.equal(empty.writes, 0);
});

test("saving writes the whole in-memory record", () => {
  const storage = memoryStorage();
  loadSettings(storage);
  settings.positions["web:https://a/"] = 12;
  settings.zoom = 140;
  saveSettings();
  const saved = JSON.parse(storage.data.get("sornelSettings"));
  assert.deepEqual(saved, JSON.parse(JSON.stringify(settings)));
  assert.equal(parseSettings(storage.data.get("sornelSettings")).settings.positions["web:https://a/"], 12);
});

test("zoom stays within 60..220", () => {
  const cases = [
    [100, 10, 110],
    [220, 10, 220],
    [215, 10, 220],
    [60, -10, 60],
    [65, -10, 60],
    [100, -10, 90],
    ["big", 10, 110],
    [null, -10, 90],
  ];
  for (const [zoom, delta, expected] of cases) assert.equal(clampZoom(zoom, delta), expected, `${zoom} ${delta}`);
});

test("appearance: colours of the right form, font size from the zoom", () => {
  assert.deepEqual([60, 100, 220, 110, 125].map(fontSizeFor), [11, 18, 40, 20, 23]);
  const look = appearanceOf({ background: "#ABCDEF", textColor: "red", zoom: 100 });
  assert.deepEqual(look, { background: "#ABCDEF", textColor: "#273338", fontSize: 18 });
  for (const bad of ["#abc", "abcdef", " #abcdef", "#abcdeg", "#abcdef ", null, 123]) {
    assert.equal(appearanceOf({ background: bad, textColor: bad, zoom: 100 }).background, "#f4f1ea", String(bad));
  }
});
