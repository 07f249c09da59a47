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
  nextPageTop,
  previousPageTop,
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

test("the strip's slice: every character reachable, the button after the text's end", () => {
  const cases = [
    // [what, start, fitted, length, next known, fits beside the button, expected]
    ["mid-text", 0, 50, 3000, true, 0, { start: 0, count: 50, withButton: false, lastStart: 2950 }],
    ["rest shorter than the line, next chapter", 2990, 10, 3000, true, 10,
      { start: 2990, count: 10, withButton: true, lastStart: 2990 }],
    ["rest shorter than the line, no next chapter", 2990, 10, 3000, false, 0,
      { start: 2990, count: 10, withButton: false, lastStart: 2990 }],
    // The rest fills the line: shown alone; the next forward step may go to 2954, where the button fits.
    ["rest exactly a line, next chapter", 2950, 50, 3000, true, 46,
      { start: 2950, count: 50, withButton: false, lastStart: 2954 }],
    ["the step after it", 2954, 46, 3000, true, 46, { start: 2954, count: 46, withButton: true, lastStart: 2954 }],
    ["rest exactly a line, no next chapter", 2950, 50, 3000, false, 0,
      { start: 2950, count: 50, withButton: false, lastStart: 2950 }],
    ["an empty chapter's notice", 0, 8, "（本章暂无正文）".length, true, 8,
      { start: 0, count: 8, withButton: true, lastStart: 0 }],
    ["a search hit three characters before the end", 2997, 3, 3000, true, 3,
      { start: 2997, count: 3, withButton: true, lastStart: 2997 }],
    // A single character is shown with the button even where they do not fit together.
    ["the last character", 2999, 1, 3000, true, 1, { start: 2999, count: 1, withButton: true, lastStart: 2999 }],
    ["nothing beside the button but one character", 2990, 10, 3000, true, 1,
      { start: 2990, count: 10, withButton: false, lastStart: 2999 }],
    ["no text", 0, 0, 0, true, 0, { start: 0, count: 0, withButton: true, lastStart: 0 }],
  ];
  for (const [what, start, fitted, length, next, beside, expected] of cases) {
    const slice = stripSlice(start, fitted, length, next, beside);
    assert.deepEqual(slice, expected, what);
    assert.equal(slice.start, start, `${what}: the shown start is the position`);
    if (slice.withButton) assert.equal(slice.start + slice.count, length, `${what}: the button follows the text's end`);
    assert.ok(slice.lastStart >= Math.min(start, length - fitted), `${what}: a forward move never goes back`);
  }
});

test("paging the strip's end: forward steps reach the button, and every character is shown on the way", () => {
  // Characters are 18 px on a 900 px line; the blank and the button take 65 px.
  const length = 3000;
  const fits = (count, button) => count * 18 + (button ? 65 : 0) <= 901;
  const fitFrom = (start, button) => fitCount(length - start, 16, (count) => fits(count, button));
  let position = 2000;
  const seen = new Set();
  for (let step = 0; step < 40; step++) {
    const fitted = fitFrom(position, false);
    const atEnd = position + fitted >= length;
    const slice = stripSlice(position, fitted, length, true, atEnd ? fitFrom(position, true) : 0);
    for (let i = slice.start; i < slice.start + slice.count; i++) seen.add(i);
    if (slice.withButton) break;
    position = movedPosition(position, fitted, length, length - slice.lastStart);
  }
  assert.equal(seen.size, length - 2000, "every character from 2000 on was shown");
  assert.equal(position, length - 46, "the last strip holds 46 characters and the button");
});

test("paging several lines: the first line not fully shown becomes the top line", () => {
  // Lines of 18 px from 4.5 px down (the element's padding), 100 lines, a view 198 px high.
  const grid = { first: 4.5, pitch: 18, count: 100 };
  const view = 198;
  const forward = [
    // [scroll top, next top]
    [0, 4.5 + 10 * 18], // lines 0..9 whole (4.5 + 180 = 184.5), line 10 cut
    [4.5, 4.5 + 11 * 18], // lines 0..10 whole (4.5 + 198 = 202.5 is line 11's bottom: cut)
    [4.5 + 11 * 18, 4.5 + 22 * 18],
    [13, 4.5 + 11 * 18], // line 0 cut at the top, line 11 cut at the bottom
    [4.5 + 89 * 18, null], // lines 89..99 whole: nothing further
    [4.5 + 88 * 18 + 3, 4.5 + 99 * 18],
  ];
  for (const [top, expected] of forward) assert.equal(nextPageTop(top, view, grid), expected, `forward from ${top}`);
  const back = [
    [0, null],
    [4.5 + 11 * 18, 0],
    [4.5 + 22 * 18, 4.5 + 11 * 18],
    [4.5 + 22 * 18 - 6, 4.5 + 11 * 18], // line 21 cut at the top: line 22 is the first whole one
    [2, 0],
  ];
  for (const [top, expected] of back) assert.equal(previousPageTop(top, view, grid), expected, `back from ${top}`);
  // A view lower than two lines still moves one line at a time.
  assert.equal(nextPageTop(4.5, 20, grid), 4.5 + 18);
  assert.equal(previousPageTop(4.5 + 18, 20, grid), 0);
  // Paging on and back returns to the same line.
  for (let top = 4.5; top < 4.5 + 80 * 18; top = nextPageTop(top, view, grid)) {
    const next = nextPageTop(top, view, grid);
    assert.equal(previousPageTop(next, view, grid), top === 4.5 ? 0 : top, `back from ${next}`);
  }
  // One line of text, or none: no page to go to.
  assert.equal(nextPageTop(0, view, { first: 0, pitch: 18, count: 1 }), null);
  assert.equal(nextPageTop(0, view, { first: 0, pitch: 0, count: 0 }), null);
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
