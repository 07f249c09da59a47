// Whatever local storage holds (hand-edited, cut short, written by another
// version), the reader's record and a tool window's request come out usable.
import { test } from "node:test";
import assert from "node:assert/strict";
import { parseSettings, defaultSettings, appearanceOf, clampZoom } from "../../ui/js/settings.js";
import { readToolRequest } from "../../ui/js/tool-page.js";

const storedSettings = [
  ["cut short", '{"zoom":1'],
  ["not a record", "[1,2]"],
  ["a number", "5"],
  ["a byte-order mark first", "\uFEFF{}"],
  ["wrong field types", '{"zoom":"abc","background":5,"textColor":null,"alwaysOnTop":"yes"}'],
  ["sub-records of the wrong kind", '{"positions":[1,2],"navigation":"x","windowBounds":null}'],
  ["histories that are not lists", '{"localHistory":{"a":1},"webHistory":"x"}'],
  ["history entries of every kind", '{"localHistory":[null,5,"x",[],{"path":7}],"webHistory":[null,{"url":{}}]}'],
  ["a __proto__ field", '{"__proto__":{"polluted":1},"positions":{"__proto__":{"polluted":1}}}'],
  ["deep nesting", `{"a":${"[".repeat(10000)}${"]".repeat(10000)}}`],
  ["a megabyte of junk", "x".repeat(1 << 20)],
];

test("hostile stored settings give a usable record and touch no prototype", () => {
  for (const [name, text] of storedSettings) {
    const { settings } = parseSettings(text);
    assert.equal({}.polluted, undefined, name);
    assert.equal(Object.prototype.polluted, undefined, name);
    for (const field of ["positions", "navigation", "windowBounds"]) {
      assert.equal(typeof settings[field], "object", `${name}: ${field}`);
      assert.notEqual(settings[field], null, `${name}: ${field}`);
    }
    assert.ok(Array.isArray(settings.localHistory), name);
    assert.ok(Array.isArray(settings.webHistory), name);
    const look = appearanceOf(settings);
    assert.ok(Number.isFinite(look.fontSize), name);
    const zoom = clampZoom(settings.zoom, 10);
    assert.ok(zoom >= 60 && zoom <= 220, name);
  }
  // Text that is not a record at all is the defaults.
  assert.deepEqual(parseSettings("[1,2]").settings, defaultSettings());
});

test("a hostile stored tool request is read as a plain record or none", () => {
  const cases = [
    [null, {}],
    ["", {}],
    ["{", {}],
    ["[1]", {}],
    ["7", {}],
    ['"text"', {}],
    ['{"type":"list","items":"x"}', { type: "list", items: "x" }],
  ];
  for (const [stored, expected] of cases) {
    const storage = { getItem: (key) => (key === "readerTool:tool-1" ? stored : null) };
    const { id, request } = readToolRequest("?id=tool-1", storage);
    assert.equal(id, "tool-1");
    assert.deepEqual(request, expected, String(stored));
  }
  const none = readToolRequest("?id=", { getItem: () => null });
  assert.deepEqual(none, { id: "", request: {} });
});
