// Reading a web novel in the real program against a local made-up site:
// opening, racing loads, next and previous with the page walk, back and
// forward, reload, the background catalog, the catalog window and the history.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchReader, MODULES, waitFor, resizeScript, newestToolWindow, clickButton } from "./reader-page.mjs";
import { startNovelSite, marker } from "./novel-site.mjs";

let app;
let site;
before(async () => {
  site = await startNovelSite();
  app = await launchReader();
  await app.eval(resizeScript(900, 200));
  // These cases count every download: they hold the path with the offline
  // library off, which must be today's to the request (library.test.mjs has it on).
  await app.eval(`${MODULES} T.settings.library = { enabled: false }; T.saveSettings(); return true;`);
});
after(async () => {
  await app?.close();
  await site?.close();
});

const run = (body) => app.eval(MODULES + body);
const page = (path) => site.url(`/book/1/${path}`);

/** Opens an address and reports what the surface and the record say. */
async function open(address, addHistory = true) {
  return run(`
    const shown = await W.openWebPage(${JSON.stringify(address)}, ${addHistory});
    return { shown, ...${STATE} };
  `);
}

const STATE = `{
  url: T.settings.url,
  text: document.getElementById("webText").textContent,
  title: document.getElementById("webTitle").textContent,
  source: document.getElementById("webSource").textContent,
  key: R.currentContent.key,
  loading: document.body.classList.contains("loading"),
  navigation: stored().navigation,
}`;

const state = () => run(`return ${STATE};`);

test("opening a chapter shows its text and records it", async () => {
  const result = await open(page("2.html"));
  assert.equal(result.shown, true);
  assert.equal(result.url, page("2.html"));
  assert.equal(result.key, `web:${page("2.html")}`);
  assert.ok(result.text.startsWith(`${marker(2, 1)}，第1段。`), result.text);
  assert.ok(!/\s{2}|\u3000|\n/.test(result.text), "paragraphs are joined by single blanks");
  assert.equal(result.title, "第2章 风起三（1/3）");
  assert.equal(result.source, `阅读模式 · ${new URL(site.origin).hostname}`);
  assert.equal(result.loading, false);
  const record = await run(`return { history: stored().webHistory[0], source: stored().currentSource };`);
  assert.deepEqual(record.source, { kind: "web", url: page("2.html") });
  assert.equal(record.history.bookKey, page(""));
  assert.equal(record.history.url, page("2.html"));
  assert.equal(record.history.chapterTitle, "第2章 风起三（1/3）");
});

test("an address typed without a scheme gets https", async () => {
  const result = await run(`
    const pending = W.openWebPage("  127.0.0.1:1/nothing.html ", false);
    const url = T.settings.url;
    await pending;
    return { url, text: document.getElementById("webText").textContent, title: document.getElementById("webTitle").textContent };
  `);
  assert.equal(result.url, "https://127.0.0.1:1/nothing.html");
  assert.equal(result.title, "网页加载失败");
  assert.ok(result.text.endsWith(" 右键可重新输入网址。"), result.text);
});

test("two quick opens: the second wins whatever the order of the answers", async () => {
  const result = await run(`
    const first = W.openWebPage(${JSON.stringify(site.url("/slow/3.html?ms=1500"))});
    const second = await W.openWebPage(${JSON.stringify(page("5.html"))});
    const afterSecond = ${STATE};
    const firstShown = await first;
    return { second, firstShown, afterSecond, afterFirst: ${STATE} };
  `);
  assert.equal(result.second, true);
  assert.equal(result.firstShown, false);
  assert.equal(result.afterSecond.loading, false, "the dim state ends with the second load");
  for (const s of [result.afterSecond, result.afterFirst]) {
    assert.ok(s.text.startsWith(marker(5, 1)), s.text);
    assert.equal(s.url, page("5.html"));
  }
  assert.equal(result.afterFirst.loading, false);
});

test("next page before next chapter", async () => {
  await open(page("2.html"));
  const trail = [];
  for (let i = 0; i < 3; i++) {
    await run(`await W.showNextChapter();`);
    trail.push((await state()).url);
  }
  assert.deepEqual(trail, [page("2_2.html"), page("2_3.html"), page("3.html")]);
});

/** Waits until the site was asked for `path` (a prefetch) at or after request number `from`. */
const askedFor = (path, from = 0) =>
  waitFor(async () => site.requests.slice(from).includes(path), `a request for ${path}`);

test("previous chapter walks to the last page of the previous chapter", async () => {
  const start = site.requests.length;
  await open(page("3.html"));
  // The next chapter is fetched in the background once a page is shown.
  await askedFor("/book/1/4.html", start);
  const from = site.requests.length;
  await run(`await W.showPreviousChapter();`);
  const result = await state();
  assert.equal(result.url, page("2_3.html"));
  assert.ok(result.text.startsWith(marker(2, 3)));
  await askedFor("/book/1/3.html", from + 4);
  // The catalog can fill in 3.html's next link late and ask for 4.html once more.
  const walked = site.requests.slice(from).filter((r) => r !== "/book/1/" && r !== "/book/1/4.html");
  assert.deepEqual(walked, [
    "/book/1/2.html",
    "/book/1/2_2.html",
    "/book/1/2_3.html",
    "/book/1/2_3.html",
    "/book/1/3.html",
  ]);
  // A page with a previous-page link goes straight there.
  const before = site.requests.length;
  await run(`await W.showPreviousChapter();`);
  assert.equal((await state()).url, page("2_2.html"));
  await askedFor("/book/1/2_3.html", before + 1);
  assert.deepEqual(site.requests.slice(before).filter((r) => r !== "/book/1/"), ["/book/1/2_2.html", "/book/1/2_3.html"]);
});

/** Page script: records the first words of every text the surface shows from now on. */
const WATCH_SHOWN = `
  globalThis.__shown = [];
  const text = document.getElementById("webText");
  new MutationObserver(() => globalThis.__shown.push(text.textContent.slice(0, 12))).observe(text, { childList: true, characterData: true, subtree: true });
  return true;`;

const count = (path, from = 0) => site.requests.slice(from).filter((r) => r === path).length;

test("the next page is fetched in the background and shown by 下一章 only, without a second download", async () => {
  await open(page("6.html"));
  await run(WATCH_SHOWN);
  const from = site.requests.length;
  await open(page("8.html"));
  await askedFor("/book/1/8_2.html", from);
  // The prefetched page has arrived; nothing of it is shown or stored.
  await run(`await new Promise((r) => setTimeout(r, 300)); return true;`);
  const still = await run(`return { ...${STATE}, shown: globalThis.__shown, history: stored().webHistory.map((e) => e.url) };`);
  assert.equal(still.url, page("8.html"));
  assert.ok(still.text.startsWith(marker(8, 1)));
  assert.ok(!still.shown.some((t) => t.startsWith(marker(8, 2))), JSON.stringify(still.shown));
  assert.ok(!still.history.includes(page("8_2.html")));
  assert.ok(!still.navigation.entries.includes(page("8_2.html")));
  // Opened any other way than 下一章 (a link, the catalog), the page is downloaded again.
  await open(page("8_2.html"));
  assert.equal(count("/book/1/8_2.html", from), 2);
  await askedFor("/book/1/8_3.html", from);
  await run(`await W.showNextChapter(); return true;`);
  const next = await state();
  assert.equal(next.url, page("8_3.html"));
  assert.ok(next.text.startsWith(marker(8, 3)));
  assert.equal(count("/book/1/8_3.html", from), 1, "下一章 used the page fetched in the background");
  assert.deepEqual(next.navigation.entries.slice(-2), [page("8_2.html"), page("8_3.html")]);
});

test("a background fetch is dropped when another page is opened; one runs at a time", async () => {
  await open(page("6.html"));
  await run(WATCH_SHOWN);
  site.options.pageDelay = 400;
  try {
    const from = site.requests.length;
    await open(page("2.html"));
    await askedFor("/book/1/2_2.html", from);
    const five = await open(page("5.html"));
    assert.ok(five.text.startsWith(marker(5, 1)));
    await askedFor("/book/1/5_2.html", from);
    // The catalog, and page 6's own next chapter when its background fetch reached the site late.
    const order = site.requests.slice(from).filter((r) => r !== "/book/1/" && r !== "/book/1/7.html");
    assert.deepEqual(order, ["/book/1/2.html", "/book/1/2_2.html", "/book/1/5.html", "/book/1/5_2.html"]);
    await run(`await W.showNextChapter(); return true;`);
    const next = await run(`return { ...${STATE}, shown: globalThis.__shown, history: stored().webHistory.map((e) => e.url) };`);
    assert.equal(next.url, page("5_2.html"));
    assert.ok(next.text.startsWith(marker(5, 2)));
    assert.equal(count("/book/1/5_2.html", from), 1);
    // The dropped page never showed, was never stored, and 下一章 never took it.
    assert.ok(!next.shown.some((t) => t.startsWith(marker(2, 2))), JSON.stringify(next.shown));
    assert.ok(!next.history.includes(page("2_2.html")));
    assert.deepEqual(next.navigation.entries.slice(-3), [page("2.html"), page("5.html"), page("5_2.html")]);
  } finally {
    site.options.pageDelay = 0;
  }
});

test("each stop of the previous-page walk is reported in a box and changes nothing", async () => {
  const cases = [
    ["21.html", "上一章的分页链接异常，已停止跳转。"],
    ["25.html", "上一章的分页链接异常，已停止跳转。"],
    ["27.html", "上一章链接指向了其他小说，已停止跳转。"],
    ["29.html", "无法可靠确认上一章的分页关系，已停止跳转。"],
  ];
  for (const [file, text] of cases) {
    await open(page(file));
    const seen = (await app.dialogs()).messages.length;
    await app.answer("message", null);
    await run(`await W.showPreviousChapter();`);
    const boxes = (await app.dialogs()).messages.slice(seen);
    assert.deepEqual(
      boxes.map((b) => [b.title, b.text]),
      [["上一章加载失败", text]],
      file,
    );
    const after = await state();
    assert.equal(after.url, page(file), file);
    assert.ok(after.text.startsWith(marker(Number(file.split(".")[0]), 1)), file);
  }
});

test("back and forward, and a new address drops the forward entries", async () => {
  await run(`T.settings.navigation = { entries: [], index: -1 }; T.saveSettings();`);
  for (const file of ["6.html", "7.html", "8.html"]) await open(page(file));
  assert.deepEqual((await state()).navigation, { entries: [page("6.html"), page("7.html"), page("8.html")], index: 2 });
  await open(page("8.html"));
  assert.equal((await state()).navigation.entries.length, 3, "the current entry is not added twice");
  await run(`await W.navigateBack();`);
  await run(`await W.navigateBack();`);
  let now = await state();
  assert.equal(now.url, page("6.html"));
  assert.equal(now.navigation.index, 0);
  await run(`await W.navigateBack();`);
  assert.equal((await state()).navigation.index, 0, "nothing before the first entry");
  await run(`await W.navigateForward();`);
  now = await state();
  assert.equal(now.url, page("7.html"));
  assert.equal(now.navigation.index, 1);
  await open(page("9.html"));
  assert.deepEqual((await state()).navigation, { entries: [page("6.html"), page("7.html"), page("9.html")], index: 2 });
  await run(`await W.navigateForward();`);
  assert.equal((await state()).url, page("9.html"));
});

test("a failed load keeps its address, and F5 tries it again", async () => {
  const address = site.url("/flaky/7.html");
  const failed = await open(address);
  assert.equal(failed.shown, false);
  assert.equal(failed.title, "网页加载失败");
  assert.ok(failed.text.endsWith("右键可重新输入网址。"), failed.text);
  assert.equal(failed.url, address);
  assert.equal(failed.key, `web:${address}`);
  assert.equal(failed.loading, false);
  const entries = failed.navigation.entries.length;
  await run(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "F5", bubbles: true, cancelable: true }));`);
  const reloaded = await waitFor(async () => {
    const s = await state();
    return s.text.startsWith(marker(7, 1)) && s;
  }, "the reloaded page");
  assert.equal(reloaded.url, address);
  assert.equal(reloaded.navigation.entries.length, entries, "a reload adds no entry");
});

test("a catalog arriving later adds the next-chapter button by itself", async () => {
  // Another book first, so that the catalog of book 1 is not known yet.
  await open(site.url("/book/2/5.html"));
  site.options.catalogDelay = 700;
  try {
    const result = await open(page("12.html"));
    assert.equal(result.shown, true);
    const early = await run(`return { has: R.hasNextChapter(), button: !!document.querySelector("#webText button") };`);
    assert.deepEqual(early, { has: false, button: false });
    await waitFor(() => run(`return !!document.querySelector("#webText button");`), "the button");
    const late = await run(`return { has: R.hasNextChapter(), next: R.currentContent.nextChapterURL };`);
    assert.deepEqual(late, { has: true, next: page("13.html") });
  } finally {
    site.options.catalogDelay = 0;
  }
  await run(`document.querySelector("#webText button").click();`);
  await waitFor(async () => (await state()).url === page("13.html"), "the next chapter");
});

test("the catalog window marks the current chapter and opens the chosen one", async () => {
  await open(`${page("14.html")}#top`);
  const pending = run(`await W.showCatalogWindow(); return T.settings.url;`);
  const tool = await newestToolWindow(app);
  const request = await run(`
    const key = Object.keys(localStorage).find((k) => k.startsWith("readerTool:"));
    return JSON.parse(localStorage.getItem(key));
  `);
  assert.equal(request.title, "章节目录");
  assert.equal(request.hint, "共 30 章；窗口最多显示 10 章，鼠标滚轮可连续滚动。");
  assert.equal(request.items.length, 30);
  assert.deepEqual(
    request.items.filter((i) => i.active).map((i) => i.value),
    [13],
  );
  assert.equal(request.items[13].title, "14. 第14章 风起五");
  await clickButton(app, tool.label, "17. ");
  assert.equal(await pending, page("17.html"));
});

test("the web history keeps one entry per book and moves it to the top", async () => {
  await open(page("3.html"));
  await open(site.url("/book/2/5.html"));
  await open(page("4.html"));
  const history = await run(`return stored().webHistory;`);
  const book1 = history.filter((h) => h.bookKey === page(""));
  assert.equal(book1.length, 1);
  assert.equal(history[0].bookKey, page(""));
  assert.equal(history[0].url, page("4.html"));
  assert.equal(history[0].bookTitle, `${new URL(site.origin).hostname}/book/1`);
  assert.equal(history[1].bookKey, site.url("/book/2/"));
  for (let i = 1; i < history.length; i++) assert.ok(history[i - 1].lastOpenedAt >= history[i].lastOpenedAt);
});
