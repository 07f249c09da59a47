// The option "智能提取正文" on web pages in the real program: switched on
// through the menu, a chapter laid out like a real site (menus, a script in
// the text's container, notices, three pages) reads clean and whole, and a
// catalog address opens the catalog window.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchReader, MODULES, waitFor, resizeScript, newestToolWindow, clickButton } from "./reader-page.mjs";
import { startNovelSite, smartParagraphs, SMART_CHAPTERS } from "./novel-site.mjs";

let app;
let site;
before(async () => {
  site = await startNovelSite();
  app = await launchReader();
  await app.eval(resizeScript(900, 200));
  // The cases count downloads: with the offline library on, a chapter read
  // before opens from it (library.test.mjs has that).
  await app.eval(`${MODULES} T.settings.library = { enabled: false }; T.saveSettings(); return true;`);
});
after(async () => {
  await app?.close();
  await site?.close();
});

const run = (body) => app.eval(MODULES + body);

test("the option on: a chapter over three pages reads clean and whole; a catalog address opens the catalog", async () => {
  // Off, the same chapter shows the script and only its first page.
  const exact = await run(`
    await W.openWebPage(${JSON.stringify(site.url("/smart/1.html"))});
    return document.getElementById("webText").textContent;`);
  assert.ok(exact.includes("GetCol();"), exact);
  assert.ok(!exact.includes(smartParagraphs(2)[0]), exact);

  await app.answer("menu", ["阅读设置", "智能提取正文"]);
  await run(`document.getElementById("readerSurface").dispatchEvent(
    new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: 100, clientY: 10 }));`);
  await waitFor(() => run(`return stored().smartExtraction === true;`), "the option stored on");
  // The open chapter is read again the new way.
  const expected = [1, 2, 3].flatMap((page) => smartParagraphs(page));
  await waitFor(async () => (await run(`return R.currentContent.text;`)) === expected.join("\n"), "the chapter read again");

  site.requests.length = 0;
  const shown = await run(`
    const shown = await W.openWebPage(${JSON.stringify(site.url("/smart/1.html"))});
    return { shown, text: R.currentContent.text, title: document.getElementById("webTitle").textContent,
             next: R.currentContent.nextChapterURL, nextPage: R.currentContent.nextPageURL };`);
  assert.equal(shown.shown, true);
  assert.equal(shown.title, "第1章 雨夜");
  assert.deepEqual(shown.text.split("\n"), expected);
  assert.equal(shown.next, site.url("/smart/2.html"), "the next chapter comes from the last page");
  assert.equal(shown.nextPage, "");
  assert.deepEqual(
    site.requests.filter((r) => r.startsWith("/smart/1")),
    ["/smart/1.html", "/smart/1_2.html", "/smart/1_3.html"],
    "the pages one after another, each once",
  );

  // The catalog address: the window opens on the numbered list, the newest block left out.
  const pending = run(`await W.openWebPage(${JSON.stringify(site.url("/smart/"))}); return true;`);
  const tool = await newestToolWindow(app);
  const request = await run(`
    const key = Object.keys(localStorage).find((k) => k.startsWith("readerTool:"));
    return JSON.parse(localStorage.getItem(key));`);
  await pending;
  assert.equal(request.title, "章节目录");
  assert.equal(request.items.length, SMART_CHAPTERS);
  assert.equal(request.items[0].title, "1. 1、雨夜1");
  await clickButton(app, tool.label, "3. ");
  const chosen = await waitFor(async () => {
    const now = await run(`return { url: T.settings.url, text: R.currentContent.text };`);
    return now.url === site.url("/smart/3.html") && now.text ? now : null;
  }, "the chosen chapter");
  assert.equal(chosen.text, "第3章的正文，只有一段。");
});
