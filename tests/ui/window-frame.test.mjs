import { test } from "node:test";
import assert from "node:assert/strict";
import { hitTest, cursorFor, resizedBounds, passesDragThreshold } from "../../ui/js/window-frame.js";

test("hit test: edge zones of 7 px, corners first, narrow pages split at the middle", () => {
  const cases = [
    // [x, y, W, H, direction]
    [450, 3, 900, 40, "North"],
    [450, 20, 900, 40, null],
    [3, 3, 900, 40, "NorthWest"],
    [7, 7, 900, 40, "NorthWest"],
    [8, 8, 900, 40, null],
    [899, 0, 900, 40, "NorthEast"],
    [893, 20, 900, 40, "East"],
    [892.9, 20, 900, 40, null],
    [0, 39, 900, 40, "SouthWest"],
    [900, 40, 900, 40, "SouthEast"],
    [450, 33, 900, 40, "South"],
    [450, 32.9, 900, 40, null],
    [2, 20, 900, 40, "West"],
    // 10 px high: every point is North (upper half, middle included) or South.
    [450, 0, 900, 10, "North"],
    [450, 5, 900, 10, "North"],
    [450, 5.1, 900, 10, "South"],
    [450, 10, 900, 10, "South"],
    [3, 5, 900, 10, "NorthWest"],
    // 12 px wide: left of the middle is West, right of it East.
    [6, 200, 12, 400, "West"],
    [6.5, 200, 12, 400, "East"],
    [6, 3, 12, 400, "NorthWest"],
    // Exactly 14 px: the zones meet at the middle line, which belongs to the first.
    [7, 7, 14, 14, "NorthWest"],
    [7.5, 7.5, 14, 14, "SouthEast"],
  ];
  for (const [x, y, w, h, expected] of cases) assert.equal(hitTest(x, y, w, h), expected, `(${x}, ${y}) in ${w}x${h}`);
});

test("cursors", () => {
  const cases = [
    ["North", "ns-resize"], ["South", "ns-resize"], ["East", "ew-resize"], ["West", "ew-resize"],
    ["NorthEast", "nesw-resize"], ["SouthWest", "nesw-resize"], ["NorthWest", "nwse-resize"],
    ["SouthEast", "nwse-resize"], [null, "default"],
  ];
  for (const [direction, cursor] of cases) assert.equal(cursorFor(direction), cursor);
  assert.equal(cursorFor(hitTest(899, 1, 900, 40)), "nesw-resize");
});

test("resize keeps the opposite edge and the 160 x 9 minimum", () => {
  const start = { x: 100, y: 200, width: 300, height: 40 };
  const cases = [
    ["West", 50, 0, { x: 150, y: 200, width: 250, height: 40 }],
    ["West", 200, 0, { x: 240, y: 200, width: 160, height: 40 }],
    ["West", -20, 0, { x: 80, y: 200, width: 320, height: 40 }],
    ["East", -500, 9, { x: 100, y: 200, width: 160, height: 40 }],
    ["East", 30.5, 0, { x: 100, y: 200, width: 330.5, height: 40 }],
    ["North", 0, 20, { x: 100, y: 220, width: 300, height: 20 }],
    ["North", 0, 100, { x: 100, y: 231, width: 300, height: 9 }],
    ["South", 0, -100, { x: 100, y: 200, width: 300, height: 9 }],
    ["SouthEast", 10, 10, { x: 100, y: 200, width: 310, height: 50 }],
    ["NorthWest", 10, 10, { x: 110, y: 210, width: 290, height: 30 }],
    ["NorthEast", 10, -10, { x: 100, y: 190, width: 310, height: 50 }],
    ["SouthWest", 10, -10, { x: 110, y: 200, width: 290, height: 30 }],
  ];
  for (const [direction, dx, dy, expected] of cases) {
    assert.deepEqual(resizedBounds(direction, start, dx, dy), expected, `${direction} ${dx},${dy}`);
  }
});

test("drag threshold is 4 px of straight-line travel", () => {
  const cases = [[3, 0, false], [0, -3, false], [2, 2, false], [4, 0, true], [0, -4, true], [3, 3, true], [2.9, 2.8, true]];
  for (const [dx, dy, expected] of cases) assert.equal(passesDragThreshold(dx, dy), expected, `${dx},${dy}`);
});
