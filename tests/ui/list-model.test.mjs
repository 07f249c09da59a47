import { test } from "node:test";
import assert from "node:assert/strict";
import { ListModel, rowOf } from "../../ui/js/list-model.js";
import { TOOL } from "../../ui/js/constants.js";

const items = (n, make = (i) => ({ title: `第${i + 1}章` })) => Array.from({ length: n }, (_, i) => make(i));

test("pages of pageSize with the more-row counting drawn rows", () => {
  const model = new ListModel({ type: "list", items: items(250), pageSize: 100 });
  const sizes = [];
  const texts = [];
  do {
    sizes.push(model.nextPage().length);
    texts.push(model.showMoreRow ? model.moreText : null);
  } while (model.viewHasMore);
  assert.deepEqual(sizes, [100, 100, 50]);
  assert.deepEqual(texts, ["加载更多结果（已显示 100/250）", "加载更多结果（已显示 200/250）", null]);
});

test("page size missing, zero, negative or junk draws everything at once", () => {
  for (const pageSize of [undefined, 0, -5, "x", null]) {
    const model = new ListModel({ items: items(7), pageSize });
    assert.equal(model.nextPage().length, 7, `pageSize ${pageSize}`);
    assert.equal(model.showMoreRow, false);
  }
});

test("without a page size, a list longer than the rows drawn at once goes that many at a time", () => {
  const cases = [
    [TOOL.rowsAtOnce, undefined, [TOOL.rowsAtOnce]],
    [TOOL.rowsAtOnce + 1, 0, [TOOL.rowsAtOnce, 1]],
    [60000, undefined, Array(60).fill(TOOL.rowsAtOnce)],
    // A page size asked for is kept, however long the list.
    [60000, 100, Array(600).fill(100)],
  ];
  for (const [count, pageSize, expected] of cases) {
    const model = new ListModel({ items: items(count), pageSize });
    const sizes = [];
    do sizes.push(model.nextPage().length);
    while (model.viewHasMore);
    assert.deepEqual(sizes, expected, `${count} / ${pageSize}`);
  }
  // A search over the long list pages its matches the same way.
  const model = new ListModel({ items: items(60000) });
  model.search("章");
  assert.equal(model.nextPage().length, TOOL.rowsAtOnce);
  assert.equal(model.moreText, `加载更多结果（已显示 ${TOOL.rowsAtOnce}/60000）`);
});

test("the first drawing of a long list reaches its active row, within a bound", () => {
  const withActive = (count, active) => items(count, (i) => ({ title: `第${i + 1}章`, active: i === active }));
  const half = Math.floor(TOOL.rowsAtOnce / 2);
  const cases = [
    // [items, active row, first page]
    [3000, 10, TOOL.rowsAtOnce],
    [3000, TOOL.rowsAtOnce - 1, TOOL.rowsAtOnce],
    [3000, TOOL.rowsAtOnce, TOOL.rowsAtOnce + 1 + half],
    [3000, 2999, 3000],
    [60000, TOOL.activeRowReach - 1, TOOL.activeRowReach + half],
    [60000, TOOL.activeRowReach, TOOL.rowsAtOnce],
    [60000, 59999, TOOL.rowsAtOnce],
  ];
  for (const [count, active, first] of cases) {
    const model = new ListModel({ items: withActive(count, active) });
    const rows = model.nextPage();
    assert.equal(rows.length, first, `${count} / ${active}`);
    assert.equal(rows.some((row) => row.active), active < first, `${count} / ${active}: active drawn`);
    assert.equal(model.nextPage().length, Math.min(TOOL.rowsAtOnce, count - first), "then a page at a time");
  }
  // A search starts again from the top of its matches, a page at a time.
  const model = new ListModel({ items: withActive(3000, 2500) });
  model.search("章");
  assert.equal(model.nextPage().length, TOOL.rowsAtOnce);
});

test("items that are not a list count as none", () => {
  for (const value of [undefined, null, "abc", { 0: { title: "x" } }]) {
    const model = new ListModel({ items: value });
    assert.equal(model.items.length, 0);
    assert.deepEqual(model.nextPage(), []);
    assert.equal(model.showMoreRow, false);
  }
});

test("rows: title or one-based position; value or zero-based position", () => {
  const cases = [
    [{ title: "甲", value: "a" }, 0, { title: "甲", tooltip: "甲", value: "a", active: false, index: 0 }],
    [{ title: "", value: 0 }, 4, { title: "5", tooltip: "", value: 0, active: false, index: 4 }],
    [{ title: "乙" }, 9, { title: "乙", tooltip: "乙", value: 9, active: false, index: 9 }],
    [{ active: true, value: null }, 2, { title: "3", tooltip: "", value: null, active: true, index: 2 }],
    [{ title: "丙", active: "yes" }, 1, { title: "丙", tooltip: "丙", value: 1, active: false, index: 1 }],
  ];
  for (const [item, index, expected] of cases) assert.deepEqual(rowOf(item, index), expected);
});

test("search is trimmed, ignores Latin case, keeps list order and whole-list positions", () => {
  const model = new ListModel({
    items: [{ title: "第一章" }, { title: "第十章 Alpha" }, { title: "序" }, { title: "第十一章 beta" }],
    searchable: true,
  });
  model.nextPage();
  model.search("  第十 ");
  assert.deepEqual(model.nextPage().map((r) => [r.title, r.value]), [["第十章 Alpha", 1], ["第十一章 beta", 3]]);
  model.search("BETA");
  assert.deepEqual(model.nextPage().map((r) => r.value), [3]);
  model.search("无此章");
  assert.deepEqual(model.nextPage(), []);
  assert.equal(model.view.length, 0);
  model.search("");
  assert.equal(model.nextPage().length, 4);
});

test("a search restarts paging and counts against the view's size", () => {
  const model = new ListModel({ items: items(250, (i) => ({ title: i % 2 ? "odd" : "even" })), pageSize: 100 });
  model.nextPage();
  model.nextPage();
  model.search("odd");
  assert.equal(model.nextPage().length, 100);
  assert.equal(model.moreText, "加载更多结果（已显示 100/125）");
  assert.equal(model.nextPage().length, 25);
  assert.equal(model.showMoreRow, false);
});

test("remote pages: total, more-row, accepted and dropped responses", () => {
  const model = new ListModel({ items: items(100), pageSize: 100, remotePages: true, totalCount: 130 });
  assert.equal(model.nextPage().length, 100);
  assert.equal(model.viewHasMore, false);
  assert.equal(model.remoteHasMore, true);
  assert.equal(model.showMoreRow, true);
  assert.equal(model.moreText, "加载更多结果（已显示 100/130）");

  assert.equal(model.acceptPage({ offset: 50, items: items(30) }), "ignored");
  assert.equal(model.acceptPage({ offset: 100, error: true }), "failed");
  assert.equal(model.items.length, 100);
  assert.equal(model.acceptPage({ offset: 100, items: items(30, (i) => ({ title: `r${i}` })) }), "added");
  const rows = model.nextPage();
  assert.deepEqual([rows.length, rows[0].title, rows[0].value, rows[29].value], [30, "r0", 100, 129]);
  assert.equal(model.showMoreRow, false);
  assert.equal(model.acceptPage({ offset: 100, items: items(30) }), "ignored", "late duplicate");
  assert.equal(model.items.length, 130);
});

test("remote total falls back to the items held when missing or zero", () => {
  for (const totalCount of [undefined, 0]) {
    const model = new ListModel({ items: items(3), remotePages: true, totalCount });
    model.nextPage();
    assert.equal(model.total, 3);
    assert.equal(model.remoteHasMore, false);
    assert.equal(model.showMoreRow, false);
  }
  // Without remote pages a total count means nothing.
  assert.equal(new ListModel({ items: items(3), totalCount: 50 }).total, 3);
});

test("a page arriving during a search shows the whole list again from the top", () => {
  const model = new ListModel({ items: items(100), remotePages: true, totalCount: 120, pageSize: 100 });
  model.nextPage();
  model.search("第1");
  model.nextPage();
  assert.equal(model.acceptPage({ offset: 100, items: items(20) }), "redraw");
  assert.equal(model.query, "");
  assert.equal(model.drawn, 0);
  assert.equal(model.nextPage().length, 100);
  assert.equal(model.nextPage().length, 20);
});
