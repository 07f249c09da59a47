import { test } from "node:test";
import assert from "node:assert/strict";
import {
  webDeps,
  findPreviousChapterPage,
  loadCatalog,
  inferNeighboursFromCatalog,
  recordWebHistory,
  catalogRequestOf,
  historyRequestOf,
  fetchArguments,
  contentOfPage,
} from "../../ui/js/web-reading.js";
import { WEB } from "../../ui/js/constants.js";
import { settings } from "../../ui/js/settings.js";
import * as reading from "../../ui/js/reading-state.js";

const { makeContent, setCurrentContent } = reading;

const SITE = "https://b.example";

// These cases hold the exact path: with the offline library off it is today's,
// call for call (tests/ui/library-reading.test.mjs has the library's own).
settings.library = { enabled: false };

/** A WebPage with every field present. */
function page(url, links = {}) {
  return {
    title: "章",
    text: "正文",
    url,
    host: new URL(url).host,
    bookTitle: "",
    nextPageUrl: "",
    previousPageUrl: "",
    nextChapterUrl: "",
    previousChapterUrl: "",
    catalogUrl: "",
    ...links,
  };
}

/**
 * Serves fetch_page from a table of pages; an entry may name a redirect
 * target. Records the addresses asked for.
 */
function serve(pages, redirects = {}) {
  const asked = [];
  webDeps.invoke = async (command, args) => {
    assert.equal(command, "fetch_page");
    asked.push(args.url);
    const final = redirects[args.url] ?? args.url;
    if (!pages[final]) throw new Error("网页请求失败：HTTP 404");
    return pages[final];
  };
  return asked;
}

const always = () => true;

test("the walk follows the previous chapter's pages to its last one", async () => {
  const current = `${SITE}/book/1/20.html`;
  const content = makeContent("web", `web:${current}`, "x", { previousChapterURL: `${SITE}/book/1/19.html#top` });
  const asked = serve({
    [`${SITE}/book/1/19.html`]: page(`${SITE}/book/1/19.html`, { nextPageUrl: `${SITE}/book/1/19_2.html` }),
    [`${SITE}/book/1/19_2.html`]: page(`${SITE}/book/1/19_2.html`, {
      previousPageUrl: `${SITE}/book/1/19.html`,
      nextPageUrl: `${SITE}/book/1/19_3.html#x`,
    }),
    [`${SITE}/book/1/19_3.html`]: page(`${SITE}/book/1/19_3.html`, { nextPageUrl: current }),
  });
  assert.equal(await findPreviousChapterPage(content, current, always), `${SITE}/book/1/19_3.html`);
  assert.deepEqual(asked, [`${SITE}/book/1/19.html`, `${SITE}/book/1/19_2.html`, `${SITE}/book/1/19_3.html`]);
});

test("a previous-page link is the target without any fetch", async () => {
  const content = makeContent("web", "k", "x", { previousPageURL: `${SITE}/1_1.html`, previousChapterURL: `${SITE}/0.html` });
  const asked = serve({});
  assert.equal(await findPreviousChapterPage(content, `${SITE}/1_2.html`, always), `${SITE}/1_1.html`);
  assert.equal(await findPreviousChapterPage(makeContent("web", "k", "x"), `${SITE}/1.html`, always), "");
  assert.deepEqual(asked, []);
});

test("the walk stops with its own texts when the links do not belong together", async () => {
  const current = `${SITE}/book/1/20.html`;
  const prev = `${SITE}/book/1/19.html`;
  const bad = "上一章的分页链接异常，已停止跳转。";
  const cases = [
    {
      name: "page 2 links back to page 1",
      pages: {
        [prev]: page(prev, { nextPageUrl: `${SITE}/book/1/19_2.html` }),
        [`${SITE}/book/1/19_2.html`]: page(`${SITE}/book/1/19_2.html`, { nextPageUrl: prev }),
      },
      error: bad,
    },
    {
      name: "redirect to another origin",
      pages: { "https://other.example/19.html": page("https://other.example/19.html") },
      redirects: { [prev]: "https://other.example/19.html" },
      error: bad,
    },
    {
      name: "link to another origin",
      link: "https://other.example/book/1/19.html",
      pages: {},
      error: bad,
    },
    {
      name: "the previous chapter is the current page",
      link: `${current}#a`,
      pages: {},
      error: bad,
    },
    {
      name: "redirect back to the current page",
      pages: { [current]: page(current) },
      redirects: { [prev]: current },
      error: bad,
    },
    {
      name: "another book's catalog",
      catalog: `${SITE}/book/1/`,
      pages: { [prev]: page(prev, { catalogUrl: `${SITE}/book/2/` }) },
      error: "上一章链接指向了其他小说，已停止跳转。",
    },
    {
      name: "a next page in another folder without a catalog or a back link",
      pages: {
        [prev]: page(prev, { nextPageUrl: `${SITE}/other/19_2.html` }),
        [`${SITE}/other/19_2.html`]: page(`${SITE}/other/19_2.html`),
      },
      error: "无法可靠确认上一章的分页关系，已停止跳转。",
    },
    {
      name: "a fetch error",
      pages: {},
      error: "网页请求失败：HTTP 404",
    },
  ];
  for (const c of cases) {
    const content = makeContent("web", `web:${current}`, "x", {
      previousChapterURL: c.link ?? prev,
      catalogURL: c.catalog ?? "",
    });
    serve(c.pages, c.redirects);
    await assert.rejects(findPreviousChapterPage(content, current, always), { message: c.error }, c.name);
  }
});

test("pages in another folder are accepted when they link back to the page before", async () => {
  const current = `${SITE}/book/1/20.html`;
  const prev = `${SITE}/book/1/19.html`;
  const content = makeContent("web", `web:${current}`, "x", { previousChapterURL: prev });
  serve({
    [prev]: page(prev, { nextPageUrl: `${SITE}/pages/19_2.html` }),
    [`${SITE}/pages/19_2.html`]: page(`${SITE}/pages/19_2.html`, { previousPageUrl: `${prev}#p` }),
  });
  assert.equal(await findPreviousChapterPage(content, current, always), `${SITE}/pages/19_2.html`);
});

test("a chapter of more than 100 pages stops the walk", async () => {
  const current = `${SITE}/book/1/20.html`;
  const pages = {};
  for (let i = 1; i <= 101; i++) {
    const url = `${SITE}/book/1/19_${i}.html`;
    pages[url] = page(url, { nextPageUrl: `${SITE}/book/1/19_${i + 1}.html` });
  }
  const asked = serve(pages);
  const content = makeContent("web", `web:${current}`, "x", { previousChapterURL: `${SITE}/book/1/19_1.html` });
  await assert.rejects(findPreviousChapterPage(content, current, always), {
    message: "上一章分页数量异常，已停止跳转，请反馈该章节网址。",
  });
  assert.equal(asked.length, 100);
});

test("the walk ends silently once the reader moved on", async () => {
  const current = `${SITE}/book/1/20.html`;
  const prev = `${SITE}/book/1/19.html`;
  let still = true;
  const asked = serve({ [prev]: page(prev, { nextPageUrl: `${SITE}/book/1/19_2.html` }) });
  const inner = webDeps.invoke;
  webDeps.invoke = async (command, args) => {
    const answer = await inner(command, args);
    still = false;
    return answer;
  };
  const content = makeContent("web", `web:${current}`, "x", { previousChapterURL: prev });
  assert.equal(await findPreviousChapterPage(content, current, () => still), "");
  assert.equal(asked.length, 1);
});

test("catalog requests are shared, failures are not remembered, then neighbours are filled", async () => {
  settings.url = `${SITE}/book/1/5.html`;
  const boxes = [];
  webDeps.message = async (text, options) => boxes.push([options.title, text]);
  let calls = 0;
  webDeps.invoke = async () => {
    calls += 1;
    throw new Error("目录请求失败");
  };
  assert.deepEqual(await loadCatalog(true), []);
  assert.deepEqual(boxes, []);
  assert.deepEqual(await loadCatalog(false), []);
  assert.deepEqual(boxes, [["目录加载失败", "目录请求失败"]]);
  assert.equal(calls, 2, "an empty answer is asked again");

  const chapters = Array.from({ length: 8 }, (_, i) => ({ title: `第${i + 1}章`, url: `${SITE}/book/1/${i + 1}.html` }));
  let release;
  webDeps.invoke = (command, args) => {
    calls += 1;
    assert.deepEqual([command, args], ["fetch_catalog", { url: settings.url }]);
    return new Promise((resolve) => (release = () => resolve({ title: "", url: "", chapters })));
  };
  const first = loadCatalog(true);
  const second = loadCatalog(false);
  release();
  assert.deepEqual(await first, chapters);
  assert.equal(await second, await first);
  assert.equal(calls, 3, "one request for both callers");
  assert.equal(await loadCatalog(), chapters, "kept once known");
  assert.equal(calls, 3);

  // The page gives a previous link but no next one: only the missing one is filled.
  setCurrentContent(makeContent("web", `web:${settings.url}`, "x", { previousChapterURL: `${SITE}/own-previous.html` }));
  settings.url = `${SITE}/book/1/5.html/#frag`;
  assert.equal(inferNeighboursFromCatalog(), true);
  assert.equal(reading.currentContent.previousChapterURL, `${SITE}/own-previous.html`);
  assert.equal(reading.currentContent.nextChapterURL, `${SITE}/book/1/6.html`);
  assert.equal(inferNeighboursFromCatalog(), false, "nothing left to fill");

  settings.url = `${SITE}/book/1/8.html`;
  setCurrentContent(makeContent("web", "k", "x"));
  assert.equal(inferNeighboursFromCatalog(), true);
  assert.equal(reading.currentContent.previousChapterURL, `${SITE}/book/1/7.html`);
  assert.equal(reading.currentContent.nextChapterURL, "", "the last chapter has no next one");
  settings.url = `${SITE}/elsewhere.html`;
  setCurrentContent(makeContent("web", "k", "x"));
  assert.equal(inferNeighboursFromCatalog(), false);
  setCurrentContent(makeContent("local", "k", "x"));
  settings.url = `${SITE}/book/1/5.html`;
  assert.equal(inferNeighboursFromCatalog(), false, "local content is never touched");
});

test("the option 智能提取正文 adds smart to the fetch calls, and only then", async () => {
  const address = `${SITE}/book/1/3.html`;
  settings.smartExtraction = false;
  assert.deepEqual(fetchArguments(address), { url: address }, "off: the exact call, unchanged");
  settings.smartExtraction = true;
  assert.deepEqual(fetchArguments(address), { url: address, smart: true });
  const content = makeContent("web", "k", "x", { previousChapterURL: `${SITE}/book/1/2.html` });
  const calls = [];
  webDeps.invoke = async (command, args) => {
    calls.push([command, args]);
    return page(`${SITE}/book/1/2.html`);
  };
  assert.equal(await findPreviousChapterPage(content, address, always), `${SITE}/book/1/2.html`);
  assert.deepEqual(calls, [["fetch_page", { url: `${SITE}/book/1/2.html`, smart: true }]]);
  settings.smartExtraction = false;
});

test("web history: one entry per book, moved to the top", () => {
  settings.webHistory = [
    { bookKey: "https://x.example/", bookTitle: "旧书", url: "https://x.example/1.html", chapterTitle: "a", lastOpenedAt: 50 },
  ];
  let clock = 100;
  webDeps.now = () => clock;
  recordWebHistory(page(`${SITE}/book/1/5.html`, { title: "第五章", catalogUrl: `${SITE}/book/1/` }));
  clock = 200;
  recordWebHistory(page("https://x.example/2.html", { title: "" }));
  clock = 300;
  recordWebHistory(page(`${SITE}/book/1/6.html`, { title: "第六章", catalogUrl: `${SITE}/book/1/` }));
  assert.deepEqual(settings.webHistory, [
    {
      bookKey: `${SITE}/book/1/`,
      bookTitle: "b.example/book/1",
      url: `${SITE}/book/1/6.html`,
      chapterTitle: "第六章",
      lastOpenedAt: 300,
    },
    { bookKey: "https://x.example/", bookTitle: "旧书", url: "https://x.example/2.html", chapterTitle: "网页正文", lastOpenedAt: 200 },
  ]);
});

test("catalog and history list requests", () => {
  const entries = [
    { title: "第一章", url: "u1" },
    { title: "长".repeat(150), url: "u2" },
  ];
  const request = catalogRequestOf(entries, 1);
  assert.equal(request.hint, "共 2 章；窗口最多显示 10 章，鼠标滚轮可连续滚动。");
  assert.equal(request.searchable, true);
  assert.equal(request.pageSize, undefined);
  assert.deepEqual(request.items[0], { title: "1. 第一章", value: 0 });
  assert.equal(request.items[1].title, `2. ${"长".repeat(100)}`);
  assert.equal(request.items[1].active, true);

  const local = historyRequestOf("local", [
    { path: "/books/甲.txt", name: "甲.txt", chapterTitle: "第三章" },
    { path: "C:\\books\\乙.txt", chapterTitle: "" },
  ]);
  assert.deepEqual(
    local.items.map((i) => i.title),
    ["1. 甲.txt — 上次读到：第三章", "2. 乙.txt — 上次读到：正文"],
  );
  assert.equal(local.title, "本地文本历史记录");
  assert.equal(local.pageSize, 100);
  assert.equal(local.hint, "共 2 本；鼠标滚轮浏览，可按书名或章节搜索。");
  const web = historyRequestOf("web", [{ url: `${SITE}/book/9/1.html`, bookTitle: "", chapterTitle: "" }]);
  assert.deepEqual(web.items, [{ title: "1. b.example/book/9 — 上次读到：网页正文", value: 0 }]);
  assert.equal(web.title, "网页阅读历史记录");
});

test("a page without text says why: too deeply nested, or not enough text", () => {
  const url = `${SITE}/book/1/3.html`;
  const cases = [
    [{ text: "" }, WEB.noText],
    [{ text: " \u3000\n" }, WEB.noText],
    [{ text: "", nestingTooDeep: true }, WEB.tooDeep],
    // What came before the cut is shown as it is.
    [{ text: "前面的正文", nestingTooDeep: true }, "前面的正文"],
    [{ text: "正文" }, "正文"],
  ];
  for (const [fields, shown] of cases) {
    assert.equal(contentOfPage({ ...page(url), ...fields }).text, shown, JSON.stringify(fields));
  }
  assert.equal(WEB.tooDeep, "网页结构嵌套过深，无法提取正文。");
});
