// EPUB books in the real program: chosen in the file dialog, dropped on the
// window, read on, searched, and found at the same place after a restart;
// a PDF or an archive that is no EPUB gets a message instead of its bytes.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { display } from "./harness.mjs";
import { launchReaderApp } from "./ui-tools.mjs";
import { MODULES } from "./reader-page.mjs";
import { epub, zip } from "./epub-zip.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
let folder;
let dataHome;
const files = {};

const FILLER = "风从山谷里吹来，带着潮湿的泥土气息，远处的灯火一盏一盏熄灭。".repeat(3);

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), "sornel-epub-"));
  dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  const chapters = [1, 2, 3, 4].map((c) => ({
    title: `第${c}章 雪山之${c}`,
    paragraphs: [1, 2, 3].map((p) => `\u3000\u3000雪山第${c}章第${p}段，${c === 4 && p === 2 ? "藏在后面的青铜钥匙。" : ""}${FILLER}`),
  }));
  files.book = path.join(folder, "雪山.epub");
  writeFileSync(files.book, epub(chapters));
  // Known by its content, not its name.
  files.renamed = path.join(folder, "拖来的书.bin");
  writeFileSync(files.renamed, epub([{ title: "第一章 拖来", paragraphs: ["拖来的书的正文。"] }]));
  // Contents naming a title page, a preface and two volumes, with the chapters as heading lines in the last.
  files.volumes = path.join(folder, "上下卷.epub");
  writeFileSync(
    files.volumes,
    epub([
      { title: "书名页", paragraphs: ["书名"] },
      { title: "序", paragraphs: ["序文。"] },
      { title: "上卷", paragraphs: ["上卷的话。"] },
      { title: "下卷", paragraphs: Array.from({ length: 10 }, (_, i) => [`第${i + 1}章 后`, `后文${i + 1}。`]).flat() },
    ]),
  );
  files.pdf = path.join(folder, "说明.pdf");
  writeFileSync(files.pdf, "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n%%EOF\n");
  files.archive = path.join(folder, "资料.zip");
  writeFileSync(files.archive, zip([["readme.txt", "第一章 不是电子书"]]));
  app = await launchSettled();
});
after(async () => {
  await app?.close();
  rmSync(folder, { recursive: true, force: true });
  rmSync(dataHome, { recursive: true, force: true });
});

/** The reader on the test's data folder, once its start has settled (the first start's placeholder load over). */
async function launchSettled() {
  const started = await launchReaderApp({ dataHome });
  await started.waitFor(
    () =>
      started
        .eval("main", `return !!localStorage.getItem("sornelSettings") && !document.body.classList.contains("loading");`)
        .catch(() => false),
    { timeout: 30000, message: "the reader to settle" },
  );
  return started;
}

const run = (body) => app.eval("main", MODULES + body);
const state = () =>
  run(`return {
    text: document.getElementById("localChapterText").textContent,
    name: document.getElementById("localBookName").textContent,
    chapter: document.getElementById("localChapterTitle").textContent,
    key: R.currentContent?.key,
    record: stored().localBook,
  };`);

test("an EPUB chosen in the dialog opens at its first chapter and reads on; search reaches a later chapter", async () => {
  await app.answer("file", files.book);
  // The first chapter may be drawn before the book's list is in.
  await run(`await L.openLocalBookDialog(); await R.localBook.listed;`);
  let s = await state();
  assert.equal(s.chapter, "第1章 雪山之1");
  assert.equal(s.name, "雪山.epub · 第 1/4 章");
  assert.ok(s.text.startsWith("雪山第1章第1段，风从山谷里吹来"), s.text);
  assert.equal(s.key, `local:${files.book}:0`);
  assert.deepEqual(s.record, { path: files.book, name: "雪山.epub", chapterIndex: 0 });

  await run(`await L.showLocalChapter(1); S.moveText(10); S.moveText(10);`);
  s = await state();
  assert.equal(s.chapter, "第2章 雪山之2");
  assert.equal(await run(`return stored().positions[${JSON.stringify(`local:${files.book}:1`)}];`), 20);

  const { hits, total } = await run(`return await R.localBook.findHits("青铜钥匙");`);
  assert.equal(total, 1);
  assert.equal(hits.length, 1);
  assert.equal(hits[0].chapter, 3);
  assert.equal(hits[0].title, "第4章 雪山之4");
  assert.match(hits[0].preview, /藏在后面的青铜钥匙/);
});

test("after a restart the EPUB is back at the same chapter and position", async () => {
  await app.close();
  app = await launchSettled();
  await app.waitFor(async () => (await state()).key === `local:${files.book}:1`, { message: "the EPUB to reopen", timeout: 20000 });
  const s = await state();
  assert.equal(s.chapter, "第2章 雪山之2");
  assert.equal(await run(`return stored().positions[${JSON.stringify(`local:${files.book}:1`)}];`), 20);
  // The surface shows the chapter from the stored position on.
  const shown = await run(`return document.getElementById("localChapterText").textContent[0];`);
  const expected = await run(`return R.currentContent.text.replace(/\\s+/g, " ").trim()[20];`);
  assert.equal(shown, expected);
});

test("before its list comes an EPUB shows its chapter and name; a step on waits for the list; a lost list is told", async () => {
  const before = await run(`return { key: R.currentContent.key, path: T.settings.localBook.path };`);
  // The page's calls for the rest of the book wait until the test lets them go.
  const hold = (failure) =>
    run(`
      const { invoke } = L.localDeps;
      let release;
      window.__listHeld = new Promise((resolve) => (release = resolve));
      window.__releaseList = () => { L.localDeps.invoke = invoke; release(); };
      L.localDeps.invoke = async (command, args) => {
        if (command !== "book_list") return invoke(command, args);
        await window.__listHeld;
        if (${JSON.stringify(failure)}) throw new Error(${JSON.stringify(failure)});
        return invoke(command, args);
      };`);
  await hold(null);
  await run(`await L.openLocalBook(${JSON.stringify(files.book)}, true);`);
  let s = await state();
  assert.equal(await run(`return R.localBook.count;`), null);
  assert.equal(s.name, "雪山.epub · 第 2 章");
  assert.equal(s.chapter, "第2章 雪山之2");
  assert.equal(s.key, `local:${files.book}:1`);
  // The next chapter is there to go to, once the list says which it is.
  assert.equal(await run(`return R.hasNextChapter();`), true);
  await run(`window.__step = L.showLocalChapter(R.currentChapterIndex() + 1);`);
  await sleep(100);
  assert.equal((await state()).chapter, "第2章 雪山之2", "no step before the list");
  await run(`window.__releaseList(); await window.__step;`);
  s = await state();
  assert.equal(s.chapter, "第3章 雪山之3");
  assert.equal(s.name, "雪山.epub · 第 3/4 章");

  // A list that never comes is told; the chapter shown stays.
  const messages = (await app.dialogs()).messages?.length ?? 0;
  await app.answer("message", null);
  await hold("这本书已关闭，请重新打开。");
  await run(`await L.showLocalChapter(0); await L.openLocalBook(${JSON.stringify(files.book)}, true);`);
  assert.equal((await state()).chapter, "第1章 雪山之1");
  await run(`window.__releaseList(); await R.localBook.listed.catch(() => {});`);
  await app.waitFor(async () => ((await app.dialogs()).messages?.length ?? 0) === messages + 1, { message: "the lost list to be told" });
  assert.equal((await app.dialogs()).messages.at(-1).text, "这本书已关闭，请重新打开。");
  assert.equal((await state()).chapter, "第1章 雪山之1");
  await run(`await L.openLocalBook(${JSON.stringify(files.book)}); await R.localBook.listed; await L.showLocalChapter(1);`);
  assert.equal((await state()).key, before.key);
});

test("a chapter shown before the list came is shown again when the whole book splits it otherwise", async () => {
  const before = await run(`return { key: R.currentContent.key, path: T.settings.localBook.path };`);
  await app.answer("file", files.volumes);
  await run(`await L.openLocalBookDialog(); await R.localBook.listed;`);
  await app.waitFor(async () => (await state()).chapter === "第1章 后", { message: "the chapter to be shown again" });
  const s = await state();
  assert.equal(s.name, "上下卷.epub · 第 1/10 章");
  assert.equal(await run(`return R.currentContent.text;`), "后文1。");
  assert.equal(s.key, `local:${files.volumes}:0`);
  const entry = await run(`return stored().localHistory.find((e) => e.path === ${JSON.stringify(files.volumes)});`);
  assert.equal(entry.chapterTitle, "第1章 后");
  assert.equal(entry.chapterCount, 10);
  // Back to the book before, at its place.
  await run(`await L.openLocalBook(${JSON.stringify(before.path)});`);
  assert.equal((await state()).key, before.key);
});

test("a PDF or an archive that is no EPUB says so and leaves the open book alone", async () => {
  for (const file of [files.pdf, files.archive]) {
    const before = (await app.dialogs()).messages?.length ?? 0;
    await app.answer("message", null);
    await app.answer("file", file);
    await run(`await L.openLocalBookDialog();`);
    const messages = (await app.dialogs()).messages ?? [];
    assert.equal(messages.length, before + 1, file);
    assert.equal(messages.at(-1).text, "所选文件不是文本文件。");
    assert.equal(messages.at(-1).title, "无法打开本地小说");
    assert.equal((await state()).key, `local:${files.book}:1`);
  }
});

test("an EPUB dropped on the window opens as the local book", async (t) => {
  const source = path.join(path.dirname(process.env.SORNEL_BIN ?? ""), "sornel-drag-source");
  if (!existsSync(source)) return t.skip(`${source} is not built`);
  const xenv = { ...process.env, ...(await display()) };
  const xdotool = (...args) =>
    new Promise((resolve, reject) => {
      const p = spawn("xdotool", args.map(String), { env: xenv, stdio: "ignore" });
      p.on("close", (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ${args.join(" ")}: ${code}`))));
      p.on("error", reject);
    });
  const main = await app.window("main");
  const [sx, sy] = [main.x + 100, main.y + main.height + 150];
  const program = spawn(source, [files.renamed, sx, sy], { env: xenv, stdio: ["ignore", "pipe", "inherit"] });
  let said = "";
  program.stdout.on("data", (d) => (said += d));
  try {
    await app.waitFor(() => said.includes("ready"), { message: "the drag source's window" });
    await sleep(200);
    await xdotool("mousemove", sx + 60, sy + 60);
    await xdotool("mousedown", 1);
    const [tx, ty] = [main.x + main.width / 2, main.y + main.height / 2];
    for (let i = 1; i <= 8; i++) {
      await xdotool("mousemove", Math.round(sx + 60 + ((tx - sx - 60) * i) / 8), Math.round(sy + 60 + ((ty - sy - 60) * i) / 8));
      await sleep(80);
    }
    await xdotool("mouseup", 1);
    await app.waitFor(() => said.includes("dropped"), { message: "the drag to end" });
    await app.waitFor(async () => (await state()).key === `local:${files.renamed}:0`, { message: "the dropped EPUB to open" });
    const s = await state();
    assert.equal(s.chapter, "第一章 拖来");
    assert.equal(s.text, "拖来的书的正文。");
  } finally {
    program.kill();
  }
});

test("the Chinese classic on the shared shelf gives its 100 回 with smart chapters", async (t) => {
  const book = fileURLToPath(new URL("../../../shared/books/xiyouji_pg23962.epub", import.meta.url));
  if (!existsSync(book)) return t.skip(`${book} is absent`);
  await run(`T.settings.smartExtraction = true; T.saveSettings(); await L.applyChapterOption();`);
  await run(`await L.openLocalBook(${JSON.stringify(book)});`);
  await app.waitFor(async () => (await state()).key === `local:${book}:0:smart`, { message: "the classic to open" });
  assert.equal((await state()).name, "xiyouji_pg23962.epub · 第 1/101 章");
  // Its contents name only the licence; its tens are written 第一○回 … 第一○○回.
  const titles = await run(`return R.localBook.chapters.map((c) => c.title);`);
  assert.deepEqual(
    [titles.length, titles[0], titles[10], titles[11], titles[100]],
    [101, "前言", "第一○回 老龍王拙計犯天條　魏丞相遺書託冥吏", "第一一回 遊地府太宗還魂　進瓜果劉全續配", "第一○○回 徑回東土　五聖成真"],
  );
});
