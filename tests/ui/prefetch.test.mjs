import { test } from "node:test";
import assert from "node:assert/strict";
import { Prefetcher } from "../../ui/js/prefetch.js";

/** fetch_page stand-in whose answers the test releases by hand. */
function controlledFetch() {
  const calls = [];
  const fetchPage = (args) =>
    new Promise((resolve, reject) => {
      calls.push({ args, resolve, reject });
    });
  return { calls, fetchPage };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

test("the download for the shown page is taken by the same page and the same arguments only", async () => {
  const { calls, fetchPage } = controlledFetch();
  const prefetcher = new Prefetcher(fetchPage);
  const shown = {};
  prefetcher.start(shown, { url: "https://a.example/2.html" });
  prefetcher.start(shown, { url: "https://a.example/2.html" });
  await tick();
  assert.equal(calls.length, 1, "asked once for the same page");
  calls[0].resolve({ title: "二" });

  const cases = [
    [{}, { url: "https://a.example/2.html" }],
    [shown, { url: "https://a.example/3.html" }],
    [shown, { url: "https://a.example/2.html", smart: true }],
  ];
  for (const [owner, args] of cases) {
    const again = new Prefetcher(async () => ({ title: "二" }));
    again.start(shown, { url: "https://a.example/2.html" });
    assert.equal(again.take(owner, args), null, JSON.stringify(args));
    assert.equal(again.holds(shown), false, "a wrong take drops the download");
  }
  assert.deepEqual(await prefetcher.take(shown, { url: "https://a.example/2.html" }), { page: { title: "二" } });
  assert.equal(prefetcher.take(shown, { url: "https://a.example/2.html" }), null, "taken once");
});

test("a download still under way is handed over and ends as it ends; failures too", async () => {
  const { calls, fetchPage } = controlledFetch();
  const prefetcher = new Prefetcher(fetchPage);
  const shown = {};
  prefetcher.start(shown, { url: "u2" });
  await tick();
  const taken = prefetcher.take(shown, { url: "u2" });
  calls[0].reject(new Error("网页请求失败：HTTP 500"));
  assert.equal((await taken).error.message, "网页请求失败：HTTP 500");
});

test("one download at a time: a dropped one is never handed out, and the next starts after it ends", async () => {
  const { calls, fetchPage } = controlledFetch();
  const prefetcher = new Prefetcher(fetchPage);
  const first = {};
  const second = {};
  const third = {};
  prefetcher.start(first, { url: "u2" });
  await tick();
  prefetcher.start(second, { url: "u6" });
  prefetcher.start(third, { url: "u9" });
  await tick();
  assert.deepEqual(calls.map((c) => c.args.url), ["u2"], "nothing new while a download runs");
  assert.equal(prefetcher.take(first, { url: "u2" }), null, "the reader went elsewhere");
  prefetcher.start(third, { url: "u9" });
  calls[0].resolve({ title: "二" });
  await tick();
  await tick();
  assert.deepEqual(calls.map((c) => c.args.url), ["u2", "u9"], "the dropped u6 is skipped, never fetched");
  calls[1].resolve({ title: "九" });
  assert.deepEqual(await prefetcher.take(third, { url: "u9" }), { page: { title: "九" } });

  prefetcher.start(first, { url: "u3" });
  prefetcher.cancel();
  assert.equal(prefetcher.holds(first), false);
  assert.equal(prefetcher.take(first, { url: "u3" }), null);
});

test("a page that arrives after the reader went elsewhere is not kept", async () => {
  const { calls, fetchPage } = controlledFetch();
  let shown = {};
  const prefetcher = new Prefetcher(fetchPage, (owner) => owner === shown);
  const page = shown;
  prefetcher.start(page, { url: "u2" });
  await tick();
  shown = {};
  calls[0].resolve({ title: "二" });
  await tick();
  await tick();
  assert.equal(prefetcher.holds(page), false);
  assert.equal(prefetcher.take(page, { url: "u2" }), null);
});
