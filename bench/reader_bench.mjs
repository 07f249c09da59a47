// Reading-surface and local-book timings in the real program, each printed as
// a ratio against a reference measured in the same run and the same page:
//   strip step      moveText(+1) on a 10,000-character chapter at 900 x 40,
//                   against one bare layout probe (set the text, read its width);
//   probes/render   layout probes per strip render (a count, no reference needed);
//   lines render    render() of a 200,000-character chapter at 900 x 600,
//                   against putting the same text in the element and forcing layout;
//   open 20 MB      a GBK novel from the open to the first chapter on screen, split
//                   into its parts, against a 20 KB book opened the same way and
//                   against the whole text taken by the page (how it came before);
//   search          a two-character word with 10,000 hits, against the open;
//   smart open      the same novel, and a hard-wrapped one with its own table of contents,
//                   opened with smart chapters, against the exact open of the same file;
//   book memory     anonymous PSS of all processes, settled, with the novel open against
//                   with a 20 KB book open, as a multiple of the novel's text in UTF-16,
//                   in either view (the core holds the text, the page one chapter);
//   tool window     from the request to a drawn prompt, taken from the prepared window,
//                   against one created for the request (a second window asked while the
//                   first is up, before another is prepared);
//   next chapter    from "下一章" to the next page shown with its background fetch landed,
//                   against opening a page by download, on a site answering after 500 ms;
//   open EPUB       a 5 MB EPUB of 300 chapters from the open to the first chapter on screen,
//                   against a .txt of the same lines opened the same way; and until the
//                   chapter list is in as well (an EPUB's rest is read after its chapter).
// Run: SORNEL_BIN=build/test/sornel node bench/reader_bench.mjs
// Some parts only: SORNEL_BENCH_PARTS=epub,open (surface: strip and lines; open: the 20 MB
// novel, search, smart open and book memory; epub; windows: tool window and next chapter).

import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, statSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchReader, MODULES, resizeScript, waitFor } from "../tests/e2e/reader-page.mjs";
import { startNovelSite } from "../tests/e2e/novel-site.mjs";
import { pssKiB } from "../tests/e2e/processes.mjs";
import { epub } from "../tests/e2e/epub-zip.mjs";

const PARTS = ["surface", "open", "epub", "windows"];
const chosen = (process.env.SORNEL_BENCH_PARTS ?? "").split(",").filter(Boolean);
const unknown = chosen.filter((part) => !PARTS.includes(part));
if (unknown.length > 0) throw new Error(`unknown bench parts: ${unknown.join(", ")} (known: ${PARTS.join(", ")})`);
const wants = (part) => chosen.length === 0 || chosen.includes(part);

const folder = mkdtempSync(join(tmpdir(), "sornel-bench-"));
const site = await startNovelSite();
const app = await launchReader();
const run = (body) => app.eval(MODULES + body);

/** About 20 MB in GBK: a title page, a table of 2,000 chapters in digits, then the body in Chinese numerals, hard-wrapped, CRLF. */
function wrappedNovel() {
  const sentences = ["风从山谷里吹来，带着潮湿的泥土气息，", "远处的灯火一盏一盏熄灭。", "他握紧了手中的剑，低声道：“走吧。”", "夜色很深，谁也没有说话，只有马蹄声在石板路上回响，", "直到天边泛起鱼肚白。"];
  const digits = "零一二三四五六七八九";
  const units = ["", "十", "百", "千"];
  const chinese = (n) =>
    [...String(n)].map((d, i, all) => (d === "0" ? "零" : digits[d] + units[all.length - 1 - i])).join("").replace(/零+/g, "零").replace(/零$/, "").replace(/^一十/, "十");
  const parts = ["长夜行", "作者：无名", "", "目录"];
  for (let c = 1; c <= 2000; c++) parts.push(`第${String(c).padStart(4, "0")}章 夜行之${c}`);
  parts.push("");
  // Two bytes a character in GBK, just under the 20 MB limit with the line ends.
  const perChapter = Math.floor((20 * 1000 * 1000 * 0.92) / 2 / 2000);
  for (let c = 1; c <= 2000; c++) {
    parts.push(`第${chinese(c)}章 夜行之${c}`, "");
    for (let p = 0, written = 0; written < perChapter; p++) {
      let paragraph = "\u3000\u3000";
      for (let k = 0; k < 6; k++) paragraph += sentences[(c + p + k) % sentences.length];
      written += paragraph.length;
      for (let at = 0; at < paragraph.length; at += 35) parts.push(paragraph.slice(at, at + 35));
    }
    parts.push("");
  }
  return parts.join("\r\n");
}

/**
 * A 5 MB EPUB of 300 chapters (one XHTML document each, named by the nav) and a .txt of the same
 * lines: paragraphs of common characters drawn at random from a fixed seed, so that the archive
 * compresses about as a novel does.
 */
function epubAndText(into) {
  let seed = 7;
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const chapters = [];
  for (let c = 1; c <= 300; c++) {
    const paragraphs = [];
    for (let written = 0; written < 9000; ) {
      const length = 40 + Math.floor(random() * 160);
      let paragraph = "\u3000\u3000";
      for (let i = 0; i < length; i++) paragraph += i % 17 === 16 ? "，" : String.fromCharCode(0x4e00 + Math.floor(random() * 2500));
      paragraphs.push(`${paragraph}。`);
      written += length;
    }
    chapters.push({ title: `第${c}章 山行之${c}`, paragraphs });
  }
  const epubFile = join(into, "book.epub");
  const textFile = join(into, "book.txt");
  writeFileSync(epubFile, epub(chapters));
  writeFileSync(textFile, chapters.map((c) => `${c.title}\n${c.paragraphs.join("\n")}\n`).join(""));
  return { epubFile, textFile };
}

const MEDIAN = `const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };`;

// The whole path as the reader takes it: the core's read, decode and split, the chapter taken by its
// address, history, save, render; the time in the two core calls is recorded inside the same open.
const timedOpen = (path) =>
  run(`
    const spent = { open_local_book: 0, book_list: 0, chapter: 0 };
    const { invoke, fetchText } = L.localDeps;
    const timed = (key, call) => async (...args) => {
      const s = performance.now();
      try { return await call(...args); } finally { spent[key === "book_chapter" ? "chapter" : key] += performance.now() - s; }
    };
    L.localDeps.invoke = (command, args) => timed(command, invoke)(command, args);
    L.localDeps.fetchText = timed("chapter", fetchText);
    const t0 = performance.now();
    let total;
    try {
      await L.openLocalBook(${JSON.stringify(path)});
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      total = performance.now() - t0;
      // A book may be drawn before its list is in: until then it cannot turn to another chapter.
      await R.localBook.listed;
    } finally {
      Object.assign(L.localDeps, { invoke, fetchText });
    }
    return { total, listed: performance.now() - t0, core: spent.open_local_book, rest: spent.book_list, chapter: spent.chapter, chapters: R.localBook.count };`);

try {
  if (wants("surface")) {
    await app.eval(resizeScript(900, 40));
    const strip = await run(`${MEDIAN}
      const text = Array.from({ length: 10000 }, (_, i) => "天地玄黄宇宙洪荒日月盈昃辰宿列张"[i % 16]).join("");
      T.settings.positions["web:bench-strip"] = 0;
      R.setCurrentContent(R.makeContent("web", "web:bench-strip", text));
      S.render();
      const element = document.getElementById("webText");
      const descriptor = Object.getOwnPropertyDescriptor(Element.prototype, "scrollWidth");
      let probes = 0;
      Object.defineProperty(element, "scrollWidth", { configurable: true, get() { probes += 1; return descriptor.get.call(this); } });
      // The page's clock is coarse: time batches, not single steps.
      const steps = [];
      const counts = [];
      for (let batch = 0; batch < 15; batch++) {
        const t0 = performance.now();
        for (let i = 0; i < 40; i++) {
          probes = 0;
          S.moveText(1);
          counts.push(probes);
        }
        steps.push((performance.now() - t0) / 40);
      }
      delete element.scrollWidth;
      // Reference: one probe by hand.
      const node = element.firstChild;
      element.style.whiteSpace = "nowrap";
      const bare = [];
      for (let batch = 0; batch < 15; batch++) {
        const t0 = performance.now();
        for (let i = 0; i < 200; i++) {
          node.data = text.substr(batch * 200 + i, 60 + (i % 7));
          void element.scrollWidth;
        }
        bare.push((performance.now() - t0) / 200);
      }
      element.style.whiteSpace = "";
      S.render();
      return { step: median(steps), probe: median(bare), probes: median(counts), maxProbes: Math.max(...counts) };
    `);
    console.log(`strip step: ${(strip.step / strip.probe).toFixed(1)} x one bare layout probe (median ${strip.step.toFixed(2)} ms vs ${strip.probe.toFixed(3)} ms)`);
    console.log(`probes per strip render: median ${strip.probes}, at most ${strip.maxProbes}`);

    await app.eval(resizeScript(900, 600));
    const lines = await run(`${MEDIAN}
      const text = Array.from({ length: 200000 }, (_, i) => (i % 40 === 39 ? "\\n\\u3000\\u3000" : "天地玄黄宇宙洪荒日月盈昃辰宿列张"[i % 16])).join("");
      const element = document.getElementById("webText");
      const renders = [];
      const bare = [];
      for (let i = 0; i < 15; i++) {
        T.settings.positions["web:bench-lines"] = 50000 + i * 997;
        R.setCurrentContent(R.makeContent("web", "web:bench-lines", text + i));
        const t0 = performance.now();
        S.render();
        renders.push(performance.now() - t0);
        const t1 = performance.now();
        element.textContent = text + i;
        void element.offsetHeight;
        bare.push(performance.now() - t1);
      }
      return { render: median(renders), bare: median(bare) };
    `);
    console.log(`lines render (200,000 characters): ${(lines.render / lines.bare).toFixed(2)} x setting the text and forcing layout (median ${lines.render.toFixed(1)} ms vs ${lines.bare.toFixed(1)} ms)`);

  }

  if (wants("open")) {
    // A 20 MB GBK novel: 2,000 chapters of about 5,000 characters.
    await app.eval(resizeScript(900, 40));
    // "灵石" five times a chapter: 10,000 hits in the book.
    const chapterText = `${"\u3000\u3000山风吹过石谷，少年握紧了手中的剑，远处钟声悠长。\n".repeat(185)}${"\u3000\u3000他捡起一块灵石。\n".repeat(5)}`;
    const parts = [];
    for (let c = 1; c <= 2000; c++) parts.push(`第${c}章 石谷之${c}\n${chapterText}`);
    const file = join(folder, "big.txt");
    writeFileSync(file, execFileSync("iconv", ["-f", "UTF-8", "-t", "GB18030"], { input: parts.join(""), maxBuffer: 64 << 20 }));
    const middleOf = (opens) => [...opens].sort((a, b) => a.total - b.total)[1];
    const wholes = [];
    for (let i = 0; i < 3; i++) wholes.push(await timedOpen(file));
    // Reference: a 20 KB book (four chapters) opened the same way.
    const small = join(folder, "small.txt");
    writeFileSync(small, execFileSync("iconv", ["-f", "UTF-8", "-t", "GB18030"], { input: parts.slice(0, 4).join(""), maxBuffer: 1 << 20 }));
    const smalls = [];
    for (let i = 0; i < 5; i++) {
      smalls.push(
        await run(`
          const t0 = performance.now();
          await L.openLocalBook(${JSON.stringify(small)});
          await new Promise((resolve) => requestAnimationFrame(() => resolve()));
          return performance.now() - t0;`),
      );
    }
    await run(`await L.openLocalBook(${JSON.stringify(file)}); return true;`);
    const open = await run(`
      const shell = await import("./js/shell.js");
      // Reference: how the text came before, whole through the bridge by its address.
      const r0 = performance.now();
      const whole = await shell.fetchServedText((await shell.invoke("read_text_file", { path: ${JSON.stringify(file)} })).textUrl);
      const r1 = performance.now();
      return { whole: r1 - r0, chapters: R.localBook.count, length: whole.length };
    `);
    const middle = middleOf(wholes);
    Object.assign(open, { open: middle.total, core: middle.core, chapter: middle.chapter });
    open.small = [...smalls].sort((a, b) => a - b)[2];
    const rest = open.open - open.core - open.chapter;
    console.log(`open 20 MB GBK (${open.chapters} chapters, ${open.length} code units), median of 3: ${(open.open / open.small).toFixed(2)} x opening a 20 KB book (${open.open.toFixed(0)} ms vs ${open.small.toFixed(0)} ms); ${(open.open / open.whole).toFixed(2)} x passing the whole text to the page as before (${open.whole.toFixed(0)} ms)`);
    console.log(`  core read, decode and split ${(open.core / open.open).toFixed(2)}, first chapter by address ${(open.chapter / open.open).toFixed(2)}, history, save and render ${(rest / open.open).toFixed(2)} of the open`);
    const search = await run(`
      const t0 = performance.now();
      const { hits } = await R.localBook.findHits("灵石");
      const t1 = performance.now();
      // Reference: one empty bridge round trip.
      const shell = await import("./js/shell.js");
      const s0 = performance.now();
      await shell.invoke("existing_files", { paths: [] });
      const s1 = performance.now();
      return { hits: hits.length, search: t1 - t0, trip: s1 - s0 };
    `);
    console.log(`search "灵石" in the core (${search.hits} hits): ${(search.search / open.open).toFixed(2)} x the open (${search.search.toFixed(0)} ms; one empty bridge round trip ${search.trip.toFixed(1)} ms)`);
    // Smart chapters, median of 5 each: the novel above, and a novel of the same size hard-wrapped at
    // 35 characters that lists its 2,000 chapters first (every smart rule has work to do), each against
    // its exact open in the same run. The two views open two copies of the file, taking turns, so that
    // each copy's history entry stays in its view (a reader switching views opens differently).
    const wrapped = join(folder, "wrapped.txt");
    writeFileSync(wrapped, execFileSync("iconv", ["-f", "UTF-8", "-t", "GB18030"], { input: wrappedNovel(), maxBuffer: 64 << 20 }));
    const setSmart = (on) => run(`T.settings.smartExtraction = ${on}; T.saveSettings(); return true;`);
    const views = [];
    for (const [name, path] of [["the novel above", file], ["hard-wrapped with contents", wrapped]]) {
      const copy = `${path}.smart.txt`;
      copyFileSync(path, copy);
      const opens = { exact: [], smart: [] };
      for (let round = 0; round < 6; round++) {
        for (const view of ["exact", "smart"]) {
          await setSmart(view === "smart");
          const opened = await timedOpen(view === "smart" ? copy : path);
          // The first round only files each copy's history entry under its view.
          if (round > 0) opens[view].push(opened);
        }
      }
      await setSmart(false);
      const middle = (xs) => [...xs].sort((a, b) => a.total - b.total)[2];
      views.push({ name, exact: middle(opens.exact), smart: middle(opens.smart) });
    }
    for (const { name, exact, smart } of views) {
      console.log(`open 20 MB GBK with smart chapters, ${name} (${smart.chapters} chapters; exact ${exact.chapters}), median of 5: ${(smart.total / exact.total).toFixed(2)} x the exact open (${smart.total.toFixed(0)} ms vs ${exact.total.toFixed(0)} ms); core ${(smart.core / smart.total).toFixed(2)}, first chapter ${(smart.chapter / smart.total).toFixed(2)} of it`);
    }

    // Memory a book holds once the engines' collectors have run, in a reader of its own for each
    // view so that nothing from the legs above (or the other view) is still being collected or
    // kept: the median of the last five readings of twelve, a second apart.
    const held = {};
    for (const smart of [false, true]) {
      const lean = await launchReader();
      try {
        const settled = async () => {
          const readings = [];
          for (let i = 0; i < 12; i++) {
            await new Promise((resolve) => setTimeout(resolve, 1000));
            readings.push(pssKiB(lean.pid, "Pss_Anon"));
          }
          return [...readings.slice(-5)].sort((a, b) => a - b)[2];
        };
        await lean.eval(`${MODULES} T.settings.smartExtraction = ${smart}; await L.openLocalBook(${JSON.stringify(small)}); return true;`);
        const base = await settled();
        await lean.eval(`${MODULES} await L.openLocalBook(${JSON.stringify(file)}); return true;`);
        held[smart ? "smart" : "exact"] = (await settled()) - base;
      } finally {
        await lean.close();
      }
    }
    const textKiB = (open.length * 2) / 1024;
    console.log(`book memory, settled: the 20 MB novel open holds ${(held.exact / textKiB).toFixed(2)} x its text in UTF-16 (${(held.exact / 1024).toFixed(1)} MiB of ${(textKiB / 1024).toFixed(1)} MiB); with smart chapters ${(held.smart / textKiB).toFixed(2)} x (${(held.smart / 1024).toFixed(1)} MiB)`);

  }

  if (wants("epub")) {
    // The 5 MB EPUB of 300 chapters against a .txt of the same lines, each from the open to the
    // first chapter on screen; the first round of each only files its history entry.
    await app.eval(resizeScript(900, 40));
    const { epubFile, textFile } = epubAndText(folder);
    const epubOpens = { epub: [], txt: [] };
    for (let round = 0; round < 6; round++) {
      for (const [kind, path] of [["epub", epubFile], ["txt", textFile]]) {
        const opened = await timedOpen(path);
        if (round > 0) epubOpens[kind].push(opened);
      }
    }
    const middleEpub = (xs) => [...xs].sort((a, b) => a.total - b.total)[2];
    const [e, t] = [middleEpub(epubOpens.epub), middleEpub(epubOpens.txt)];
    const mb = (path) => (statSync(path).size / 1e6).toFixed(1);
    console.log(`open EPUB, ${mb(epubFile)} MB of ${e.chapters} chapters, to the first chapter on screen, median of 5: ${(e.total / t.total).toFixed(2)} x the same lines as a ${mb(textFile)} MB .txt (${t.chapters} chapters) (${e.total.toFixed(0)} ms vs ${t.total.toFixed(0)} ms)`);
    console.log(`  core open ${(e.core / e.total).toFixed(2)} of the EPUB open (${e.core.toFixed(0)} ms), ${(t.core / t.total).toFixed(2)} of the .txt open (${t.core.toFixed(0)} ms)`);
    // Reopened in the middle of the book, as a restart finds it: an EPUB reads up to that chapter first.
    const reopened = { epub: [], txt: [] };
    for (let round = 0; round < 5; round++) {
      for (const [kind, path] of [["epub", epubFile], ["txt", textFile]]) {
        await run(`T.settings.localHistory.find((entry) => entry.path === ${JSON.stringify(path)}).chapterIndex = 150;`);
        reopened[kind].push(await timedOpen(path));
      }
    }
    const [em, tm] = [middleEpub(reopened.epub), middleEpub(reopened.txt)];
    console.log(`  reopened at chapter 151 of 300, to that chapter on screen: ${(em.total / tm.total).toFixed(2)} x (${em.total.toFixed(0)} ms vs ${tm.total.toFixed(0)} ms)`);
    const middleListed = (xs) => [...xs].sort((a, b) => a.listed - b.listed)[2];
    const [el, tl] = [middleListed(epubOpens.epub), middleListed(epubOpens.txt)];
    console.log(`  until the chapter list is in as well (the EPUB's rest read after its first chapter is drawn): ${(el.listed / tl.listed).toFixed(2)} x (${el.listed.toFixed(0)} ms vs ${tl.listed.toFixed(0)} ms; the rest ${el.rest.toFixed(0)} ms)`);
  }

  if (wants("windows")) {
    // Tool windows: the bench polls the new window until its form is drawn.
    const drawnAt = async (skip) => {
      const label = await waitFor(async () => (await app.windows()).find((w) => w.label.startsWith("tool-") && !skip.has(w.label))?.label, "a tool window");
      return waitFor(() => app.evalIn(label, "return document.querySelector('.tool-buttons') ? { at: Date.now() } : null").catch(() => null).then((r) => r && { ...r, label }), "the form");
    };
    const prepared = [];
    const fresh = [];
    for (let i = 0; i < 5; i++) {
      await waitFor(async () => (await app.request({ op: "spare" })).ready, "a prepared window");
      const skip = new Set((await app.windows()).map((w) => w.label));
      const t0 = Date.now();
      await app.eval(`const TW = await import("./js/tool-window.js"); TW.promptText("打开网页", "输入小说章节网址："); return true;`);
      const first = await drawnAt(skip);
      prepared.push(first.at - t0);
      skip.add(first.label);
      const t1 = Date.now();
      await app.eval(`const TW = await import("./js/tool-window.js"); TW.promptText("打开网页", "输入小说章节网址："); return true;`);
      const second = await drawnAt(skip);
      fresh.push(second.at - t1);
      for (const label of [first.label, second.label]) {
        await app.eval(`const s = await import("./js/shell.js"); await new s.AppWindow(${JSON.stringify(label)}).close(); return true;`);
      }
    }
    const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    console.log(`tool window, request to drawn prompt, median of 5: prepared ${(med(prepared) / med(fresh)).toFixed(2)} x created for the request (${med(prepared)} ms vs ${med(fresh)} ms)`);

    // Next chapter on a site that answers each page after 500 ms.
    site.options.pageDelay = 500;
    const next = await run(`
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      const page = (c, p = 1) => ${JSON.stringify(site.url("/book/1/"))} + (p === 1 ? c + ".html" : c + "_" + p + ".html");
      const withPrefetch = [];
      const download = [];
      for (const c of [3, 6, 9, 15, 18]) {
        await W.openWebPage(page(c));
        // Chapters 3, 6, ... have one page: the next is chapter c + 1, fetched meanwhile.
        await new Promise((r) => setTimeout(r, 900));
        let t0 = performance.now();
        await W.showNextChapter();
        await frame();
        withPrefetch.push(performance.now() - t0);
        t0 = performance.now();
        await W.openWebPage(page(c + 1, 2));
        await frame();
        download.push(performance.now() - t0);
      }
      const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      return { withPrefetch: med(withPrefetch), download: med(download), url: T.settings.url };
    `);
    site.options.pageDelay = 0;
    console.log(`next chapter, 500 ms per page, median of 5: with the background fetch ${(next.withPrefetch / next.download).toFixed(3)} x a download (${next.withPrefetch.toFixed(1)} ms vs ${next.download.toFixed(0)} ms)`);
  }
} finally {
  await app.close();
  await site.close();
  rmSync(folder, { recursive: true, force: true });
}
