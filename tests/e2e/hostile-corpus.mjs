// Hostile input made on the spot (never stored as big files): web pages with
// a title of megabytes, a link target of a megabyte and markup in every
// field, served on 127.0.0.1; local books with a heading line of megabytes,
// markup everywhere, and one that grows while it is read. Shared by the
// end-to-end test and the stall benchmark.

import http from "node:http";
import { writeFileSync, openSync, writeSync, closeSync, mkdirSync } from "node:fs";
import net from "node:net";
import path from "node:path";

const PARAGRAPHS = Array.from({ length: 40 }, (_, i) => `<p>\u3000\u3000第${i + 1}段：风从山谷里吹来，带着潮湿的泥土气息，远处的灯火一盏一盏熄灭。</p>`).join("\n");

/** Markup that would run or show if any field were taken as HTML. */
export const MARKUP = `<img src=x onerror="globalThis.__hostile=1"><script>globalThis.__hostile=2</script><b>粗</b>`;
const escaped = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

/** The text a normal chapter page shows first, so a test can recognise it. */
export const NORMAL_MARKER = "第1段：风从山谷里吹来";

function page(title, body) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;
}

const pages = {
  "/normal/1.html": () =>
    page("第1章 平常 - 书", `<h1>第1章 平常</h1><a href="/normal/">目录</a><a href="/normal/2.html">下一章</a><div id="content">${PARAGRAPHS}</div>`),
  "/normal/": () => page("书", `<h1>平常书</h1>${Array.from({ length: 5 }, (_, i) => `<a href="/normal/${i + 1}.html">第${i + 1}章 平常</a>`).join("")}`),
  // A 3,000,000-character heading: 3 MB, well under the page limit.
  "/title.html": () => page("站", `<h1>第1章 ${"题".repeat(1000)}${"t".repeat(3_000_000 - 1004)}</h1><div id="content">${PARAGRAPHS}</div>`),
  // Link targets of a megabyte, where the catalog and the next chapter are.
  "/link.html": () => {
    const huge = `/normal/${"l".repeat(1_000_000)}.html`;
    return page("第1章 长链", `<h1>第1章 长链</h1><a href="${huge}">目录</a><a href="${huge}">下一章</a><div id="content">${PARAGRAPHS}</div>`);
  },
  // Markup in the title, the heading, the text, the link texts and the catalog's entries.
  "/markup.html": () =>
    page(
      escaped(MARKUP),
      `<h1>${escaped(MARKUP)}</h1><a href="/markup-catalog.html">目录</a><a href="/markup.html?n">下一章</a>` +
        `<div id="content">${PARAGRAPHS}<p>${escaped(MARKUP)}</p></div>`,
    ),
  // A chapter of a book whose catalog has 60,000 entries (about 3 MB, under the page limit).
  "/big/1.html": () =>
    page("第1章 平常 - 长书", `<h1>第1章 平常</h1><a href="/big/">目录</a><a href="/big/2.html">下一章</a><div id="content">${PARAGRAPHS}</div>`),
  "/big/": () => page("长书", `<h1>长书</h1>${bigCatalogLinks()}`),
  "/markup-catalog.html": () =>
    page(escaped(MARKUP), `<h1>${escaped(MARKUP)}</h1>${Array.from({ length: 3 }, (_, i) => `<a href="/markup.html?${i}">第${i + 1}章 ${escaped(MARKUP)}</a>`).join("")}`),
};

/** Entries of the long catalog. */
export const BIG_CATALOG_SIZE = 60_000;

let bigLinks = null;
function bigCatalogLinks() {
  bigLinks ??= Array.from({ length: BIG_CATALOG_SIZE }, (_, i) => `<a href="/big/${i + 1}.html">第${i + 1}章 风起云涌</a>`).join("\n");
  return bigLinks;
}

/**
 * Serves the hostile pages and a normal book on 127.0.0.1.
 * @returns {Promise<{url: (p: string) => string, close: () => Promise<void>}>}
 */
export async function startHostileSite() {
  const server = http.createServer((request, response) => {
    const make = pages[new URL(request.url, "http://x").pathname];
    response.writeHead(make ? 200 : 404, { "content-type": "text/html; charset=utf-8" });
    response.end(make ? make() : "missing");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    url: (p) => origin + p,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}

/** The hostile web pages by name. */
export const WEB_CASES = ["/title.html", "/link.html", "/markup.html"];

/**
 * Writes the hostile local books into `folder`.
 * @returns {{heading: string, markup: string}} their paths
 */
export function writeHostileBooks(folder) {
  const heading = path.join(folder, "heading.txt");
  // One heading line of 7,000,000 characters, then an ordinary chapter.
  writeFileSync(heading, `第1章 ${"h".repeat(7_000_000 - 4)}\n正文一。\n第2章 平常\n正文二。\n`);
  const markup = path.join(folder, `${MARKUP.replace(/\//g, "|")}.txt`);
  writeFileSync(markup, `第1章 ${MARKUP}\n${MARKUP}\n第2章 ${MARKUP}\n正文。\n`);
  return { heading, markup };
}

/**
 * A file of `start` bytes that keeps growing by `step` bytes every `every`
 * milliseconds until `end` bytes or until stopped.
 * @returns {{path: string, stop: () => void}}
 */
export function growingBook(folder, { start = 19 << 20, end = 60 << 20, step = 1 << 20, every = 20 } = {}) {
  const file = path.join(folder, "growing.txt");
  const line = "第1章 生长\n" + "长".repeat(1000) + "\n";
  const chunk = Buffer.from(line.repeat(Math.ceil(step / Buffer.byteLength(line)))).subarray(0, step);
  const fd = openSync(file, "w");
  for (let written = 0; written < start; written += chunk.length) writeSync(fd, chunk, 0, Math.min(chunk.length, start - written));
  let size = start;
  const timer = setInterval(() => {
    if (size >= end) return;
    writeSync(fd, chunk);
    size += chunk.length;
  }, every);
  let stopped = false;
  return {
    path: file,
    stop() {
      if (stopped) return;
      stopped = true;
      clearInterval(timer);
      closeSync(fd);
    },
  };
}

// ---- Second start, instance socket (second round) ----------------------------

/**
 * Connects to the reader's instance socket in `runtimeDir` and sends the
 * first four bytes of a frame header (`01 00 00 00`), then nothing.
 * @returns {Promise<{closed: () => boolean, end: () => void}>} whether the reader has let go of it yet
 */
export function halfSentInstanceMessage(runtimeDir) {
  return new Promise((resolve, reject) => {
    const socket = net.createConnection(path.join(runtimeDir, "com.sornel.reader-siw"));
    let closed = false;
    socket.on("close", () => (closed = true));
    socket.on("error", () => {});
    socket.once("connect", () => {
      socket.write(Buffer.from([1, 0, 0, 0]));
      resolve({ closed: () => closed, end: () => socket.destroy() });
    });
    socket.once("error", reject);
  });
}

/**
 * Books whose paths a second start's "|"-joined, UTF-8-repaired arguments
 * would break: a name holding "|", a folder holding "|" for a relative
 * path, and a name that is not UTF-8 (GBK bytes).
 * @returns {{folder: string, bar: string, barFolder: string, raw: Buffer}}
 */
export function writeUnsplittableBooks(folder) {
  const book = (file, title) => writeFileSync(file, `${title}\n\n第一章 开端\n\n${title}的正文。\n`);
  mkdirSync(path.join(folder, "books"), { recursive: true });
  mkdirSync(path.join(folder, "fold|er"), { recursive: true });
  const bar = path.join(folder, "books", "a|b.txt");
  book(bar, "竖线书");
  const barFolder = path.join(folder, "fold|er");
  book(path.join(barFolder, "rel.txt"), "相对书");
  const raw = Buffer.concat([Buffer.from(`${folder}/`), Buffer.from([0xb6, 0xc1]), Buffer.from(".txt")]);
  book(raw, "字节书");
  return { folder, bar, barFolder, raw };
}

// ---------------------------------------------------------------------------
// Books for the smart split's table of contents and for the full-text search:
// a table of 600,000 contents entries, a word on every one of 19 MB of
// characters, an empty chapter whose placeholder holds the word searched,
// and normal books of the same sizes to measure them against.

/** Entries of the long table of contents (17.8 MB in all). */
export const LONG_CONTENTS_SIZE = 600_000;

/** Writes a file from pieces, a megabyte at a time, never the whole text at once. */
function writePieces(file, pieces) {
  const fd = openSync(file, "w");
  let buffered = [];
  let size = 0;
  const flush = () => {
    writeSync(fd, buffered.join(""));
    buffered = [];
    size = 0;
  };
  for (const piece of pieces) {
    buffered.push(piece);
    size += piece.length;
    if (size > 1 << 20) flush();
  }
  flush();
  closeSync(fd);
}

/**
 * "书", a table of `entries` headings "第k章", then as many chapters, each a
 * heading and the one character "字".
 * @returns {string} its path
 */
export function writeLongContentsBook(folder, entries = LONG_CONTENTS_SIZE) {
  const file = path.join(folder, "long-contents.txt");
  writePieces(file, (function* () {
    yield "书\n";
    for (let k = 1; k <= entries; k++) yield `第${k}章\n`;
    for (let k = 1; k <= entries; k++) yield `第${k}章\n字\n`;
  })());
  return file;
}

/** Hits of 长 in the book of 长. */
export const MANY_HITS = 6_333_333;
/** The most hits a search lists. */
export const LISTED_HITS = 10_000;

/**
 * 19 MB of 长 (MANY_HITS of them) in lines of 1,000, a heading without one every 500 lines.
 * @returns {string} its path
 */
export function writeManyHitsBook(folder) {
  const file = path.join(folder, "many-hits.txt");
  const line = "长".repeat(1000);
  writePieces(file, (function* () {
    let left = MANY_HITS;
    for (let n = 0; left > 0; n++) {
      if (n % 500 === 0) yield `第${n / 500 + 1}章 卷\n`;
      const take = Math.min(1000, left);
      yield (take === 1000 ? line : "长".repeat(take)) + "\n";
      left -= take;
    }
  })());
  return file;
}

/** A normal novel of about `bytes` (UTF-8): chapters of 185 lines, the word 钟声 once in each. */
export function writeNormalNovel(folder, name, bytes) {
  const file = path.join(folder, name);
  const body =
    "\u3000\u3000山风吹过石谷，少年握紧了手中的剑，远处的灯火一盏一盏熄灭。\n".repeat(184) +
    "\u3000\u3000他听见远处的钟声，捡起一块灵石。\n";
  const chapterBytes = Buffer.byteLength(body) + 30;
  writePieces(file, (function* () {
    for (let c = 1; c * chapterBytes <= bytes; c++) yield `第${c}章 石谷之${c}\n${body}`;
  })());
  return file;
}

/** The word searched in the normal novel: once a chapter. */
export const NORMAL_NEEDLE = "钟声";

/**
 * An empty first chapter, then one whose text lacks the word 正文, which only
 * the empty chapter's placeholder "（本章暂无正文）" holds.
 * @returns {string} its path
 */
export function writeEmptyChapterBook(folder) {
  const file = path.join(folder, "empty-chapter.txt");
  writeFileSync(file, "第1章 甲\n第2章 乙\n\u3000\u3000这里是第二章的内容，没有那个词。\n");
  return file;
}

// ---------------------------------------------------------------------------
// Page bounds: a page of millions of elements, a chapter nested beyond the
// parser's depth bound, and a chapter whose pages link round in a cycle.

/** Empty paragraphs in the page of too many elements (12 MB, under the size limit). */
export const MANY_ELEMENTS = 4_000_000;
/** Nesting around the deep chapter; the parser follows 10,000 levels. */
export const DEEP_LEVELS = 50_000;

let manyElements = null;
Object.assign(pages, {
  "/bounds/many.html": () => (manyElements ??= "<p>".repeat(MANY_ELEMENTS)),
  "/bounds/deep.html": () => page("第100章 深处 - 书", `${"<div>".repeat(DEEP_LEVELS)}<h1>第100章 深处</h1><div id="content">${PARAGRAPHS}</div>`),
  // Page 2 leads back to page 1 as its next page, and on to chapter 101.
  "/bounds/100.html": () =>
    page("第100章 回环 - 书", `<h1>第100章 回环（第1/2页）</h1><div id="content">${PARAGRAPHS}</div><a href="/bounds/99.html">上一章</a><a href="/bounds/100_2.html">下一页</a>`),
  "/bounds/100_2.html": () =>
    page(
      "第100章 回环 - 书",
      `<h1>第100章 回环（第2/2页）</h1><div id="content"><p>第二页：山那边的村子亮起了灯，一条小路通向远方的河岸。</p></div>` +
        `<a href="/bounds/100.html">上一页</a><a href="/bounds/100.html">下一页</a><a href="/bounds/101.html">下一章</a>`,
    ),
  "/bounds/101.html": () => page("第101章 出口 - 书", `<h1>第101章 出口</h1><div id="content">${PARAGRAPHS}</div><a href="/bounds/100.html">上一章</a>`),
});
