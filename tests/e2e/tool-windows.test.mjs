// Tool windows in the real program: prompts and list pickers opened by the
// reader window, their answers, paging, remote pages and closing.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchReaderApp, windowGone } from "./ui-tools.mjs";

let app;
before(async () => {
  app = await launchReaderApp();
});
after(async () => {
  await app?.close();
});

const TOOL_WINDOW = `const TW = await import("./js/tool-window.js");`;

/**
 * Opens a tool window from the reader window without waiting for it; the
 * answer lands in globalThis.__toolResult. `supplier` is page-script source
 * for the page supplier, or null.
 * @returns {Promise<string>} the tool window's label
 */
async function openTool(request, size = null, supplier = null) {
  const before = new Set((await app.windows()).map((w) => w.label));
  await app.eval(
    "main",
    `${TOOL_WINDOW}
     globalThis.__toolResult = undefined;
     globalThis.__requested = [];
     TW.openToolWindow(${JSON.stringify(request)}, ${size ? JSON.stringify(size) : "undefined"},
       ${supplier ?? "undefined"}).then((r) => (globalThis.__toolResult = r));
     return true;`,
  );
  const label = await app.waitFor(
    async () => (await app.windows()).find((w) => w.label.startsWith("tool-") && !before.has(w.label))?.label,
    { message: "a new tool window" },
  );
  await app.waitFor(() => app.eval(label, "return document.readyState === 'complete' && !!document.querySelector('.tool-buttons')"), {
    message: "the tool page to draw",
  });
  return label;
}

const result = () =>
  app.waitFor(async () => {
    const r = await app.eval("main", "return globalThis.__toolResult ?? null");
    return r;
  }, { message: "the tool result" });

const gone = (label) => windowGone(app, label);

/** Page script in a tool window: rows, more-row and empty text. */
const LIST_STATE = `
  const rows = [...document.querySelectorAll(".tool-row:not(.more)")];
  const more = document.querySelector(".tool-row.more");
  return {
    rows: rows.length,
    first: rows[0]?.textContent ?? null,
    last: rows.at(-1)?.textContent ?? null,
    more: more ? more.textContent : null,
    moreDisabled: more ? more.disabled : null,
    empty: document.querySelector(".tool-empty")?.textContent ?? null,
  };`;

const items = (n, from = 0) => Array.from({ length: n }, (_, i) => ({ title: `第${from + i + 1}章` }));

test("an input prompt: its window, the stored request, focus with the text selected, the typed answer", async () => {
  const label = await openTool({ type: "input", title: "打开网页", prompt: "输入小说章节网址：", value: "https://a.example/1", inputType: "url" });
  assert.match(label, /^tool-\d{13}-[0-9a-z]{6}$/);
  const info = await app.window(label);
  assert.deepEqual([info.title, info.decorated, info.alwaysOnTop], ["打开网页", true, true]);
  // The size is the page's; the frame comes on top of it.
  assert.deepEqual(await app.eval(label, "return [innerWidth, innerHeight]"), [520, 190]);
  const page = await app.waitFor(
    () =>
      app.eval(label, `
        const f = document.querySelector(".tool-text");
        if (document.activeElement !== f) return null;
        return { type: f.type, value: f.value, selected: [f.selectionStart, f.selectionEnd],
                 heading: document.querySelector(".tool-heading").textContent,
                 hint: document.querySelector(".tool-hint").textContent,
                 buttons: [...document.querySelectorAll(".tool-button")].map((b) => b.textContent),
                 stored: localStorage.getItem("readerTool:" + new URLSearchParams(location.search).get("id")) };`),
    { message: "the field to take the focus" },
  );
  assert.deepEqual(page.selected, [0, "https://a.example/1".length]);
  assert.equal(page.type, "url");
  assert.equal(page.heading, "打开网页");
  assert.equal(page.hint, "输入小说章节网址：");
  assert.deepEqual(page.buttons, ["取消", "确定"]);
  assert.equal(JSON.parse(page.stored).inputType, "url");

  await app.eval(label, `
    const f = document.querySelector(".tool-text");
    f.value = "https://b.example/2";
    f.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    return true;`);
  assert.deepEqual(await result(), { value: "https://b.example/2", cancelled: false });
  await gone(label);
  assert.equal(await app.eval("main", `return Object.keys(localStorage).filter((k) => k.startsWith("readerTool:")).length`), 0);
});

test("a prepared window, its page loaded before the request, is taken for a request and another is prepared", async () => {
  const spareReady = async () => (await app.request({ op: "spare" })).ready;
  const openPrepared = async (request, size) => {
    await app.waitFor(spareReady, { timeout: 15000, message: "a prepared tool window" });
    const asked = await app.eval("main", "return performance.timeOrigin + performance.now()");
    const label = await openTool(request, size);
    const page = await app.eval(label, `return { loadedAt: performance.timeOrigin, label: globalThis.__sornelLabel,
      id: new URLSearchParams(location.search).get("id"), size: [innerWidth, innerHeight], title: document.title }`);
    return { label, asked, ...page, info: await app.window(label) };
  };
  const first = await openPrepared({ type: "input", title: "打开网页", prompt: "输入小说章节网址：" });
  assert.ok(first.loadedAt < first.asked, "the page was there before the request");
  assert.equal(first.label, first.id);
  assert.deepEqual([first.info.title, first.info.visible, first.info.alwaysOnTop], ["打开网页", true, true]);
  assert.deepEqual(first.size, [520, 190]);
  await app.eval(first.label, `document.querySelector(".tool-button").click(); return true;`);
  assert.deepEqual(await result(), { value: null, cancelled: true });
  await gone(first.label);

  const second = await openPrepared({ type: "list", title: "列表", items: items(3) }, { width: 760, height: 520 });
  assert.ok(second.loadedAt < second.asked && second.loadedAt > first.loadedAt, "a new page, prepared after the first was taken");
  assert.notEqual(second.label, first.label);
  assert.deepEqual([second.info.title, second.title, second.size], ["列表", "列表", [760, 520]]);
  assert.equal((await app.eval(second.label, LIST_STATE)).rows, 3);
  await app.eval(second.label, `document.querySelectorAll(".tool-row")[2].click(); return true;`);
  assert.deepEqual(await result(), { value: 2, cancelled: false });
  await gone(second.label);
  // Never listed, never shown.
  assert.ok((await app.windows()).every((w) => !w.label.startsWith("spare")));
});

test("promptText: Enter answers the text untrimmed, also when empty; Escape cancels", async () => {
  for (const [key, typed, expected] of [["Enter", "", ""], ["Enter", "  两边有空格 ", "  两边有空格 "], ["Escape", "x", null]]) {
    const before = new Set((await app.windows()).map((w) => w.label));
    await app.eval("main", `${TOOL_WINDOW}
      globalThis.__prompt = undefined;
      TW.promptText("搜索", "输入要搜索的原文：").then((v) => (globalThis.__prompt = v));
      return true;`);
    const label = await app.waitFor(
      async () => (await app.windows()).find((w) => w.label.startsWith("tool-") && !before.has(w.label))?.label,
    );
    await app.waitFor(() => app.eval(label, `return document.activeElement?.classList.contains("tool-text") ?? false`));
    await app.eval(label, `document.activeElement.value = ${JSON.stringify(typed)};
      document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: ${JSON.stringify(key)}, bubbles: true, cancelable: true }));
      return true;`);
    const answer = await app.waitFor(async () => {
      const v = await app.eval("main", "return globalThis.__prompt === undefined ? { waiting: true } : { value: globalThis.__prompt }");
      return v.waiting ? null : v;
    });
    assert.deepEqual(answer, { value: expected }, key);
    await gone(label);
  }
});

test("a colour prompt keeps the picker in step with six-digit colours only; any text is answered", async () => {
  const label = await openTool({ type: "input", title: "设置背景色", prompt: "选择颜色", value: "#123456", inputType: "color" });
  const type = (text) =>
    app.eval(label, `
      const f = document.querySelector(".tool-text");
      f.value = ${JSON.stringify(text)};
      f.dispatchEvent(new Event("input", { bubbles: true }));
      return document.querySelector(".tool-color").value;`);
  assert.equal(await app.eval(label, `return document.querySelector(".tool-color").value`), "#123456");
  assert.equal(await type("#ABCDEF"), "#abcdef");
  assert.equal(await type("red"), "#abcdef");
  assert.equal(await type("#abc"), "#abcdef");
  assert.equal(await type("#00ff00 "), "#abcdef");
  await type("red");
  // Picking a colour writes it into the field.
  assert.equal(
    await app.eval(label, `
      const p = document.querySelector(".tool-color");
      p.value = "#102030";
      p.dispatchEvent(new Event("input", { bubbles: true }));
      return document.querySelector(".tool-text").value;`),
    "#102030",
  );
  await type("red");
  await app.eval(label, `document.querySelector(".tool-button.primary").click(); return true;`);
  assert.deepEqual(await result(), { value: "red", cancelled: false });
});

test("a colour prompt that starts from a malformed colour shows the default picker colour", async () => {
  const label = await openTool({ type: "input", inputType: "color", value: "#ABC" });
  assert.equal(await app.eval(label, `return document.querySelector(".tool-color").value`), "#f4f1ea");
  assert.equal(await app.eval(label, `return [document.title, document.querySelector(".tool-heading").textContent].join("|")`), "Sornel|输入内容");
  await app.eval(label, `document.querySelector(".tool-button:not(.primary)").click(); return true;`);
  assert.deepEqual(await result(), { value: null, cancelled: true });
});

test("a list of 250 with page size 100: rows by pages and the more-row's count", async () => {
  const label = await openTool({ type: "list", title: "列表", items: items(250), pageSize: 100 }, { width: 760, height: 520 });
  const states = [await app.eval(label, LIST_STATE)];
  for (let i = 0; i < 2; i++) {
    await app.eval(label, `document.querySelector(".tool-row.more").click(); return true;`);
    states.push(await app.eval(label, LIST_STATE));
  }
  assert.deepEqual(
    states.map((s) => [s.rows, s.last, s.more]),
    [
      [100, "第100章", "加载更多结果（已显示 100/250）"],
      [200, "第200章", "加载更多结果（已显示 200/250）"],
      [250, "第250章", null],
    ],
  );
  assert.equal(await app.eval(label, `return document.querySelector(".tool-hint").textContent`), "共 250 项；使用鼠标滚轮连续滚动。");
  await app.eval(label, `document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); return true;`);
  assert.deepEqual(await result(), { value: null, cancelled: true });
});

test("rows answer their value, or their position in the whole list, also after a search", async () => {
  const request = {
    type: "list",
    searchable: true,
    items: [{ title: "第一章" }, { title: "第十章 Alpha", value: "ten" }, { title: "序" }, { title: "第十一章 beta" }, { title: "" }],
  };
  const label = await openTool(request);
  const search = (text) =>
    app.eval(label, `
      const s = document.querySelector("input.tool-text");
      s.value = ${JSON.stringify(text)};
      s.dispatchEvent(new Event("input", { bubbles: true }));
      ${LIST_STATE}`);
  const field = await app.eval(label, `const s = document.querySelector("input.tool-text"); return [s.placeholder, s.getAttribute("aria-label")];`);
  assert.deepEqual(field, ["搜索书名、章节号或章节标题", "搜索列表"]);
  assert.deepEqual(await app.eval(label, `return [...document.querySelectorAll(".tool-row")].map((r) => [r.textContent, r.title]).at(-1)`), ["5", ""]);
  assert.deepEqual(await search("第十"), { rows: 2, first: "第十章 Alpha", last: "第十一章 beta", more: null, moreDisabled: null, empty: null });
  assert.equal((await search(" BETA ")).first, "第十一章 beta");
  assert.equal((await search("无此章")).empty, "没有匹配的记录。");
  await search("BETA");
  await app.eval(label, `document.querySelector(".tool-row").click(); return true;`);
  assert.deepEqual(await result(), { value: 3, cancelled: false });
  await gone(label);

  const again = await openTool(request);
  await app.eval(again, `const s = document.querySelector("input.tool-text"); s.value = "alpha"; s.dispatchEvent(new Event("input")); document.querySelector(".tool-row").click(); return true;`);
  assert.deepEqual(await result(), { value: "ten", cancelled: false });
});

test("a list of 60,000 too long for local storage opens, searches the whole list and answers", async () => {
  const generate = `Array.from({ length: 60000 }, (_, i) => ({ title: (i + 1) + ". 第" + (i + 1) + "章 山风吹过石谷，少年握紧了手中的剑", value: i }))`;
  const before = new Set((await app.windows()).map((w) => w.label));
  await app.eval("main", `${TOOL_WINDOW}
     globalThis.__toolResult = undefined;
     TW.openToolWindow({ type: "list", title: "目录", searchable: true, pageSize: 100, items: ${generate} },
       { width: 760, height: 520 }).then((r) => (globalThis.__toolResult = r));
     return true;`);
  const label = await app.waitFor(
    async () => (await app.windows()).find((w) => w.label.startsWith("tool-") && !before.has(w.label))?.label,
    { message: "the list window" },
  );
  const drawn = await app.waitFor(async () => {
    const s = await app.eval(label, LIST_STATE);
    return s.rows > 0 ? s : null;
  }, { message: "the rows", timeout: 20000 });
  assert.deepEqual([drawn.rows, drawn.first, drawn.more], [100, "1. 第1章 山风吹过石谷，少年握紧了手中的剑", "加载更多结果（已显示 100/60000）"]);
  assert.ok((await app.eval("main", `return JSON.stringify(localStorage.getItem("readerTool:" + ${JSON.stringify(label)})).length`)) < 1000);
  const found = await app.eval(label, `
    const s = document.querySelector("input.tool-text");
    s.value = "第59999章";
    s.dispatchEvent(new Event("input", { bubbles: true }));
    ${LIST_STATE}`);
  assert.deepEqual([found.rows, found.first?.startsWith("59999. ")], [1, true]);
  await app.eval(label, `document.querySelector(".tool-row").click(); return true;`);
  assert.deepEqual(await result(), { value: 59998, cancelled: false });
  await gone(label);
});

test("an empty list says so", async () => {
  const label = await openTool({ type: "list", items: "not a list" });
  const state = await app.eval(label, LIST_STATE);
  assert.equal(state.empty, "没有可显示的内容。");
  assert.equal(await app.eval(label, `return document.querySelector(".tool-heading").textContent`), "章节目录");
  await app.eval(label, `document.querySelector(".tool-button").click(); return true;`);
  assert.deepEqual(await result(), { value: null, cancelled: true });
});

const REMOTE = { type: "list", items: items(100), pageSize: 100, remotePages: true, totalCount: 130 };
const SUPPLIER = `(offset) => { globalThis.__requested.push(offset);
  return Array.from({ length: 30 }, (_, i) => ({ title: "远程" + (offset + i + 1) })); }`;

test("remote pages: the next part is asked from the held count; a late second answer is dropped", async () => {
  const label = await openTool(REMOTE, { width: 760, height: 520 }, SUPPLIER);
  assert.equal((await app.eval(label, LIST_STATE)).more, "加载更多结果（已显示 100/130）");
  await app.eval(label, `document.querySelector(".tool-row.more").click(); return true;`);
  const loaded = await app.waitFor(async () => {
    const s = await app.eval(label, LIST_STATE);
    return s.rows === 130 ? s : null;
  }, { message: "30 more rows" });
  assert.deepEqual([loaded.last, loaded.more], ["远程130", null]);
  assert.deepEqual(await app.eval("main", "return globalThis.__requested"), [100]);

  // The same answer once more, as if it came late: 130 are held, so it is not used.
  await app.eval("main", `const s = await import("./js/shell.js");
    await s.emitTo(${JSON.stringify(label)}, "reader-tool-page-response:" + ${JSON.stringify(label)},
      { offset: 100, items: [{ title: "迟到" }] });
    return true;`);
  await app.eval(label, "await new Promise((r) => setTimeout(r, 100)); return true;");
  assert.equal((await app.eval(label, LIST_STATE)).rows, 130);

  await app.eval(label, `[...document.querySelectorAll(".tool-row")][101].click(); return true;`);
  assert.deepEqual(await result(), { value: 101, cancelled: false });
});

test("remote pages: a throwing supplier shows the failure, a silent reader the time-out; both can be retried", async () => {
  const throwing = `(offset) => { globalThis.__requested.push(offset); throw new Error("坏了"); }`;
  let label = await openTool(REMOTE, null, throwing);
  await app.eval(label, `document.querySelector(".tool-row.more").click(); return true;`);
  await app.waitFor(async () => (await app.eval(label, LIST_STATE)).more === "加载失败，点击重试", { message: "the failure text" });
  assert.equal((await app.eval(label, LIST_STATE)).moreDisabled, false);
  await app.eval(label, `document.querySelector(".tool-row.more").click(); return true;`);
  await app.waitFor(async () => (await app.eval("main", "return globalThis.__requested")).length === 2);
  assert.deepEqual(await app.eval("main", "return globalThis.__requested"), [100, 100]);
  await app.eval(label, `document.querySelector(".tool-button").click(); return true;`);
  await result();
  await gone(label);

  // No supplier: nobody answers, and a shortened wait runs out.
  label = await openTool(REMOTE);
  const loading = await app.eval(label, `
    (await import("./js/list-picker.js")).setPageTimeout(300);
    document.querySelector(".tool-row.more").click();
    ${LIST_STATE}`);
  assert.deepEqual([loading.more, loading.moreDisabled], ["正在加载…", true]);
  // A second choice while loading does nothing.
  await app.eval(label, `document.querySelector(".tool-row.more").click(); return true;`);
  await app.waitFor(async () => (await app.eval(label, LIST_STATE)).more === "加载超时，点击重试", { message: "the time-out text" });
  assert.equal((await app.eval(label, LIST_STATE)).moreDisabled, false);
  await app.eval(label, `document.querySelector(".tool-button").click(); return true;`);
  await result();
});

test("closing a tool window through its frame ends the wait cancelled and removes the request", async () => {
  const label = await openTool({ type: "list", items: items(3) });
  const key = `readerTool:${label}`;
  assert.notEqual(await app.eval("main", `return localStorage.getItem(${JSON.stringify(key)})`), null);
  await app.eval("main", `const s = await import("./js/shell.js"); await new s.AppWindow(${JSON.stringify(label)}).close(); return true;`);
  assert.deepEqual(await result(), { value: null, cancelled: true });
  await gone(label);
  assert.equal(await app.eval("main", `return localStorage.getItem(${JSON.stringify(key)})`), null);
});

test("a window that cannot be created shows 窗口打开失败 and ends cancelled", async () => {
  // Two requests with the same id: the second window's label is taken.
  const first = await app.eval("main", `${TOOL_WINDOW}
    TW.toolDeps.random = () => 0.5;
    TW.toolDeps.now = () => 1234;
    TW.openToolWindow({ type: "input" });
    return TW.makeToolId(1234, () => 0.5);`);
  await app.waitFor(async () => (await app.windows()).some((w) => w.label === first), { message: "the first window" });
  await app.answer("message", null);
  const answer = await app.eval("main", `${TOOL_WINDOW}
    try { return await TW.openToolWindow({ type: "input" }); }
    finally { TW.toolDeps.random = () => Math.random(); TW.toolDeps.now = () => Date.now(); }`);
  assert.deepEqual(answer, { value: null, cancelled: true });
  const { messages } = await app.dialogs();
  assert.equal(messages.at(-1).title, "窗口打开失败");
  assert.equal(messages.at(-1).kind, "error");
  assert.notEqual(messages.at(-1).text, "");
  // The first window builds its form once its page has read the request.
  await app.waitFor(() => app.eval(first, `return !!document.querySelector(".tool-button")`), { message: "the first form" });
  await app.eval(first, `document.querySelector(".tool-button").click(); return true;`);
  await gone(first);
});
