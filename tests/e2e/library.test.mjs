// The offline library of web books in the real program against the tests'
// own site: chapters read are kept and open without the site, also at the
// next start; a whole book caches in the background, waits out a 429, survives
// a kill and fetches no chapter twice; new chapters show in the history; a
// book exports to TXT (read back as a local book) and to EPUB (epubcheck).

import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { spawnSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { MODULES, waitFor, newestToolWindow, clickButton } from "./reader-page.mjs";
import { launchReaderApp } from "./ui-tools.mjs";
import { startNovelSite, marker, CHAPTERS } from "./novel-site.mjs";

const J = JSON.stringify;

const LIBRARY_MODULES = `${MODULES}
  const shell = await import("./js/shell.js");
  const LO = await import("./js/library/library-options.js");
  const LW = await import("./js/library/library-window.js");
  const CB = await import("./js/library/cache-book.js");
  const invoke = (command, args) => shell.invoke(command, args);
  const shown = () => ({
    title: document.getElementById("webTitle").textContent,
    text: document.getElementById("webText").textContent,
    key: R.currentContent.key,
  });
`;

/** Starts the reader on a data folder and waits until its start has settled; no pause between downloads. */
async function start(dataHome) {
  const app = await launchReaderApp({ dataHome });
  await app.waitFor(
    () =>
      app
        .eval("main", `return !!localStorage.getItem("sornelSettings") && !document.body.classList.contains("loading");`)
        .catch(() => false),
    { timeout: 30000, message: "the reader page to settle" },
  );
  const run = (js) => app.eval("main", LIBRARY_MODULES + js);
  await run(`await LO.setLibraryOption("pauseMs", 0, invoke); return true;`);
  return { app, run };
}

/**
 * Runs epubcheck on a file: Debian installs it as a jar, which runs as a
 * command only where jar files are registered to run.
 * @returns {?{status: number, stdout: string, stderr: string}} null when there is no epubcheck
 */
function runEpubcheck(file) {
  const jar = "/usr/share/java/epubcheck.jar";
  const java = spawnSync("java", ["-version"], { encoding: "utf8" });
  const [command, args] = existsSync(jar) && !java.error ? ["java", ["-jar", jar, file]] : ["epubcheck", [file]];
  const result = spawnSync(command, args, { encoding: "utf8", timeout: 180000 });
  return result.error?.code === "ENOENT" ? null : result;
}

/** What clickButton needs of a harness program. */
const inWindow = (app) => ({ evalIn: (label, js) => app.eval(label, js) });

function dataFolder() {
  return mkdtempSync(path.join(os.tmpdir(), "sornel-library-"));
}

const stored = (run, url) => run(`return (await invoke("library_page", { url: ${J(url)}, smart: false })) !== null;`);

test("chapters read are kept and open without the site, at once and after a restart; off, nothing is kept", async () => {
  const site = await startNovelSite();
  const page = (file) => site.url(`/book/1/${file}`);
  const dataHome = dataFolder();
  let { app, run } = await start(dataHome);
  try {
    const read = [1, 4, 7].map((n) => page(`${n}.html`));
    for (const url of read) assert.equal(await run(`return W.openWebPage(${J(url)});`), true);
    for (const url of read) await waitFor(() => stored(run, url), `${url} kept`);

    // Off: read, downloaded again, and nothing of it kept.
    await run(`await LO.setLibraryOption("enabled", false, invoke); return true;`);
    const before = site.requests.length;
    assert.equal(await run(`return W.openWebPage(${J(page("11.html"))});`), true);
    assert.equal(await run(`return W.openWebPage(${J(read[0])});`), true);
    // Chapter pages only: the next page is fetched in the background as always.
    const chapterPages = site.requests.slice(before).filter((p) => /^\/book\/1\/\d+\.html$/.test(p));
    assert.deepEqual(chapterPages, ["/book/1/11.html", "/book/1/1.html"]);
    await run(`await LO.setLibraryOption("enabled", true, invoke); return true;`);
    assert.equal(await stored(run, page("11.html")), false, "read while off: not kept");

    await site.stop();
    for (const [i, url] of read.entries()) {
      const state = await run(`const shown_ = await W.openWebPage(${J(url)}); return { shown: shown_, ...shown() };`);
      assert.equal(state.shown, true, url);
      assert.ok(state.text.startsWith(`${marker([1, 4, 7][i], 1)}，第1段。`), state.text);
      assert.equal(state.key, `web:${url}`);
    }
    const back = await run(`await W.navigateBack(); return shown();`);
    assert.ok(back.text.startsWith(marker(4, 1)), "back opens the stored chapter");
    const never = await run(`const shown_ = await W.openWebPage(${J(page("11.html"))}); return { shown: shown_, ...shown() };`);
    assert.equal(never.shown, false);
    assert.equal(never.title, "网页加载失败");
    assert.ok(never.text.startsWith("网页连接失败") && never.text.endsWith("右键可重新输入网址。"), never.text);

    // The start-up restore takes the stored chapter too.
    assert.equal(await run(`return W.openWebPage(${J(read[2])});`), true);
    await app.close();
    ({ app, run } = await start(dataHome));
    const restored = await waitFor(async () => {
      const state = await run(`return shown();`);
      return state.text.startsWith(marker(7, 1)) ? state : null;
    }, "the restored chapter");
    assert.equal(restored.key, `web:${read[2]}`);
  } finally {
    await app.close();
    await site.close();
    rmSync(dataHome, { recursive: true, force: true });
  }
});

test("a whole book caches: a 429 is waited out, a kill halfway resumes at the next start, no kept chapter fetched again; new chapters, TXT and EPUB", async (t) => {
  const site = await startNovelSite();
  const page = (file) => site.url(`/book/1/${file}`);
  const book = site.url("/book/1/");
  const dataHome = dataFolder();
  const exports = dataFolder();
  let { app, run } = await start(dataHome);
  try {
    assert.equal(await run(`return W.openWebPage(${J(page("1.html"))});`), true);
    await waitFor(() => stored(run, page("1.html")), "chapter 1 kept");
    await waitFor(() => run(`return (await W.loadCatalog(true)).length;`), "the catalog");

    site.options.pageDelay = 150;
    site.options.busy = { count: 1, retryAfter: 1 };
    assert.equal(await run(`return CB.cacheCurrentBook();`), true);
    const counter = await waitFor(
      () => run(`const c = document.getElementById("libraryCounter"); return c && !c.hidden ? c.textContent : "";`),
      "the caching counter",
    );
    assert.match(counter, /^缓存 \d+\/\d+$/);
    await waitFor(
      () => run(`return (await invoke("library_progress", {})).some((p) => p.book === ${J(book)} && p.done >= 8);`),
      "a third of the book",
      30000,
    );
    // What was kept before the kill is never fetched again; a chapter on its
    // way to storage when the reader died is fetched once more.
    const keptAtKill = new Set();
    for (let n = 1; n <= CHAPTERS; n++) if (await stored(run, page(`${n}.html`))) keptAtKill.add(n);
    app.child.kill("SIGKILL");
    await app.exited;
    const servedAtKill = site.served.filter((p) => /^\/book\/1\/\d+\.html$/.test(p)).length;
    assert.ok(servedAtKill < CHAPTERS, `killed halfway (${servedAtKill} served)`);
    await app.close();

    ({ app, run } = await start(dataHome));
    const books = await waitFor(async () => {
      const list = await run(`return invoke("library_books", {});`);
      const entry = list.find((b) => b.book === book);
      return entry && entry.stored === CHAPTERS ? list : null;
    }, "the book cached whole after the restart", 60000);
    const entry = books.find((b) => b.book === book);
    assert.equal(entry.total, CHAPTERS);
    assert.equal(entry.failed, 0);
    assert.ok(keptAtKill.size > 1, `${keptAtKill.size} chapters kept before the kill`);
    for (let n = 1; n <= CHAPTERS; n++) {
      const count = site.served.filter((p) => p === `/book/1/${n}.html`).length;
      if (keptAtKill.has(n)) assert.equal(count, 1, `chapter ${n}, kept before the kill, fetched ${count} times`);
      else assert.ok(count === 1 || count === 2, `chapter ${n} fetched ${count} times`);
    }
    // The busy answer was waited out, not retried at once.
    const busy = site.log.find((e) => e.status === 429);
    assert.ok(busy, "the site answered 429 once");
    const retried = site.log.find((e) => e.path === busy.path && e.status === 200 && e.at > busy.at);
    assert.ok(retried && retried.at - busy.at >= 1000, `Retry-After honoured (${retried?.at - busy?.at} ms)`);
    site.options.pageDelay = 0;

    await waitFor(
      () => run(`return (await invoke("library_progress", {})).every((p) => p.state !== "running");`),
      "the queue to finish",
    );
    // The tray's 离线书库 lists the book with its counts.
    await app.tray("menu", "library");
    const shelf = await newestToolWindow(app);
    const shelfRows = await waitFor(
      () => app.eval(shelf.label, `const rows = [...document.querySelectorAll(".tool-row")].map((r) => r.textContent); return rows.length ? rows : null;`),
      "the library's rows",
    );
    assert.equal(shelfRows.length, 1);
    assert.match(shelfRows[0], /^1\. .+ — 已存 30\/30 章 · [\d.]+ [KM]?B · 更新于 \d{4}-\d\d-\d\d \d\d:\d\d$/);
    await clickButton(inWindow(app), shelf.label, "关闭");

    // A chapter added to the site's catalog shows after the book in the history window.
    assert.equal(await run(`return W.openWebPage(${J(page(`${CHAPTERS}.html`))});`), true);
    site.options.addedChapters = 1;
    await run(`void W.showHistoryWindow("web"); return true;`);
    const first = await newestToolWindow(app);
    await clickButton(inWindow(app), first.label, "检查更新");
    const second = await newestToolWindow(app, new Set([first.label]));
    const rows = await waitFor(
      () => app.eval(second.label, `const rows = [...document.querySelectorAll(".tool-row")].map((r) => r.textContent); return rows.length > 0 ? rows : null;`),
      "the history rows",
    );
    assert.match(rows[0], /^1\. [^（]+（新 1 章） — 上次读到：/);
    await clickButton(inWindow(app), second.label, "关闭");

    // TXT: every stored chapter in catalog order, read back as a local book with the same chapters.
    const txt = path.join(exports, "风起书.txt");
    const target = { book, title: "风起书", catalogUrl: book, smart: false, stored: CHAPTERS, total: CHAPTERS, failed: 0 };
    await app.answer("file", txt);
    await app.answer("message", null);
    await run(`await LW.runBookAction(${J(target)}, "txt"); return true;`);
    const boxes = (await app.dialogs()).messages;
    // The chapter added to the site is in the stored catalog but not stored: named, not skipped.
    assert.deepEqual(boxes.at(-1), {
      title: "导出",
      text: `已导出 ${CHAPTERS} 章到 ${txt}。\n\n以下 1 章尚未保存，未能导出：\n第31章 风起二`,
      kind: "info",
    });
    const files = (await app.dialogs()).files;
    assert.equal(files.at(-1).save, "风起书.txt", "the book's title is the default name");
    const local = await run(`await L.openLocalBook(${J(txt)});
      const book = R.localBook;
      const out = [];
      for (let i = 0; i < book.chapters.length; i++) {
        out.push([book.chapters[i].title, (await book.chapterText(i)).includes("第" + (i + 1) + "章第1页，第1段")]);
      }
      return out;`);
    const catalog = await run(`return (await invoke("library_catalog", { url: ${J(book)}, smart: false })).chapters.map((c) => c.title);`);
    assert.equal(local.length, CHAPTERS);
    assert.deepEqual(local.map(([title]) => title), catalog.slice(0, CHAPTERS));
    assert.ok(local.every(([, hasText]) => hasText), "each chapter has its text");

    // EPUB: accepted by epubcheck.
    const epub = path.join(exports, "风起书.epub");
    await app.answer("file", epub);
    await app.answer("message", null);
    await run(`await LW.runBookAction(${J(target)}, "epub"); return true;`);
    assert.ok(existsSync(epub), "the EPUB was written");
    const checker = runEpubcheck(epub);
    if (!checker) {
      t.skip("epubcheck is not installed: the EPUB was written but not checked");
      return;
    }
    assert.equal(checker.status, 0, `${checker.stdout}\n${checker.stderr}`);
  } finally {
    await app.close();
    await site.close();
    rmSync(dataHome, { recursive: true, force: true });
    rmSync(exports, { recursive: true, force: true });
  }
});
