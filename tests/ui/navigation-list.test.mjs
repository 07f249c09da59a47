import { test } from "node:test";
import assert from "node:assert/strict";
import { pushNavigation } from "../../ui/js/navigation-list.js";

test("pushing onto the back/forward list", () => {
  const nav = { entries: [], index: -1 };
  pushNavigation(nav, "a");
  assert.deepEqual(nav, { entries: ["a"], index: 0 });
  pushNavigation(nav, "a");
  assert.deepEqual(nav, { entries: ["a"], index: 0 }, "the current entry again adds nothing");
  pushNavigation(nav, "b");
  pushNavigation(nav, "c");
  assert.deepEqual(nav, { entries: ["a", "b", "c"], index: 2 });
  nav.index = 0; // went back twice
  pushNavigation(nav, "b");
  assert.deepEqual(nav, { entries: ["a", "b"], index: 1 }, "forward entries are dropped");
  nav.index = 0;
  pushNavigation(nav, "a");
  assert.deepEqual(nav, { entries: ["a", "b"], index: 0 }, "same as the current entry: forward entries stay");
});

test("the list holds at most 100 entries", () => {
  const nav = { entries: Array.from({ length: 100 }, (_, i) => `u${i}`), index: 99 };
  pushNavigation(nav, "new");
  assert.equal(nav.entries.length, 100);
  assert.equal(nav.entries[0], "u1");
  assert.equal(nav.entries[99], "new");
  assert.equal(nav.index, 99);
});

test("a damaged stored list starts afresh", () => {
  const nav = { entries: "x", index: "y" };
  pushNavigation(nav, "a");
  assert.deepEqual(nav, { entries: ["a"], index: 0 });
});
