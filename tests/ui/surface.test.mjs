import { test } from "node:test";
import assert from "node:assert/strict";
import {
  lineCountFor,
  stripModeFor,
  positionIn,
  fitGuess,
  fitCount,
  stripSlice,
  movedPosition,
  wheelPixels,
  carryWheel,
} from "../../ui/js/surface.js";

test("strip mode follows the window height and the font size", () => {
  const cases = [
    // [inner height, font size, lines, strip]
    [40, 18, 1, true],
    [43, 18, 1, true],
    [44, 18, 2, false],
    [15, 18, 1, true],
    [20, 5, 3, true],
    [21, 5, 3, false],
    [9, 18, 1, true],
    [300, 18, 14, false],
    [300, 40, 6, false],
  ];
  for (const [height, font, lines, strip] of cases) {
    assert.equal(lineCountFor(height, font), lines, `${height}/${font} lines`);
    assert.equal(stripModeFor(height, font), strip, `${height}/${font} strip`);
  }
});

test("stored positions: missing, non-numeric and negative count as 0", () => {
  const positions = { a: 12, b: -3, c: "7", d: "x", e: null, f: true, g: 4.6, h: {}, i: "" };
  const expected = { a: 12, b: 0, c: 7, d: 0, e: 0, f: 0, g: 4, h: 0, i: 0, missing: 0 };
  for (const [key, value] of Object.entries(expected)) assert.equal(positionIn(positions, key), value, key);
  assert.equal(positionIn(undefined, "a"), 0);
});

test("the fit search finds the largest count that fits, with few probes", () => {
  // Each character is 18 px wide on a 900 px line: 50 fit.
  const width = 900;
  for (const [remaining, expected] of [
    [10000, 50],
    [50, 50],
    [49, 49],
    [51, 50],
    [3, 3],
    [1, 1],
  ]) {
    const probed = [];
    const probe = (count) => {
      probed.push(count);
      return count * 18 <= width + 1;
    };
    const guess = fitGuess(width, 1, remaining);
    assert.equal(fitCount(remaining, guess, probe), expected, `remaining ${remaining}`);
    assert.ok(probed.length <= 10, `${probed.length} probes for ${remaining}`);
    assert.equal(new Set(probed).size, probed.length, "no count is probed twice");
  }
  assert.equal(fitCount(0, 16, () => assert.fail("nothing to probe")), 0);
  // Not even one character fits: one is shown all the same.
  assert.equal(fitCount(500, 113, () => false), 1);
  // Narrow characters: the guess doubles until the text runs out or stops fitting.
  assert.equal(fitCount(10000, 113, (n) => n * 4 <= 901), 225);
  assert.equal(fitCount(300, 113, () => true), 300);
});

test("the first guess is one character per 8 px per line, 16 to what remains", () => {
  assert.equal(fitGuess(900, 1, 10000), 113);
  assert.equal(fitGuess(900, 3, 10000), 339);
  assert.equal(fitGuess(900, 0, 10000), 113);
  assert.equal(fitGuess(160, 1, 10000), 20);
  assert.equal(fitGuess(100, 1, 10000), 16);
  assert.equal(fitGuess(900, 1, 40), 40);
});

test("a strip at the end of the text makes room for the button", () => {
  const cases = [
    // [start, fitted, length, next known, expected]
    [0, 50, 3000, true, { start: 0, count: 50, withButton: false }],
    [2950, 50, 3000, true, { start: 2955, count: 45, withButton: true }],
    [2950, 50, 3000, false, { start: 2950, count: 50, withButton: false }],
    [2999, 1, 3000, true, { start: 2999, count: 1, withButton: true }],
    [2999, 1, 3000, false, { start: 2999, count: 1, withButton: false }],
    [2990, 10, 3000, true, { start: 2995, count: 5, withButton: true }],
    [0, 3, 3, true, { start: 2, count: 1, withButton: true }],
    [0, 0, 0, true, { start: 0, count: 1, withButton: true }],
  ];
  for (const [start, fitted, length, next, expected] of cases) {
    const slice = stripSlice(start, fitted, length, next);
    assert.deepEqual(slice, expected, JSON.stringify([start, fitted, length, next]));
    if (slice.withButton && length > 0) assert.equal(slice.start + slice.count, length, "ends at the text's end");
  }
});

test("moves stay between the start and the last full strip", () => {
  assert.equal(movedPosition(100, 10, 3000, 50), 110);
  assert.equal(movedPosition(5, -10, 3000, 50), 0);
  assert.equal(movedPosition(2950, 10, 3000, 50), 2950);
  assert.equal(movedPosition(2990, 10, 3000, 50), 2950);
  assert.equal(movedPosition(0, 10, 20, 50), 0);
});

test("wheel deltas in pixels, and the strip's carried fraction", () => {
  assert.equal(wheelPixels(3, 1, 40), 54);
  assert.equal(wheelPixels(1, 2, 40), 40);
  assert.equal(wheelPixels(100, 0, 40), 100);

  // Three-line notches move 3 characters each.
  let carry = 0;
  const moves = [];
  for (let i = 0; i < 3; i++) {
    const step = carryWheel(carry, wheelPixels(3, 1, 40));
    carry = step.carry;
    moves.push(step.move);
  }
  assert.deepEqual(moves, [3, 3, 3]);

  // 100 px notches: about 5.6 characters, the fraction carried.
  carry = 0;
  const hundred = [];
  for (let i = 0; i < 5; i++) {
    const step = carryWheel(carry, 100);
    carry = step.carry;
    hundred.push(step.move);
  }
  assert.deepEqual(hundred, [5, 6, 5, 6, 5]);
  assert.ok(Math.abs(carry - (500 / 18 - 27)) < 1e-9);

  // Small movements add up; backwards truncates toward zero.
  const small = carryWheel(0, 10);
  assert.equal(small.move, 0);
  assert.equal(carryWheel(small.carry, 10).move, 1);
  const back = carryWheel(0, -30);
  assert.equal(back.move, -1);
  assert.ok(back.carry < 0);
});
