import { test } from "node:test";
import assert from "node:assert/strict";
import { hitItems, hitsHint } from "../../ui/js/book-search.js";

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

test("the hint says how many hits there are, and how many are listed when not all", () => {
  assert.equal(hitsHint(250, 250), "找到 250 处；最多显示 10 行，鼠标滚轮可连续滚动。");
  assert.equal(hitsHint(6_333_333, 10_000), "共找到 6,333,333 处，显示前 10,000 处；最多显示 10 行，鼠标滚轮可连续滚动。");
  assert.equal(hitsHint(10_001, 10_000), "共找到 10,001 处，显示前 10,000 处；最多显示 10 行，鼠标滚轮可连续滚动。");
  assert.equal(hitsHint(1_234_567_890, 999), "共找到 1,234,567,890 处，显示前 999 处；最多显示 10 行，鼠标滚轮可连续滚动。");
});
