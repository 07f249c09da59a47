// Start-up in the real program: the first start, reopening the last web page
// or local book at its position, bounds restored and reset, display scaling,
// and what survives a SIGKILL.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchReaderApp } from "./ui-tools.mjs";
import { startNovelSite, marker } from "./novel-site.mjs";

let site;
let files;
before(async () => {
  site = await startNovelSite();
  files = mkdtempSync(path.join(os.tmpdir(), "sornel-books-"));
});
after(async () => {
  await site?.close();
  if (files) rmSync(files, { recursive: true, force: true });
});

const settingsOf = (app) => app.eval("main", `return JSON.parse(localStorage.getItem("sornelSettings") ?? "null")`);

/**
 * Stores a settings record, then starts the reader again on the same data
 * (which must be the test's own: the harness removes the folders it made).
 */
async function restartWith(app, record) {
  // The running page saves its whole record on later events (a late window
  // move, its own start-up): from here on it may not, so the next start reads
  // exactly this record.
  await app.eval("main", `localStorage.setItem("sornelSettings", ${JSON.stringify(JSON.stringify(record))});
    const write = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) { if (key !== "sornelSettings") write.call(this, key, value); };
    return true;`);
  const dataHome = app.dataHome;
  await app.close();
  return launchReaderApp({ dataHome });
}

/** A data folder of the test's own, removed when the test ends. */
function ownDataHome(t) {
  const dataHome = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  t.after(() => rmSync(dataHome, { recursive: true, force: true }));
  return dataHome;
}

const shownText = (app) =>
  app.eval("main", `const S = await import("./js/surface.js"); return S.textElement().textContent;`);

test("first start: default size, the welcome shown, no address opened", async (t) => {
  const app = await launchReaderApp();
  t.after(() => app.close());
  const { DESK } = await import("../../ui/js/constants.js");
  await app.waitFor(async () => (await shownText(app)).includes(DESK.welcome.slice(0, 10)), {
    timeout: 30000,
    message: "the welcome",
  });
  const record = await app.waitFor(() => settingsOf(app), { message: "the stored record" });
  assert.deepEqual(record.navigation, { entries: [], index: -1 });
  assert.equal(record.currentSource, null);
  assert.deepEqual(record.windowBounds, { x: null, y: null, width: 900, height: 40 });
  const main = await app.window("main");
  assert.deepEqual([main.width, main.height], [900, 40]);
});

test("reopening: web source at its position without a new entry; local book at its chapter; a gone book falls back", async (t) => {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), "sornel-data-"));
  t.after(() => rmSync(dataDir, { recursive: true, force: true }));
  const page = site.url("/book/1/7.html");
  let app = await launchReaderApp({ dataHome: dataDir });
  t.after(() => app.close()); // whichever run is the last
  const base = {
    url: page,
    currentSource: { kind: "web", url: page },
    navigation: { entries: ["https://a.example/0", page], index: 1 },
    positions: { [`web:${page}`]: 4 },
    windowBounds: { x: 120, y: 140, width: 700, height: 200 },
  };
  app = await restartWith(app, base);
  const web = await app.waitFor(async () => {
    const text = await shownText(app);
    return text.includes(marker(7)) ? text : null;
  }, { timeout: 20000, message: "chapter 7" });
  assert.ok(web.length > 0);
  let record = await settingsOf(app);
  assert.deepEqual(record.navigation.entries, ["https://a.example/0", page]);
  assert.equal(record.positions[`web:${page}`], 4);
  const main = await app.window("main");
  assert.deepEqual([main.x, main.y, main.width, main.height], [120, 140, 700, 200]);

  // A local book whose file exists reopens at its chapter.
  const book = path.join(files, "书.txt");
  writeFileSync(book, "第一章 开始\n甲乙丙丁\n第二章 继续\n" + "戊己庚辛".repeat(50) + "\n第三章 结束\n壬癸\n");
  // The chapter comes from the book's history entry; a strip shows the stored offset first.
  const local = {
    ...base,
    currentSource: { kind: "local", path: book },
    localBook: { path: book, name: "书.txt", chapterIndex: 1 },
    localHistory: [{ path: book, name: "书.txt", chapterIndex: 1, chapterTitle: "第二章 继续", chapterCount: 3, lastOpenedAt: 1 }],
    positions: { [`local:${book}:1`]: 3 },
    windowBounds: { x: 120, y: 140, width: 700, height: 40 },
  };
  app = await restartWith(app, local);
  await app.waitFor(async () => (await shownText(app)).startsWith("辛戊己庚"), { timeout: 20000, message: "chapter 2 at offset 3" });
  record = await settingsOf(app);
  assert.equal(record.localBook.chapterIndex, 1);
  assert.equal(record.positions[`local:${book}:1`], 3);

  // Its file gone: the last web address opens instead, and adds no entry.
  rmSync(book);
  app = await restartWith(app, local);
  await app.waitFor(async () => (await shownText(app)).includes(marker(7)), { timeout: 20000, message: "the last web page" });
  record = await settingsOf(app);
  assert.deepEqual(record.navigation.entries, ["https://a.example/0", page]);
});

test("stored bounds far off screen are reset to the defaults and saved", async (t) => {
  let app = await launchReaderApp({ dataHome: ownDataHome(t) });
  app = await restartWith(app, { url: "", windowBounds: { x: -32000, y: -32000, width: 300, height: 30 } });
  t.after(() => app.close());
  // The stored record is there from the start (an empty address, unlike a first start's).
  assert.equal((await settingsOf(app))?.url, "");
  const record = await app.waitFor(
    async () => {
      const stored = await settingsOf(app);
      return stored && stored.windowBounds?.x !== -32000 ? stored : null;
    },
    { message: "the reset bounds stored" },
  );
  assert.equal(record.url, "");
  assert.deepEqual(record.windowBounds, { x: null, y: null, width: 900, height: 40 });
  const main = await app.window("main");
  assert.ok(main.x > -30000 && main.y > -30000, `placed at ${main.x},${main.y}`);
});

test("at GDK_SCALE=2 the bounds are stored in logical pixels", async (t) => {
  const app = await launchReaderApp({ env: { GDK_SCALE: "2" } });
  t.after(() => app.close());
  const geometry = await app.eval("main", `const w = (await import("./js/shell.js")).currentWindow();
    await w.setPosition(40, 30);
    await new Promise((r) => setTimeout(r, 500));
    return { scale: await w.scaleFactor(), size: await w.outerSize() };`);
  assert.equal(geometry.scale, 2);
  assert.deepEqual(geometry.size, { width: 1800, height: 80 });
  const bounds = await app.waitFor(async () => {
    const b = (await settingsOf(app))?.windowBounds;
    return b?.x === 40 ? b : null;
  }, { message: "the moved bounds stored" });
  assert.deepEqual(bounds, { x: 40, y: 30, width: 900, height: 40 });
});

test("what the pages stored just before the quit is there at once after a quick restart", async (t) => {
  const dataHome = ownDataHome(t);
  let app = await launchReaderApp({ dataHome });
  t.after(() => app.close()); // whichever run is the last
  const readBack = (a) =>
    a.eval("main", `return { probe: localStorage.getItem("probe"), fromTool: localStorage.getItem("probe-tool"), zoom: JSON.parse(localStorage.getItem("sornelSettings") ?? "{}").zoom };`);
  // Quit as soon as the page is up (the prepared tool window is being made),
  // then with a tool window open that wrote too; each time the reader's own
  // save and a plain key, written just before the quit request.
  for (const [round, withTool] of [[1, false], [2, true]]) {
    if (withTool) {
      await app.eval("main", `const TW = await import("./js/tool-window.js");
        TW.openToolWindow({ type: "list", title: "列表", items: [{ title: "一" }] }); return true;`);
      const label = await app.waitFor(async () => (await app.windows()).find((w) => w.label.startsWith("tool-"))?.label, { message: "the tool window" });
      await app.waitForPage(label);
      await app.eval(label, `localStorage.setItem("probe-tool", "tool ${round}"); return true;`);
    }
    await app.eval("main", `const T = await import("./js/settings.js");
      T.settings.zoom = ${100 + round}; T.saveSettings(); localStorage.setItem("probe", "main ${round}"); return true;`);
    await app.close();
    app = await launchReaderApp({ dataHome });
    assert.deepEqual(await readBack(app), { probe: `main ${round}`, fromTool: withTool ? `tool ${round}` : null, zoom: 100 + round }, `round ${round}`);
  }
});

test("a position change, a history update and a window move survive SIGKILL", async (t) => {
  let app = await launchReaderApp();
  const dataHome = app.dataHome;
  t.after(() => rmSync(dataHome, { recursive: true, force: true }));
  const page = site.url("/book/1/4.html");
  await app.eval("main", `const W = await import("./js/web-reading.js"); await W.openWebPage(${JSON.stringify(page)}, true); return true;`);
  await app.waitFor(async () => (await settingsOf(app))?.webHistory?.length === 1, { message: "the web history entry" });
  await app.eval("main", `const S = await import("./js/surface.js"); S.moveText(10); return true;`);
  await app.eval("main", `await (await import("./js/shell.js")).currentWindow().setPosition(77, 88); return true;`);
  await app.waitFor(async () => (await settingsOf(app))?.windowBounds?.x === 77, { message: "the moved bounds" });
  const before = await settingsOf(app);
  app.child.kill("SIGKILL");
  await app.exited;

  app = await launchReaderApp({ dataHome });
  t.after(() => app.close());
  const after = await settingsOf(app);
  assert.equal(after.positions[`web:${page}`], before.positions[`web:${page}`]);
  assert.ok(after.positions[`web:${page}`] > 0);
  assert.equal(after.webHistory[0].url, page);
  assert.equal(after.windowBounds.x, 77);
  assert.equal(after.windowBounds.y, 88);
  const main = await app.window("main");
  assert.deepEqual([main.x, main.y], [77, 88]);
});
