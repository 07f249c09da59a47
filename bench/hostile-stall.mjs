// The longest main-loop stall while each hostile case is opened, against
// opening a normal chapter page in the same run. Two loops are watched:
//   page     a heartbeat in the reader page (a timer every 10 ms) records the
//            longest gap between its beats, read back through the test hook;
//   program  the program's own main loop: the same heartbeat there (the test
//            hook's "loop"), and the longest wait for an answer to a hook
//            request (answered on that loop; this also counts the time the
//            test's own process waits for a processor), asked for all along.
// Every figure should stay well under one second.
// Run: SORNEL_BIN=build/test/sornel node bench/hostile-stall.mjs [runs] [only]
// `only`: just the cases whose name contains it, or one of its "|"-separated
// parts (the reference always runs), e.g. "smart,|exact," for the book opens.

import { mkdtempSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchReaderApp } from "../tests/e2e/ui-tools.mjs";
import { MODULES, resizeScript } from "../tests/e2e/reader-page.mjs";
import { startHostileSite, writeHostileBooks, growingBook, WEB_CASES, BIG_CATALOG_SIZE } from "../tests/e2e/hostile-corpus.mjs";
import { halfSentInstanceMessage } from "../tests/e2e/hostile-corpus.mjs";
import {
  writeLongContentsBook,
  writeManyHitsBook,
  writeNormalNovel,
  LONG_CONTENTS_SIZE,
  MANY_HITS,
  NORMAL_NEEDLE,
} from "../tests/e2e/hostile-corpus.mjs";
import { MANY_ELEMENTS } from "../tests/e2e/hostile-corpus.mjs";
import { readFileSync, writeFileSync } from "node:fs";
import { PAGE_HEARTBEAT } from "./page-heartbeat.mjs";

const RUNS = Number(process.argv[2] ?? 3);
const ONLY = process.argv[3] ?? "";
/** A memory figure of /proc/PID/status, in MiB. */
const statusMiB = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const HEARTBEAT = `${PAGE_HEARTBEAT}
  return true;
`;

/**
 * Opens one case (message boxes closed as they come); the longest gaps seen
 * meanwhile. `until`, when given, is asked after the action is done, as long
 * as it answers null, and its last answer is returned as `result`.
 */
async function stallOf(app, action, until = null) {
  await app.eval("main", `${MODULES}
    // Two beats first, so the gap measured is the open's own.
    await new Promise((r) => setTimeout(r, 50));
    __beat.longest = 0; __beat.last = performance.now();
    globalThis.__done = false;
    const started = performance.now();
    (async () => ${action})().catch(() => {}).finally(() => {
      globalThis.__took = performance.now() - started;
      globalThis.__done = true;
    });
    return true;`);
  await app.request({ op: "loop" });
  const seen = (await app.dialogs()).messages.length;
  let closed = 0;
  let program = 0;
  for (;;) {
    const asked = performance.now();
    const messages = (await app.dialogs()).messages.length;
    program = Math.max(program, performance.now() - asked);
    if (messages > seen + closed) {
      closed += 1;
      await app.answer("message", null);
    }
    if (await app.eval("main", "return globalThis.__done")) break;
    await new Promise((r) => setTimeout(r, 10));
  }
  let result = null;
  while (until && result === null) {
    const asked = performance.now();
    result = await until();
    program = Math.max(program, performance.now() - asked);
    await new Promise((r) => setTimeout(r, 10));
  }
  // One more beat, so a stall at the very end is counted.
  const took = await app.eval("main", "return __took;");
  const page = await app.eval("main", "await new Promise((r) => setTimeout(r, 30)); return __beat.longest;");
  const loop = await app.request({ op: "loop" });
  return { page, loop, program, result, took };
}

/** The catalog window's label once its rows are drawn, else null. */
async function drawnToolWindow(app, earlier) {
  const label = (await app.windows()).find((w) => w.label.startsWith("tool-") && !earlier.has(w.label))?.label;
  if (!label) return null;
  const rows = await app.eval(label, `return document.querySelectorAll(".tool-row").length`).catch(() => 0);
  return rows > 0 ? label : null;
}

const site = await startHostileSite();
const folder = mkdtempSync(path.join(os.tmpdir(), "sornel-stall-"));
const books = writeHostileBooks(folder);
const results = new Map();
const add = (name, value) => results.set(name, [...(results.get(name) ?? []), value]);
// The times of the book and search cases at the end, and their books.
const timed = new Map();
let timedBooks = null;

try {
  for (let run = 0; run < RUNS; run++) {
    const app = await launchReaderApp();
    try {
      // The start-up load first, so it never overtakes a measured one.
      await app.waitFor(
        () => app.eval("main", `return !!localStorage.getItem("sornelSettings") && !document.body.classList.contains("loading");`),
        { timeout: 30000, message: "the reader's start-up" },
      );
      await app.eval("main", resizeScript(900, 200));
      await app.eval("main", HEARTBEAT);
      add("normal page (reference)", await stallOf(app, `W.openWebPage(${JSON.stringify(site.url("/normal/1.html"))})`));
      const measure = async (name, open) => {
        if (!ONLY.split("|").some((part) => name.includes(part))) return;
        process.stderr.write(`run ${run + 1}: ${name}\n`);
        add(name, await open());
      };
      for (const p of WEB_CASES) {
        await measure(`web ${p}`, () => stallOf(app, `W.openWebPage(${JSON.stringify(site.url(p))}).then(() => W.loadCatalog(false))`));
      }
      // From the chapter page to the catalog window with its rows drawn: the
      // catalog's answer, the list's hand-over and the tool page's drawing.
      await measure(`catalog of ${BIG_CATALOG_SIZE}, window drawn`, async () => {
        const earlier = new Set((await app.windows()).map((w) => w.label));
        const big = await stallOf(
          app,
          `W.openWebPage(${JSON.stringify(site.url("/big/1.html"))}).then(() => W.loadCatalog(false)).then(() => { W.showCatalogWindow(); })`,
          () => drawnToolWindow(app, earlier),
        );
        await app.eval(big.result, `document.querySelector(".tool-button").click(); return true;`);
        return big;
      });
      await measure("local heading of 7 MB", () => stallOf(app, `L.openLocalBook(${JSON.stringify(books.heading)})`));
      await measure("local markup", () => stallOf(app, `L.openLocalBook(${JSON.stringify(books.markup)})`));
      await measure("local file growing while read", async () => {
        const growing = growingBook(folder);
        try {
          return await stallOf(app, `L.openLocalBook(${JSON.stringify(growing.path)})`);
        } finally {
          growing.stop();
        }
      });
      // ---- second round: the instance socket ----
      // Four bytes of a frame header and then silence, sent while the page
      // idles for three seconds: the reader must not wait on the sender.
      await measure("half-sent instance message", async () => {
        const measuring = stallOf(app, "new Promise((r) => setTimeout(r, 3000))");
        await new Promise((r) => setTimeout(r, 300));
        const silent = await halfSentInstanceMessage(app.runtimeDir);
        try {
          return await measuring;
        } finally {
          silent.end();
        }
      });
      // Smart chapters for a long table of contents and a search of millions
      // of hits, each timed against a normal case of the same size.
      await measureBooksAndSearch(app, run, measure);

      // -----------------------------------------------------------------
      // Page bounds: the page of 4,000,000 elements (refused), alone and
      // four at once; the program's resident memory before, at its peak
      // and 5 s after the page is shown.
      const memoryOf = async (open) => {
        const pid = app.child.pid;
        const before = statusMiB(pid, "VmRSS");
        writeFileSync(`/proc/${pid}/clear_refs`, "5"); // the peak counts from here
        const stall = await open();
        const peak = statusMiB(pid, "VmHWM");
        await new Promise((r) => setTimeout(r, 5000));
        return { ...stall, memory: { before, peak, after: statusMiB(pid, "VmRSS") } };
      };
      const many = JSON.stringify(site.url("/bounds/many.html"));
      await measure(`page of ${MANY_ELEMENTS / 1e6}M elements`, () => memoryOf(() => stallOf(app, `W.openWebPage(${many})`)));
      await measure(`4 pages of ${MANY_ELEMENTS / 1e6}M elements at once`, () =>
        memoryOf(() =>
          stallOf(
            app,
            `import("./js/shell.js").then((shell) => Promise.all([1, 2, 3, 4].map((i) => shell.invoke("fetch_page", { url: ${many} + "?" + i }).catch(() => null))))`,
          ),
        ),
      );
    } finally {
      await app.close();
    }
  }
} finally {
  await site.close();
  rmSync(folder, { recursive: true, force: true });
}

const reference = results.get("normal page (reference)");
const COLUMNS = [
  ["page", "page"],
  ["loop", "loop"],
  ["program", "answer"],
];
const referenceOf = Object.fromEntries(COLUMNS.map(([key]) => [key, median(reference.map((r) => r[key]))]));
console.log(`longest stall while opening, median of ${RUNS} runs (ms, and ratio to opening a normal page)`);
console.log(`  ${"case".padEnd(34)}` + COLUMNS.map(([, name]) => ` ${name.padStart(8)} ${"ratio".padStart(7)}`).join(""));
let worst = 0;
for (const [name, values] of results) {
  worst = Math.max(worst, ...values.map((r) => Math.max(r.page, r.loop)));
  const cells = COLUMNS.map(([key]) => {
    const value = median(values.map((r) => r[key]));
    return ` ${value.toFixed(0).padStart(8)} ${("x" + (value / referenceOf[key]).toFixed(1)).padStart(7)}`;
  });
  console.log(`  ${name.padEnd(34)}${cells.join("")}`);
}
console.log(`worst single stall of the page or the main loop: ${worst.toFixed(0)} ms (${worst < 1000 ? "under" : "OVER"} one second)`);
// ---- second round: the instance socket ----
if (results.has("half-sent instance message")) {
  console.log("target: a half-sent instance message holds the program's loop no longer than opening a normal page (loop ratio about x1; it was a 2 s stall per connection)");
}

// ---------------------------------------------------------------------------
// Smart chapters for a table of 600,000 contents entries against a normal
// novel of the same size, and a search of 6,333,333 hits against a search of
// a normal novel of the same size: how long each takes (the open or the
// search with its hand-over to the page) as well as the stalls above.


/** Writes the books once. */
function booksForTiming() {
  if (!timedBooks) {
    const contents = writeLongContentsBook(folder);
    const many = writeManyHitsBook(folder);
    timedBooks = {
      contents,
      sameAsContents: writeNormalNovel(folder, "same-as-contents.txt", statSync(contents).size),
      many,
      sameAsMany: writeNormalNovel(folder, "same-as-many.txt", statSync(many).size),
    };
  }
  return timedBooks;
}

/**
 * The stalls and the time of one action in the page (for an open, until its
 * chapter is drawn); `check` is asked what it found once it is done.
 */
async function timedStall(app, name, action, check) {
  const stall = await stallOf(app, action);
  const found = await app.eval("main", `${MODULES} return ${check};`);
  timed.set(name, [...(timed.get(name) ?? []), { ms: stall.took, found, page: stall.page }]);
  return stall;
}

async function measureBooksAndSearch(app, run, measure) {
  const books = booksForTiming();
  const smart = (on) => app.eval("main", `${MODULES} T.settings.smartExtraction = ${on}; T.saveSettings(); await L.applyChapterOption(); return true;`);
  const open = (file) => `L.openLocalBook(${JSON.stringify(file)})`;
  const search = (needle) => `R.localBook.findHits(${JSON.stringify(needle)}).then((found) => (globalThis.__found = found.total))`;
  // Each view of the book; the exact one has a chapter for each entry too.
  for (const view of ["smart", "exact"]) {
    await smart(view === "smart");
    await measure(`${view}, normal book (reference)`, () =>
      timedStall(app, `${view}, normal book (reference)`, open(books.sameAsContents), "R.localBook.chapters.length"));
    await measure(`${view}, ${LONG_CONTENTS_SIZE} contents entries`, () =>
      timedStall(app, `${view}, ${LONG_CONTENTS_SIZE} contents entries`, open(books.contents), "R.localBook.chapters.length"));
  }
  await smart(false);
  await measure("search, normal book (reference)", async () => {
    await app.eval("main", `${MODULES} await ${open(books.sameAsMany)}; return true;`);
    return timedStall(app, "search, normal book (reference)", search(NORMAL_NEEDLE), "globalThis.__found");
  });
  await measure(`search, ${MANY_HITS} hits`, async () => {
    await app.eval("main", `${MODULES} await ${open(books.many)}; return true;`);
    return timedStall(app, `search, ${MANY_HITS} hits`, search("长"), "globalThis.__found");
  });
}

{
  const line = (name, reference, target) => {
    const values = timed.get(name);
    const ref = timed.get(reference);
    if (!values || !ref) return;
    const ms = median(values.map((v) => v.ms));
    const refMs = median(ref.map((v) => v.ms));
    const found = values.at(-1).found;
    console.log(`  ${name.padEnd(34)} ${ms.toFixed(0).padStart(8)} ms  x${(ms / refMs).toFixed(2)} the reference (${refMs.toFixed(0)} ms)` +
      ` found ${found}${target ? `; target at most x${target}` : ""}`);
  };
  // The page's longest stall while the book opens, against the normal book's.
  const stallLine = (name, reference) => {
    const values = timed.get(name);
    const ref = timed.get(reference);
    if (!values || !ref) return;
    const page = median(values.map((v) => v.page));
    const refPage = median(ref.map((v) => v.page));
    console.log(`  ${name.padEnd(34)} ${page.toFixed(0).padStart(8)} ms  x${(page / refPage).toFixed(2)} the reference (${refPage.toFixed(0)} ms); target at most x2`);
  };
  if (timed.size > 0) {
    console.log(`time to open or search, median of ${RUNS} runs, against a normal book of the same size in the same run`);
    line(`smart, ${LONG_CONTENTS_SIZE} contents entries`, "smart, normal book (reference)", 2);
    line(`exact, ${LONG_CONTENTS_SIZE} contents entries`, "exact, normal book (reference)", null);
    line(`search, ${MANY_HITS} hits`, "search, normal book (reference)", null);
    console.log(`the page's longest stall while the book opens, median of ${RUNS} runs, against a normal book of the same size`);
    for (const view of ["smart", "exact"]) stallLine(`${view}, ${LONG_CONTENTS_SIZE} contents entries`, `${view}, normal book (reference)`);
  }
}
const memory = [...results].filter(([, values]) => values[0].memory);
if (memory.length > 0) {
  console.log(`the program's resident memory, median of ${RUNS} runs (MiB): before, peak (ratio to before), 5 s after (change; target within 50)`);
  for (const [name, values] of memory) {
    const [before, peak, after] = ["before", "peak", "after"].map((key) => median(values.map((r) => r.memory[key])));
    console.log(`  ${name.padEnd(34)} ${before.toFixed(0).padStart(6)} ${peak.toFixed(0).padStart(6)} ${("x" + (peak / before).toFixed(1)).padStart(6)} ${after.toFixed(0).padStart(6)} ${((after >= before ? "+" : "") + (after - before).toFixed(0)).padStart(6)}`);
  }
}
