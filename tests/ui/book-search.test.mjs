import { test } from "node:test";
import assert from "node:assert/strict";
import { findHits, hitItems } from "../../ui/js/book-search.js";
import { normalisedOffset, normaliseText } from "../../ui/js/normalise-text.js";

const chapters = [
  { title: "第一章", text: "啊啊啊，\n\u3000\u3000啊啊。" },
  { title: "第二章", text: "没有。" },
  { title: "第三章", text: "\u3000\u3000开头\n\n\u3000\u3000这里有啊啊一处。" },
];

test("hits do not overlap and are listed chapter by chapter", () => {
  const hits = findHits(chapters, "啊啊");
  assert.deepEqual(
    hits.map((h) => [h.chapter, h.offset]),
    [
      [0, 0],
      [0, 7],
      [2, 11],
    ],
  );
  assert.equal(findHits(chapters, "啊").length, 7);
  assert.deepEqual(findHits(chapters, "缺失"), []);
  assert.deepEqual(findHits(chapters, ""), []);
  // Exactly as typed: case and whitespace matter.
  assert.equal(findHits([{ title: "t", text: "Rain rain" }], "rain").length, 1);
  assert.equal(findHits([{ title: "t", text: "a  b a b" }], "a b").length, 1);
});

test("previews are normalised and bounded", () => {
  const text = `${"前".repeat(30)}\n\u3000\u3000目标${"后".repeat(30)}`;
  const [hit] = findHits([{ title: "章", text }], "目标");
  assert.equal(hit.preview, normaliseText(text.slice(hit.offset - 14, hit.offset + 2 + 24)));
  assert.equal(hit.preview, `${"前".repeat(11)} 目标${"后".repeat(24)}`);
  const [edge] = findHits([{ title: "章", text: "目标在最前" }], "目标");
  assert.equal(edge.preview, "目标在最前");
});

test("a hit after ideographic indentation lands on its character", () => {
  const text = chapters[2].text;
  const [hit] = findHits([chapters[2]], "啊啊");
  const offset = normalisedOffset(text, hit.offset);
  assert.equal(normaliseText(text).slice(offset, offset + 2), "啊啊");
  assert.equal(offset, 6);
});

test("result items in pages of 100", () => {
  const many = [{ title: "第一章", text: "字".repeat(250) }];
  const hits = findHits(many, "字");
  assert.equal(hits.length, 250);
  const pages = [0, 100, 200].map((offset) => hitItems(hits, offset));
  assert.deepEqual(
    pages.map((p) => p.length),
    [100, 100, 50],
  );
  assert.deepEqual(pages[1][0], { title: "101. 第一章 \u2014 字".replace("字", hits[100].preview), value: 100 });
  assert.equal(pages[2][49].value, 249);
  assert.ok(pages[2][49].title.startsWith("250. 第一章 — "));
  assert.deepEqual(hitItems(hits, 250), []);
});
