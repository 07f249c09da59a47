import { test } from "node:test";
import assert from "node:assert/strict";
import { hitItems } from "../../ui/js/book-search.js";

test("result items in pages of 100, numbered through the whole list", () => {
  const hits = Array.from({ length: 250 }, (_, i) => ({ chapter: 0, offset: i, title: "第一章", preview: `字${i}` }));
  const pages = [0, 100, 200].map((offset) => hitItems(hits, offset));
  assert.deepEqual(
    pages.map((p) => p.length),
    [100, 100, 50],
  );
  assert.deepEqual(pages[1][0], { title: "101. 第一章 \u2014 字100", value: 100 });
  assert.deepEqual(pages[2][49], { title: "250. 第一章 \u2014 字249", value: 249 });
  assert.deepEqual(hitItems(hits, 250), []);
  assert.deepEqual(hitItems(hits, 240, 5).map((item) => item.value), [240, 241, 242, 243, 244]);
});
