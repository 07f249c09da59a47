import { test } from "node:test";
import assert from "node:assert/strict";
import { normaliseText, normalisedOffset, trimWhitespace } from "../../ui/js/normalise-text.js";

test("whitespace runs become one blank and the ends are trimmed", () => {
  const cases = [
    ["", ""],
    ["   ", ""],
    ["\u3000\u3000第一段。\r\n\u3000\u3000第二段。\n\n", "第一段。 第二段。"],
    ["\uFEFF正文", "正文"],
    ["a\tb\u000Bc\u000Cd\re", "a b c d e"],
    ["a\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000b", "a b"],
    // Not whitespace here: next line, zero width space, word joiner.
    ["a\u0085b\u200Bc\u2060d", "a\u0085b\u200Bc\u2060d"],
  ];
  for (const [raw, expected] of cases) assert.equal(normaliseText(raw), expected, JSON.stringify(raw));
  assert.equal(trimWhitespace("\u3000 x \uFEFF"), "x");
});

test("a raw offset maps to the same character in the normalised text", () => {
  const raw = "\u3000\u3000第一段开始。\n\u3000\u3000第二段，目标在此。\r\n\r\n  尾";
  const shown = normaliseText(raw);
  for (const target of ["第一段", "开始", "第二段", "目标", "尾"]) {
    const at = raw.indexOf(target);
    const offset = normalisedOffset(raw, at);
    assert.equal(shown.slice(offset, offset + target.length), target, target);
  }
  assert.equal(normalisedOffset(raw, 0), 0);
  assert.equal(normalisedOffset("ab", 2), 2);
});
