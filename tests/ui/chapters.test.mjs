import { test } from "node:test";
import assert from "node:assert/strict";
import { sameChapter } from "../../ui/js/chapters.js";

// Both splits are the core's (tests/native/local, which also holds the lines
// used here: a book with a table of contents of 10 entries before its body).
test("a chapter of one split maps to the chapter of the other that holds its start", () => {
  const exact = [4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42];
  const smart = [15, 18, 21, 24, 27, 30, 33, 36, 39, 42];
  // Exact chapter 15 is 第六回 of the body, smart chapter 5; a contents entry lands on the first chapter.
  assert.equal(sameChapter(exact, smart, 15), 5);
  assert.equal(sameChapter(exact, smart, 3), 0);
  assert.equal(sameChapter(smart, exact, 5), 15);
  // A preface maps to the exact book's first chapter; out-of-range indices are clamped.
  const withPreface = [0, 2, 4];
  const prefacedExact = [2, 4];
  assert.equal(sameChapter(withPreface, prefacedExact, 0), 0);
  assert.equal(sameChapter(prefacedExact, withPreface, 1), 2);
  assert.equal(sameChapter(prefacedExact, withPreface, 99), 2);
  assert.equal(sameChapter(prefacedExact, withPreface, -3), 1);
});
