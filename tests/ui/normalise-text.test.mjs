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

test("shortenText cuts long texts at a character and marks the cut", async () => {
  const { shortenText } = await import("../../ui/js/normalise-text.js");
  const cases = [
    ["short", 10, "short"],
    ["exactly10!", 10, "exactly10!"],
    ["eleven chars", 10, "eleven ch…"],
    // A surrogate pair at the cut is kept whole or dropped whole, never split.
    ["abcdefgh😀z", 10, "abcdefgh😀z".slice(0, 8) + "…"],
    ["abcdefg😀yz", 10, "abcdefg😀…"],
    ["x", 0, ""],
    [null, 5, ""],
  ];
  for (const [text, limit, expected] of cases) {
    const cut = shortenText(text, limit);
    assert.equal(cut, expected, `${text} at ${limit}`);
    assert.ok(cut.length <= Math.max(limit, 0), `${text} at ${limit}`);
    assert.ok(!/[\uD800-\uDBFF]$/.test(cut.replace(/…$/, "")), `${text}: no lone high surrogate`);
  }
});
