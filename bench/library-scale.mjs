// The offline library with a book of 60,000 chapters, in the real program
// against the tests' own site (small chapters, served without delay):
//   stalls   the longest gap of the page's heartbeat and of the program's main
//            loop (the test hook's "loop"), and the longest wait for a hook
//            answer, while chapters are read and "缓存全本…" runs, against the
//            same reading without caching in the same program;
//   windows  from asking to the rows drawn: the catalog window and the
//            library window, against the same for a book of 30 chapters;
//   memory   resident memory of the program and of its web process before,
//            during and after caching, and the program's peak while exporting;
//   progress how many progress answers reach the page a second and how long
//            each takes to arrive and be drawn;
//   export   the book to TXT and EPUB: time per stored chapter, stalls.
// Run: SORNEL_BIN=build/test/sornel node bench/library-scale.mjs [cacheSeconds] [chapters]

import { mkdtempSync, rmSync, readFileSync, writeFileSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchReaderApp } from "../tests/e2e/ui-tools.mjs";
import { MODULES } from "../tests/e2e/reader-page.mjs";
import { startNovelSite, CHAPTERS } from "../tests/e2e/novel-site.mjs";
import { descendants } from "../tests/e2e/processes.mjs";
import { PAGE_HEARTBEAT } from "./page-heartbeat.mjs";

const CACHE_SECONDS = Number(process.argv[2] ?? 30);
const SIZE = Number(process.argv[3] ?? 60000);
const READ_SECONDS = 8;
const J = JSON.stringify;

const statusMiB = (pid, field) => {
  try {
    return Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
};
const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};
const webProcess = (app) => descendants(app.child.pid).find((pid) => comm(pid).startsWith("WebKitWebProces")) ?? 0;
const memory = (app) => ({ core: statusMiB(app.child.pid, "VmRSS"), web: statusMiB(webProcess(app), "VmRSS") });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const PAGE = `${MODULES}
  const shell = await import("./js/shell.js");
  const LO = await import("./js/library/library-options.js");
  const LW = await import("./js/library/library-window.js");
  const CB = await import("./js/library/cache-book.js");
  const EB = await import("./js/library/export-book.js");
  const deps = (await import("./js/library/library-deps.js")).libraryDeps;
`;

const HEARTBEAT = `${PAGE_HEARTBEAT}
  // Every progress answer the page gets: when, how long it took to come,
  // and how long until the page was free again (the drawing included).
  if (!globalThis.__progress) {
    globalThis.__progress = [];
    const invoke = deps.invoke;
    deps.invoke = async (command, args) => {
      const asked = performance.now();
      const answer = await invoke(command, args);
      if (command === "library_progress") {
        const came = performance.now();
        setTimeout(() => __progress.push({ at: came, trip: came - asked, handled: performance.now() - came }), 0);
      }
      return answer;
    };
  }
  return true;
`;

/**
 * Runs `action` in the page (messages closed as they come) for at least
 * `seconds` and until it is done; the longest gaps seen meanwhile and the
 * highest resident memory sampled.
 */
async function stallOf(app, action, seconds = 0) {
  try {
    return await measureStall(app, action, seconds);
  } catch (error) {
    return { error: error.message };
  }
}

async function measureStall(app, action, seconds) {
  await app.eval("main", `${PAGE}
    await new Promise((r) => setTimeout(r, 50));
    __beat.longest = 0; __beat.last = performance.now();
    globalThis.__done = false; globalThis.__result = null;
    (async () => ${action})().then((r) => (globalThis.__result = r ?? null), (e) => (globalThis.__result = String(e))).finally(() => (globalThis.__done = true));
    return true;`);
  await app.request({ op: "loop" });
  const t0 = performance.now();
  const seen = (await app.dialogs()).messages.length;
  let closed = 0;
  let program = 0;
  let done = false;
  const peak = { core: 0, web: 0 };
  while (!done || performance.now() - t0 < seconds * 1000) {
    const asked = performance.now();
    const dialogs = await app.dialogs();
    const messages = dialogs.messages.length;
    program = Math.max(program, performance.now() - asked);
    if (messages > seen + closed) {
      closed += 1;
      await app.answer("message", null);
    }
    const answer = await app.eval("main", "return globalThis.__done");
    if (!done && answer) done = performance.now() - t0;
    const now = memory(app);
    peak.core = Math.max(peak.core, now.core);
    peak.web = Math.max(peak.web, now.web);
    await sleep(20);
  }
  const page = await app.eval("main", "await new Promise((r) => setTimeout(r, 30)); return __beat.longest;");
  const loop = await app.request({ op: "loop" });
  const result = await app.eval("main", "return globalThis.__result");
  return { page, loop, program, ms: done, peak, result };
}

/** Reads chapters one after another, 300 ms apart, for `seconds`. */
const reading = (site, seconds) => `(async () => {
  const end = performance.now() + ${seconds * 1000};
  for (let n = 2; performance.now() < end; n = n >= 9 ? 2 : n + 1) {
    await W.openWebPage(${J(site.url("/book/1/"))} + n + ".html");
    await new Promise((r) => setTimeout(r, 300));
  }
})()`;

/** The label of a tool window opened after `earlier`, once it has `rows` drawn. */
async function drawnWindow(app, earlier) {
  for (;;) {
    const label = (await app.windows()).find((w) => w.label.startsWith("tool-") && !earlier.has(w.label))?.label;
    if (label) {
      const rows = await app.eval(label, `return document.querySelectorAll(".tool-row").length`).catch(() => 0);
      if (rows > 0) return { label, rows };
    }
    await sleep(10);
  }
}

/** Opens a window by `open` (page code) and times it until its rows are drawn; closes it. */
async function windowTime(app, open) {
  const earlier = new Set((await app.windows()).map((w) => w.label));
  await app.request({ op: "loop" });
  await app.eval("main", `${PAGE} __beat.longest = 0; __beat.last = performance.now(); return true;`);
  const t0 = performance.now();
  await app.eval("main", `${PAGE} (async () => { ${open} })(); return true;`);
  const { label, rows } = await drawnWindow(app, earlier);
  const ms = performance.now() - t0;
  const page = await app.eval("main", "return __beat.longest;");
  const loop = await app.request({ op: "loop" });
  await app.eval(label, `window.close(); return true;`).catch(() => {});
  await app.eval(label, `document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); return true;`).catch(() => {});
  await sleep(300);
  return { ms, rows, page, loop };
}

async function start(dataHome) {
  const app = await launchReaderApp({ dataHome });
  await app.waitFor(
    () => app.eval("main", `return !!localStorage.getItem("sornelSettings") && !document.body.classList.contains("loading");`).catch(() => false),
    { timeout: 30000, message: "the reader's start-up" },
  );
  await app.eval("main", `${PAGE} await LO.setLibraryOption("pauseMs", 0, (c, a) => shell.invoke(c, a)); return true;`);
  await app.eval("main", PAGE + HEARTBEAT);
  await app.request({ op: "loop" });
  return app;
}

/** The catalog window of book 1, opened from its first chapter. */
const CATALOG_WINDOW = (site) => `await W.openWebPage(${J(site.url("/book/1/1.html"))}); await W.showCatalogWindow();`;
/** The library window. */
const LIBRARY_WINDOW = `await LW.showLibraryWindow();`;

const site = await startNovelSite();
const folders = [];
const folder = () => {
  const made = mkdtempSync(path.join(os.tmpdir(), "sornel-scale-"));
  folders.push(made);
  return made;
};
const line = (name, value, reference, unit = "ms") =>
  console.log(`  ${name.padEnd(44)} ${value.toFixed(0).padStart(8)} ${unit}  x${(value / Math.max(reference, 1e-9)).toFixed(2)}`);

try {
  // ---- A book of 30 chapters: the windows' reference.
  let small;
  {
    const app = await start(folder());
    try {
      const catalog = await windowTime(app, CATALOG_WINDOW(site));
      const library = await windowTime(app, LIBRARY_WINDOW);
      small = { catalog, library };
    } finally {
      await app.close();
    }
  }

  // ---- The same book grown to SIZE chapters, in a program of its own.
  site.options.addedChapters = SIZE - CHAPTERS;
  const app = await start(folder());
  const exports = folder();
  try {
    const base = memory(app);
    const catalog = await windowTime(app, CATALOG_WINDOW(site));
    process.stderr.write(`catalog of ${SIZE}: ${catalog.ms.toFixed(0)} ms, ${catalog.rows} rows drawn\n`);
    const normal = await stallOf(app, reading(site, READ_SECONDS));
    const before = memory(app);
    process.stderr.write(`reading without caching: page ${normal.page.toFixed(0)} ms, loop ${normal.loop.toFixed(0)} ms\n`);

    // "缓存全本…" of the book shown, read on meanwhile.
    process.stderr.write("queueing\n");
    const queued = await stallOf(app, `W.openWebPage(${J(site.url("/book/1/1.html"))}).then(() => CB.cacheCurrentBook())`);
    await app.eval("main", `${PAGE} __progress.length = 0; return true;`);
    process.stderr.write("caching\n");
    const caching = await stallOf(app, reading(site, CACHE_SECONDS), CACHE_SECONDS);
    const progress = await app.eval("main", `return __progress;`);
    const libraryBusy = await windowTime(app, LIBRARY_WINDOW);
    const during = memory(app);
    const state = await app.eval("main", `${PAGE} return (await shell.invoke("library_progress", {}))[0];`);
    await app.eval("main", `${PAGE} await shell.invoke("library_control", { book: ${J(state.book)}, action: "pause" }); return true;`);
    await sleep(5000);
    const after = memory(app);

    // Export what is stored, through the page's own export (save dialog answered).
    const exported = {};
    for (const format of ["txt", "epub"]) {
      const file = path.join(exports, `book.${format}`);
      writeFileSync(`/proc/${app.child.pid}/clear_refs`, "5");
      if (exported.txt?.error) break;
      // A program that holds its main loop for the hook's whole wait gives no answer.
      const stall = await stallOf(
        app,
        `(async () => { deps.saveFileDialog = async () => ${J(file)}; const r = await EB.exportBook({ book: ${J(state.book)}, title: "风起书" }, ${J(format)}); return { chapters: r?.chapters, missing: r?.missing?.length }; })()`,
      );
      exported[format] = stall.error ? stall : { ...stall, hwm: statusMiB(app.child.pid, "VmHWM"), bytes: statSync(file).size };
    }

    const perSecond = progress.length / CACHE_SECONDS;
    const trips = progress.map((p) => p.trip).sort((a, b) => a - b);
    const handled = progress.map((p) => p.handled).sort((a, b) => a - b);
    const stored = exported.txt.result?.chapters ?? state.done;

    console.log(`book of ${SIZE} chapters; ${state.done} of ${state.total} cached in ${CACHE_SECONDS} s (${(state.done / CACHE_SECONDS).toFixed(0)} a second)`);
    console.log(`longest stall (ms, and ratio to reading without caching in the same program; target about x2)`);
    line("page, reading without caching (reference)", normal.page, normal.page);
    line("page, queueing the book", queued.page, normal.page);
    line("page, reading while caching", caching.page, normal.page);
    line("main loop, reading without caching (reference)", normal.loop, normal.loop);
    line("main loop, queueing the book", queued.loop, normal.loop);
    line("main loop, reading while caching", caching.loop, normal.loop);
    line("hook answer, reading without caching (reference)", normal.program, normal.program);
    line("hook answer, reading while caching", caching.program, normal.program);
    console.log(`windows, from asking to rows drawn (ratio to the same for a book of ${CHAPTERS})`);
    line(`catalog window, ${CHAPTERS} chapters (reference)`, small.catalog.ms, small.catalog.ms);
    line(`catalog window, ${SIZE} chapters`, catalog.ms, small.catalog.ms);
    line(`  its page stall`, catalog.page, normal.page);
    line(`  its main-loop stall`, catalog.loop, normal.loop);
    line(`library window, ${CHAPTERS}-chapter book (reference)`, small.library.ms, small.library.ms);
    line(`library window, ${SIZE}-chapter book caching`, libraryBusy.ms, small.library.ms);
    console.log(`progress reaching the page: ${perSecond.toFixed(2)} a second; arrival median ${trips[trips.length >> 1]?.toFixed(1)} ms, ` +
      `longest ${trips.at(-1)?.toFixed(1)} ms; handling median ${handled[handled.length >> 1]?.toFixed(1)} ms, longest ${handled.at(-1)?.toFixed(1)} ms`);
    console.log(`resident memory (MiB): program / web process`);
    for (const [name, m] of [["at start", base], ["after the catalog", before], ["while caching", during], ["5 s after pausing", after]]) {
      console.log(`  ${name.padEnd(22)} ${m.core.toFixed(0).padStart(6)} ${m.web.toFixed(0).padStart(6)}   x${(m.core / base.core).toFixed(2)} x${(m.web / base.web).toFixed(2)} of start`);
    }
    console.log(`  peak while caching     ${caching.peak.core.toFixed(0).padStart(6)} ${caching.peak.web.toFixed(0).padStart(6)}`);
    console.log(`export of ${stored} stored chapters (${SIZE - stored} missing)`);
    for (const format of ["txt", "epub"]) {
      const e = exported[format];
      if (!e || e.error) {
        console.log(`  ${format.padEnd(5)} ${e ? `the program held its main loop past the hook's 30 s wait (${e.error.slice(0, 60)})` : "not run"}`);
        continue;
      }
      console.log(`  ${format.padEnd(5)} ${e.ms.toFixed(0).padStart(7)} ms (${((e.ms / Math.max(stored, 1)) * 1000).toFixed(0)} µs a chapter), ` +
        `${(e.bytes / 1048576).toFixed(1)} MiB written, program peak ${e.hwm.toFixed(0)} MiB (x${(e.hwm / before.core).toFixed(2)} of before caching); ` +
        `stall page ${e.page.toFixed(0)} ms x${(e.page / normal.page).toFixed(2)}, loop ${e.loop.toFixed(0)} ms x${(e.loop / normal.loop).toFixed(2)}`);
    }
  } finally {
    await app.close();
  }
} finally {
  await site.close();
  for (const made of folders) rmSync(made, { recursive: true, force: true });
}
