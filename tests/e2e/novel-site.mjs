// A made-up web novel served on 127.0.0.1 for the reader's end-to-end tests:
// a catalog of 30 chapters, chapters of one to three pages, and a few pages
// that misbehave on purpose. A test can make book 1 slow, failing or busy
// (429 with Retry-After), add chapters to its catalog, and stop the site.

import http from "node:http";

export const CHAPTERS = 30;

/** Pages of a chapter: one to three. */
export function pagesOf(chapter) {
  return 1 + (chapter % 3);
}

/** The page's own file name: 7.html for page 1, 7_2.html for page 2. */
export function fileOf(chapter, page = 1) {
  return page === 1 ? `${chapter}.html` : `${chapter}_${page}.html`;
}

/** A sentence that names its chapter and page, so a test can tell pages apart. */
export function marker(chapter, page = 1) {
  return `第${chapter}章第${page}页`;
}

const ordinal = (n) => "一二三四五六七八九十"[n - 1] ?? String(n);

function chapterTitle(chapter) {
  return `第${chapter}章 风起${ordinal((chapter % 10) + 1)}`;
}

function html(title, body) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;
}

function link(href, text) {
  return `<a href="${href}">${text}</a>`;
}

// Chapters added to the catalog after the start (options.addedChapters).
let latestChapter = CHAPTERS;

function chapterPage(chapter, page) {
  const total = pagesOf(chapter);
  const nav = [];
  if (page > 1) nav.push(link(fileOf(chapter, page - 1), "上一页"));
  if (chapter > 1) nav.push(link(previousChapterHref(chapter), "上一章"));
  nav.push(link("/book/1/", "目录"));
  // Chapter 12 forgets its next-chapter link; only the catalog knows it.
  if (chapter < latestChapter && chapter !== 12) nav.push(link(fileOf(chapter + 1), "下一章"));
  if (page < total) nav.push(link(nextPageHref(chapter, page), "下一页"));
  const paragraphs = Array.from(
    { length: 6 },
    (_, i) => `<p>\u3000\u3000${marker(chapter, page)}，第${i + 1}段。少年推开木门，山风带着松香吹进屋里，远处传来钟声。</p>`,
  ).join("\n");
  return html(
    `${chapterTitle(chapter)} - 风起书`,
    `<h1>${chapterTitle(chapter)}（${page}/${total}）</h1><div class="nav">${nav.join(" ")}</div><div id="content">${paragraphs}</div>`,
  );
}

function previousChapterHref(chapter) {
  // Chapter 25's link goes through a redirect to another origin.
  if (chapter === 25) return "/away/24.html";
  // Chapter 27's link leads into another book.
  if (chapter === 27) return "/book/2/5.html";
  // Chapter 29's link redirects to a folder that is not the book's and has no catalog link.
  if (chapter === 29) return "/loose/28.html";
  return fileOf(chapter - 1);
}

function nextPageHref(chapter, page) {
  // Page 2 of chapter 20 points back at page 1.
  if (chapter === 20 && page === 2) return fileOf(20, 1);
  return fileOf(chapter, page + 1);
}

function catalogPage() {
  const items = Array.from({ length: latestChapter }, (_, i) => `<li>${link(fileOf(i + 1), chapterTitle(i + 1))}</li>`);
  return html("风起书 目录", `<h1>风起书</h1><ul>${items.join("")}</ul>`);
}

function otherBookPage() {
  const text = Array.from({ length: 4 }, () => "<p>另一本书的正文，和风起书毫无关系，只是用来检查跳转。</p>").join("");
  return html("别的书", `<h1>第5章 别处</h1>${link("/book/2/", "目录")}<div id="content">${text}</div>`);
}

function loosePage() {
  const text = Array.from({ length: 4 }, () => "<p>散落的页面，没有目录链接，也不在书的文件夹里。</p>").join("");
  return html("散页", `<h1>第28章 散页</h1><div id="content">${text}</div>`);
}

// A second book laid out as many real sites are: a menu-heavy body, a script
// inside the text's container, site notices, and its first chapter over three
// pages; its catalog numbers entries "1、", "2、" and opens with the newest ones.
export const SMART_CHAPTERS = 12;

/** The paragraphs of the smart book's chapter 1, page by page. */
export function smartParagraphs(page) {
  return Array.from({ length: 3 }, (_, i) => `第${page}页第${i + 1}段，雨一直下，屋檐下的灯笼晃个不停。`);
}

function smartMenu() {
  const items = ["首页", "玄幻", "仙侠", "都市", "历史", "排行", "完本", "书架", "作者专区", "手机版"];
  return `<div class="menu">${items.map((item, i) => link(`/sort/${i}/`, item)).join(" | ")}</div>`;
}

function smartChapterPage(chapter, page) {
  const total = chapter === 1 ? 3 : 1;
  const next = page < total ? link(`/smart/${chapter}_${page + 1}.html`, "下一页") : link(`/smart/${chapter + 1}.html`, "下一章");
  const previous = chapter > 1 ? link(`/smart/${chapter - 1}.html`, "上一章") : "";
  const text = (chapter === 1 ? smartParagraphs(page) : [`第${chapter}章的正文，只有一段。`]).join("<br><br>");
  return html(
    `雨夜书_第${chapter}章 雨夜_某某小说网`,
    `${smartMenu()}${smartMenu()}<div class="crumb">当前位置：${link("/", "首页")} &gt; ${link("/smart/", "雨夜书")} &gt; 第${chapter}章</div>` +
      `<h1>第${chapter}章 雨夜</h1><div class="bar">${previous} ${link("/smart/", "目录")} ${next}</div>` +
      `<div id="content"><script>if(rSetDef()[4]==1){document.body.className="night";}GetCol();</script>` +
      `请记住本站域名：www.example-novel.com<br><br>${text}<br><br>` +
      (page < total ? `本章未完，点击下一页继续阅读<br>第${page}/${total}页` : "") +
      `</div><div class="bar">${previous} ${link("/smart/", "目录")} ${next}</div>${smartMenu()}`,
  );
}

function smartCatalogPage() {
  const entry = (n) => `<li>${link(`/smart/${n}.html`, `${n}、雨夜${n}`)}</li>`;
  const all = Array.from({ length: SMART_CHAPTERS }, (_, i) => entry(i + 1)).join("");
  const newest = [SMART_CHAPTERS - 1, SMART_CHAPTERS].map(entry).join("");
  return html(
    "雨夜书最新章节列表_某某小说网",
    `${smartMenu()}<h1>雨夜书</h1><div class="intro">最新章节</div><ul>${newest}</ul>` +
      `<div class="intro">章节列表</div><ul>${all}</ul>`,
  );
}

/**
 * Starts the site.
 * @returns {Promise<{origin: string, otherOrigin: string, url: (path: string) => string,
 *   requests: string[], served: string[], log: object[], options: object, stop: () => Promise<void>, close: () => Promise<void>}>}
 *   `served` lists the pages whose 200 answer went out whole, `log` every answer begun
 *   ({path, status, at} with the site's clock); `options` are read at each request:
 *   catalogDelay and pageDelay (ms), addedChapters (book 1's catalog grows by that many),
 *   failing (paths answered with 500), busy ({count, retryAfter}: the next count chapter
 *   pages of book 1 are answered 429 with that Retry-After in seconds).
 */
export async function startNovelSite() {
  const requests = [];
  // pageDelay: milliseconds before each chapter page of book 1 is answered.
  const options = { catalogDelay: 0, pageDelay: 0, addedChapters: 0, failing: new Set(), busy: { count: 0, retryAfter: 1 } };
  const served = [];
  const log = [];
  const failedOnce = new Set();
  let origin = "";
  let otherOrigin = "";
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, origin);
    requests.push(url.pathname + url.search);
    latestChapter = CHAPTERS + options.addedChapters;
    const send = (status, body, headers = {}) => {
      // The reader may be gone (killed) while a slow answer waited.
      if (response.destroyed) return;
      response.writeHead(status, { "content-type": "text/html; charset=utf-8", ...headers });
      log.push({ path: url.pathname + url.search, status, at: Date.now() });
      if (status === 200) response.on("finish", () => served.push(url.pathname + url.search));
      response.end(body);
    };
    if (options.failing.has(url.pathname)) return send(500, "broken");
    let match;
    if (url.pathname === "/book/1/") {
      setTimeout(() => send(200, catalogPage()), options.catalogDelay);
      return undefined;
    }
    if ((match = /^\/book\/1\/(\d+)(?:_(\d+))?\.html$/.exec(url.pathname))) {
      const chapter = Number(match[1]);
      const page = Number(match[2] ?? 1);
      if (chapter < 1 || chapter > latestChapter || page > pagesOf(chapter)) return send(404, "missing");
      if (options.busy.count > 0) {
        options.busy.count -= 1;
        return send(429, "slow down", { "retry-after": String(options.busy.retryAfter) });
      }
      if (options.pageDelay > 0) {
        setTimeout(() => send(200, chapterPage(chapter, page)), options.pageDelay);
        return undefined;
      }
      return send(200, chapterPage(chapter, page));
    }
    if (url.pathname === "/book/2/5.html") return send(200, otherBookPage());
    if (url.pathname === "/smart/") return send(200, smartCatalogPage());
    if ((match = /^\/smart\/(\d+)(?:_(\d+))?\.html$/.exec(url.pathname))) {
      const chapter = Number(match[1]);
      const page = Number(match[2] ?? 1);
      if (chapter < 1 || chapter > SMART_CHAPTERS || page > (chapter === 1 ? 3 : 1)) return send(404, "missing");
      return send(200, smartChapterPage(chapter, page));
    }
    if (url.pathname === "/loose/28.html") return send(302, "", { location: "/elsewhere/28.html" });
    if (url.pathname === "/elsewhere/28.html") return send(200, loosePage());
    if (url.pathname === "/away/24.html") return send(302, "", { location: `${otherOrigin}/book/1/24.html` });
    // Fails the first time it is asked for, then serves a chapter.
    if ((match = /^\/flaky\/(\d+)\.html$/.exec(url.pathname))) {
      if (!failedOnce.has(url.pathname)) {
        failedOnce.add(url.pathname);
        return send(503, "busy");
      }
      return send(200, chapterPage(Number(match[1]), 1));
    }
    if ((match = /^\/slow\/(\d+)\.html$/.exec(url.pathname))) {
      const delay = Number(url.searchParams.get("ms") ?? 1500);
      const chapter = Number(match[1]);
      setTimeout(() => send(200, chapterPage(chapter, 1)), delay);
      return undefined;
    }
    return send(404, "missing");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  origin = `http://127.0.0.1:${port}`;
  // The same server under another host name is another origin.
  otherOrigin = `http://localhost:${port}`;
  return {
    origin,
    otherOrigin,
    url: (path) => origin + path,
    requests,
    served,
    log,
    options,
    // Gone: connections are refused from now on.
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
