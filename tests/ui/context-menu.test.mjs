import { test } from "node:test";
import assert from "node:assert/strict";
import { buildMenu, toPopupItems, searchAddress, selectionForSearch } from "../../ui/js/context-menu.js";

const base = {
  selection: "",
  localHistoryEmpty: true,
  webHistoryEmpty: true,
  hasLocalBook: false,
  catalogAvailable: false,
  hasPreviousChapter: false,
  hasNextChapter: false,
  zoom: 100,
  alwaysOnTop: false,
  autoHide: false,
};

// Every action records its name and arguments, so a chosen item shows what it ran.
const ran = [];
const actions = new Proxy({}, { get: (_, name) => (...args) => ran.push([name, ...args]) });

/** The popup tree as [label, enabled] pairs, "-" for separators. */
function shape(items) {
  return items.map((i) => (i.separator ? "-" : i.items ? [i.label, shape(i.items)] : [i.label, i.enabled]));
}

test("menu order, labels and enabled rules for an empty reader", () => {
  const { items } = toPopupItems(buildMenu(base, actions));
  assert.deepEqual(shape(items), [
    ["打开网页…", true],
    ["打开本地文本…", true],
    ["本地文本历史记录", false],
    ["网页阅读历史记录", false],
    "-",
    ["搜索选中文字", false],
    ["本地小说全文搜索…", false],
    ["阅读设置", [
      ["设置背景色…", true], ["设置文字颜色…", true], "-",
      ["放大文字（当前 100%）", true], ["缩小文字", true], "-",
      ["窗口置顶（未开启）", true], ["鼠标移出后隐藏窗口（未开启）", true], ["老板键…", true], "-",
      ["智能提取正文", true], "-",
      ["离线保存读过的章节", true], ["离线书库设置…", false], "-",
      ["背景透明度…", true], ["自动翻页间隔…", true], ["自动翻页逐行滚动", true], ["单击翻页", true],
    ]],
    ["章节", [
      ["章节目录…", false], "-", ["上一章", false], ["下一章", false], "-",
      ["重新下载本章", false], ["缓存全本…", false], ["离线书库…", false], "-",
      ["跳转到…", false], ["章节规则…", false], "-",
      ["添加书签", false], ["书签…", false], "-",
      ["自动翻页", false],
    ]],
    ["使用说明", [["简要使用说明", true], ["详细使用说明", true]]],
    ["快捷键说明", true],
    "-",
    ["窗口", [["最小化", true], ["关闭软件（后台运行）", true]]],
  ]);
});

test("state shows in labels and enabled flags; ids run their own action", () => {
  const state = {
    ...base,
    selection: "第一章 风起",
    localHistoryEmpty: false,
    webHistoryEmpty: false,
    hasLocalBook: true,
    catalogAvailable: true,
    hasPreviousChapter: true,
    hasNextChapter: true,
    libraryEnabled: true,
    webContent: true,
    zoom: 120,
    alwaysOnTop: true,
    autoHide: true,
    deskBookOpen: true,
    deskHasLocalBook: true,
  };
  const { items, actions: byId } = toPopupItems(buildMenu(state, actions));
  const flat = [];
  const walk = (list) => list.forEach((i) => (i.items ? walk(i.items) : i.separator ? null : flat.push(i)));
  walk(items);
  assert.ok(flat.every((i) => i.enabled), "everything enabled");
  assert.equal(new Set(flat.map((i) => i.id)).size, flat.length, "ids are unique");
  const labels = flat.map((i) => i.label);
  for (const label of ["放大文字（当前 120%）", "窗口置顶（已开启）", "鼠标移出后隐藏窗口（已开启）"]) {
    assert.ok(labels.includes(label), label);
  }
  const choose = (label) => {
    ran.length = 0;
    byId.get(flat.find((i) => i.label === label).id)();
    return ran[0];
  };
  const cases = [
    ["本地文本历史记录", ["showHistoryWindow", "local"]],
    ["网页阅读历史记录", ["showHistoryWindow", "web"]],
    ["搜索选中文字", ["openWebPage", "https://www.baidu.com/s?wd=%E7%AC%AC%E4%B8%80%E7%AB%A0%20%E9%A3%8E%E8%B5%B7", true]],
    ["放大文字（当前 120%）", ["changeZoom", 10]],
    ["缩小文字", ["changeZoom", -10]],
    ["详细使用说明", ["openHelpWindow", "detailed"]],
    ["简要使用说明", ["openHelpWindow", "brief"]],
    ["关闭软件（后台运行）", ["hide"]],
    ["最小化", ["minimize"]],
    ["章节目录…", ["showCatalogWindow"]],
    ["上一章", ["showPreviousChapter"]],
    ["老板键…", ["chooseBossKey"]],
    ["智能提取正文", ["toggleSmartExtraction"]],
    ["离线保存读过的章节", ["toggleLibrary"]],
    ["离线书库设置…", ["showLibraryOptions"]],
    ["重新下载本章", ["refetchChapter"]],
    ["缓存全本…", ["cacheBook"]],
    ["离线书库…", ["showLibrary"]],
    ["跳转到…", ["jumpTo"]],
    ["章节规则…", ["chooseChapterRule"]],
    ["添加书签", ["addBookmark"]],
    ["书签…", ["showBookmarks"]],
    ["自动翻页", ["toggleAutoPaging"]],
    ["背景透明度…", ["chooseOpacity"]],
    ["自动翻页间隔…", ["chooseAutoPageInterval"]],
    ["单击翻页", ["toggleClickPaging"]],
    ["自动翻页逐行滚动", ["toggleAutoPageByLine"]],
  ];
  for (const [label, expected] of cases) assert.deepEqual(choose(label), expected, label);
  // A check item: its state is the mark, the label stays the same.
  const check = (on) => {
    const { items: popup } = toPopupItems(buildMenu({ ...state, smartExtraction: on }, actions));
    return popup.find((i) => i.label === "阅读设置").items.find((i) => i.label === "智能提取正文").checked;
  };
  assert.equal(check(true), true);
  assert.equal(check(false), false);
  const libraryItems = (on) => {
    const { items: popup } = toPopupItems(buildMenu({ ...state, libraryEnabled: on }, actions));
    const all = [...popup.find((i) => i.label === "阅读设置").items, ...popup.find((i) => i.label === "章节").items];
    return Object.fromEntries(all.filter((i) => /离线|缓存|重新下载/.test(i.label ?? "")).map((i) => [i.label, [i.enabled, i.checked]]));
  };
  // Off, the check item stays to turn it back on; what needs the library is not offered.
  assert.deepEqual(libraryItems(false), {
    离线保存读过的章节: [true, false],
    "离线书库设置…": [false, undefined],
    重新下载本章: [true, undefined],
    "缓存全本…": [false, undefined],
    "离线书库…": [false, undefined],
  });
  assert.equal(libraryItems(true)["离线保存读过的章节"][1], true);
});

test("keep-above where the desktop cannot do it: said in the label, not offered", () => {
  const settingsOf = (items) => items.find((i) => i.label === "阅读设置").items;
  for (const [available, alwaysOnTop, expected] of [
    [false, false, ["窗口置顶（此桌面不支持）", false]],
    [false, true, ["窗口置顶（此桌面不支持）", false]],
    [true, true, ["窗口置顶（已开启）", true]],
    [undefined, false, ["窗口置顶（未开启）", true]],
  ]) {
    const { items } = toPopupItems(buildMenu({ ...base, alwaysOnTop, keepAboveAvailable: available }, actions));
    const entry = settingsOf(items).find((i) => i.label?.startsWith("窗口置顶"));
    assert.deepEqual([entry.label, entry.enabled], expected, `available ${available}, on ${alwaysOnTop}`);
  }
});

test("desk entries: check marks follow their state; without a compositor the background item says why", () => {
  const find = (items, submenu, prefix) => items.find((i) => i.label === submenu).items.find((i) => i.label?.startsWith(prefix));
  for (const on of [true, false]) {
    const { items } = toPopupItems(buildMenu({ ...base, autoPaging: on, clickPaging: !on, canSeeThrough: on }, actions));
    assert.equal(find(items, "章节", "自动翻页").checked, on);
    assert.equal(find(items, "章节", "自动翻页").enabled, on, "stoppable while it runs, even with no text");
    assert.equal(find(items, "阅读设置", "单击翻页").checked, !on);
    const opacity = find(items, "阅读设置", "背景透明度");
    assert.deepEqual([opacity.label, opacity.enabled], on ? ["背景透明度…", true] : ["背景透明度…（需要桌面合成器）", false]);
  }
});

test("search address: https, /s, wd encoded as a URI component", () => {
  const cases = [
    ["abc", "https://www.baidu.com/s?wd=abc"],
    ["a b&c=d/e?#", "https://www.baidu.com/s?wd=a%20b%26c%3Dd%2Fe%3F%23"],
    ["-_.!~*'()", "https://www.baidu.com/s?wd=-_.!~*'()"],
    ["斗破", "https://www.baidu.com/s?wd=%E6%96%97%E7%A0%B4"],
  ];
  for (const [text, expected] of cases) assert.equal(searchAddress(text), expected);
});

test("selection: trimmed, first 200 code units, never half a surrogate pair", () => {
  const long = "字".repeat(300);
  assert.equal(selectionForSearch(`  ${long}\n`), "字".repeat(200));
  assert.equal(selectionForSearch("\u3000  \n"), "");
  const split = "a".repeat(199) + "😀" + "b";
  const kept = selectionForSearch(split);
  assert.equal(kept, "a".repeat(199));
  assert.doesNotThrow(() => searchAddress(kept));
  assert.equal(selectionForSearch("a".repeat(198) + "😀"), "a".repeat(198) + "😀");
});
