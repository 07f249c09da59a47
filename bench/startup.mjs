// What starting the reader costs, against WebKit's own MiniBrowser showing a
// one-line page on the same display in the same run:
//   exec -> window mapped   both programs, found with xdotool (same overhead for both)
//   exec -> first paint     the reader page's first contentful paint, split at the page's
//                           navigation start (engine start / page) (no MiniBrowser figure:
//                           it exposes none), printed beside the reference's mapping time
//   memory                  PSS summed over the program's processes (UI, web, network)
//                           once the page has settled, against MiniBrowser's; and again
//                           with three tool windows open and a 20 MB book loaded, both
//                           2 s after the load and once the engines' collectors have
//                           run (20 s on), with the number of web processes (all
//                           windows share one)
// Medians of several starts, each with fresh folders.
// Run: SORNEL_BIN=build/test/sornel node bench/startup.mjs [runs]

import { spawn, execFileSync } from "node:child_process";
import { readFileSync, writeFileSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launch, display } from "../tests/e2e/harness.mjs";
import { descendants, pssKiB } from "../tests/e2e/processes.mjs";

const RUNS = Number(process.argv[2] ?? 5);
const SETTLE_MS = 2000;
const MINIBROWSER = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/libexec/webkit2gtk-4.1/MiniBrowser"].find(
  existsSync,
);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function webProcesses(pid) {
  return descendants(pid).filter((p) => {
    try {
      return readFileSync(`/proc/${p}/cmdline`, "utf8").includes("WebKitWebProcess");
    } catch {
      return false;
    }
  }).length;
}

// Garbage of a big load (the book's text on its way in) goes when the engines'
// collectors run, some seconds later: a reading a second for 20 s, the median
// of the last five.
async function settledPssKiB(pid, field) {
  const readings = [];
  for (let i = 0; i < 20; i++) {
    await sleep(1000);
    readings.push(pssKiB(pid, field));
  }
  return median(readings.slice(-5));
}

// Resolves when a visible window matching `what` (xdotool search arguments)
// exists; the time it took since `started`. A search can fail when a window
// goes away under it: search again.
async function waitMapped(what, env, started) {
  const deadline = performance.now() + 30000;
  while (performance.now() < deadline) {
    const found = await new Promise((resolve) => {
      const p = spawn("xdotool", ["search", "--sync", "--onlyvisible", ...what], { env, stdio: "ignore" });
      const timer = setTimeout(() => p.kill(), 30000);
      p.on("close", (code) => {
        clearTimeout(timer);
        resolve(code === 0);
      });
    });
    if (found) return performance.now() - started;
  }
  throw new Error("no window appeared");
}

// Three tool windows (a prompt, a catalog of the book, the history) and the book open.
async function loadUp(app, book) {
  await app.eval(
    "main",
    `const L = await import("./js/local-reading.js");
     const R = await import("./js/reading-state.js");
     const TW = await import("./js/tool-window.js");
     await L.openLocalBook(${JSON.stringify(book)});
     const chapters = R.localBook.chapters.map((c, i) => ({ title: (i + 1) + ". " + c.title, value: i }));
     TW.promptText("打开网页", "输入小说章节网址：");
     TW.openToolWindow({ type: "list", title: "章节目录", searchable: true, items: chapters }, { width: 760, height: 520 });
     TW.openToolWindow({ type: "list", title: "本地小说历史", searchable: true, items: [{ title: "1. 书" }] }, { width: 760, height: 520 });
     return true;`,
  );
  await app.waitFor(
    async () => {
      const tools = (await app.windows()).filter((w) => w.label.startsWith("tool-"));
      if (tools.length < 3) return false;
      for (const w of tools) {
        if (!(await app.eval(w.label, "return !!document.querySelector('.tool-buttons')").catch(() => false))) return false;
      }
      return true;
    },
    { timeout: 30000, message: "three tool windows" },
  );
}

async function reader(env, book) {
  const execAt = Date.now();
  const started = performance.now();
  // Each start has the display to itself, so the title finds its window.
  const mappedPromise = waitMapped(["--name", "^Sornel$"], env, started);
  const app = await launch({ waitForPage: true });
  const mapped = await mappedPromise;
  const [navigated, paint] = await app.waitFor(
    () =>
      app.eval(
        "main",
        `const e = performance.getEntriesByType("paint").find((p) => p.name === "first-contentful-paint");
         return e ? [performance.timeOrigin, performance.timeOrigin + e.startTime] : null;`,
      ),
    { timeout: 20000, message: "first contentful paint" },
  );
  await sleep(SETTLE_MS);
  const pss = pssKiB(app.child.pid);
  const anon = pssKiB(app.child.pid, "Pss_Anon");
  let loaded = 0;
  let settled = 0;
  let settledAnon = 0;
  let webs = 0;
  if (book) {
    await loadUp(app, book);
    await sleep(SETTLE_MS);
    loaded = pssKiB(app.child.pid);
    settled = await settledPssKiB(app.child.pid);
    settledAnon = pssKiB(app.child.pid, "Pss_Anon");
    webs = webProcesses(app.child.pid);
  }
  await app.close();
  return { mapped, navigated: navigated - execAt, page: paint - navigated, paint: paint - execAt, pss, anon, loaded, settled, settledAnon, webs };
}

async function reference(env, page) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "sornel-ref-"));
  const started = performance.now();
  const child = spawn(MINIBROWSER, [`file://${page}`], {
    env: { ...env, XDG_DATA_HOME: dir, XDG_CACHE_HOME: dir, XDG_CONFIG_HOME: dir, NO_AT_BRIDGE: "1" },
    stdio: "ignore",
  });
  try {
    const mapped = await waitMapped(["--pid", String(child.pid)], env, started);
    await sleep(SETTLE_MS);
    return { mapped, pss: pssKiB(child.pid), anon: pssKiB(child.pid, "Pss_Anon") };
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => child.on("exit", r));
    // The engine may still be writing its shader cache as it goes.
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const env = { ...process.env, ...(await display()) };
if (!MINIBROWSER) {
  console.error("MiniBrowser (libwebkit2gtk-4.1-0) not found: no reference, no figures.");
  process.exit(1);
}
const page = path.join(mkdtempSync(path.join(os.tmpdir(), "sornel-ref-page-")), "page.html");
writeFileSync(page, "<!doctype html><meta charset=utf-8><p>天地玄黄，宇宙洪荒。</p>");

// A 20 MB GBK novel: 2,000 chapters of about 5,000 characters.
const chapterText = "\u3000\u3000山风吹过石谷，少年握紧了手中的剑，远处钟声悠长。\n".repeat(190);
const parts = [];
for (let c = 1; c <= 2000; c++) parts.push(`第${c}章 石谷之${c}\n${chapterText}`);
const book = path.join(path.dirname(page), "big.txt");
writeFileSync(book, execFileSync("iconv", ["-f", "UTF-8", "-t", "GB18030"], { input: parts.join(""), maxBuffer: 64 << 20 }));

// One untimed start of each warms the file cache alike.
await reader(env);
await reference(env, page);

const ours = [];
const refs = [];
for (let i = 0; i < RUNS; i++) {
  ours.push(await reader(env, book));
  refs.push(await reference(env, page));
}

const m = (xs, key) => median(xs.map((x) => x[key]));
const ms = (v) => `${v.toFixed(0)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
console.log(`start-up, median of ${RUNS} (reference: MiniBrowser with a one-line page)`);
console.log(
  `  exec -> window mapped   sornel ${ms(m(ours, "mapped"))}   reference ${ms(m(refs, "mapped"))}   ratio ${(m(ours, "mapped") / m(refs, "mapped")).toFixed(2)}`,
);
console.log(
  `  exec -> first paint     sornel ${ms(m(ours, "paint"))}   (reference mapped ${ms(m(refs, "mapped"))})   ratio ${(m(ours, "paint") / m(refs, "mapped")).toFixed(2)}`,
);
console.log(
  `    of which the engine's start (exec -> the page's navigation) ${ms(m(ours, "navigated"))}, the page ${ms(m(ours, "page"))}`,
);
console.log(
  `  PSS, all processes      sornel ${mib(m(ours, "pss"))}   reference ${mib(m(refs, "pss"))}   ratio ${(m(ours, "pss") / m(refs, "pss")).toFixed(2)}`,
);
console.log(
  `    of which anonymous  sornel ${mib(m(ours, "anon"))}   reference ${mib(m(refs, "anon"))}   ratio ${(m(ours, "anon") / m(refs, "anon")).toFixed(2)}`,
);
console.log(
  `  PSS, 3 tool windows and a 20 MB book, 2 s after   sornel ${mib(m(ours, "loaded"))}   ratio to the reference at rest ${(m(ours, "loaded") / m(refs, "pss")).toFixed(2)}`,
);
console.log(
  `  PSS, the same, settled   sornel ${mib(m(ours, "settled"))}   ratio to the reference at rest ${(m(ours, "settled") / m(refs, "pss")).toFixed(2)}   web processes ${Math.max(...ours.map((o) => o.webs))}`,
);
console.log(
  `    of which anonymous  sornel ${mib(m(ours, "settledAnon"))}   ratio to the reference's at rest ${(m(ours, "settledAnon") / m(refs, "anon")).toFixed(2)}`,
);
rmSync(path.dirname(page), { recursive: true, force: true });
process.exit(0);
