import { test } from "node:test";
import assert from "node:assert/strict";
import { splitSmartChapters, numberValue, sameChapter } from "../../ui/js/smart-chapters.js";
import { findHits } from "../../ui/js/book-search.js";

const CN = ["一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"];
const PROSE = "\u3000\u3000夜色很深，风从山谷里吹来，远处的灯火一盏一盏熄灭。";

/** Cuts a paragraph into lines of a fixed number of characters, as hard-wrapped files do. */
const wrap = (paragraph, width) => paragraph.match(new RegExp(`.{1,${width}}`, "gu")).join("\n");

const titles = (book) => book.chapters.map((c) => c.title);

/** A book whose body uses Chinese numerals; the contents, if any, come first. */
function bookWithContents(contents, between = "\n") {
  const body = CN.slice(0, 10).map((n, i) => `第${n}回 标题${i + 1}\n${PROSE}第${i + 1}回。\n`);
  return `红楼梦\n作者：曹雪芹\n\n目录\n${contents.join("\n")}\n${between}${body.join("\n")}`;
}
const digitContents = Array.from({ length: 10 }, (_, i) => `第${String(i + 1).padStart(3, "0")}回 标题${i + 1}`);
const bodyTitles = CN.slice(0, 10).map((n, i) => `第${n}回 标题${i + 1}`);

test("a table of contents is not split into chapters", () => {
  const cases = [
    ["digits before Chinese numerals", bookWithContents(digitContents)],
    ["no blank line before the body", bookWithContents(digitContents, "")],
    ["full-width digits", bookWithContents(digitContents.map((t) => t.replace(/[0-9]/g, (d) => String.fromCharCode(0xff10 + +d))))],
    ["blank lines between entries", bookWithContents(digitContents.map((t) => `${t}\n`))],
    ["the same form as the body", bookWithContents(bodyTitles)],
    ["only some entries, titles differ", bookWithContents(["第一回", "第二回", "第三回"])],
  ];
  for (const [name, text] of cases) {
    const book = splitSmartChapters(text, "红楼梦.txt");
    assert.deepEqual(titles(book), bodyTitles, name);
    assert.equal(book.chapters[5].text, `${PROSE.trim()}第6回。`, name);
  }
});

test("headings in a row that do not come again are chapters, not contents", () => {
  const text = `第一章 甲\n第二章 乙\n\n第三章 丙\n${PROSE}\n第四章 丁\n${PROSE}`;
  const book = splitSmartChapters(text, "a.txt");
  assert.deepEqual(titles(book), ["第一章 甲", "第二章 乙", "第三章 丙", "第四章 丁"]);
  assert.deepEqual(
    book.chapters.slice(0, 2).map((c) => c.text),
    ["（本章暂无正文）", "（本章暂无正文）"],
  );
  // One section per chapter, numbered again in each: not a table of contents.
  const sections = `第一章 甲\n第一节\n${PROSE}\n第二节\n${PROSE}\n第二章 乙\n第一节\n${PROSE}\n第二节\n${PROSE}`;
  assert.equal(splitSmartChapters(sections, "a.txt").chapters.length, 6);
});

test("a heading candidate that reads as a body sentence is text", () => {
  const sentences = [
    "第四回中既将薛家母子在荣府中寄居等事略已表明，此回则暂不能写矣。",
    "第三章的时候，",
    "第一百回里写着许多人物的去处他们各有各的结局而作者一一交代得清清楚楚毫无遗漏的地方",
    "后记得那天的雨下得很大",
    "序章里面的人物",
  ];
  for (const sentence of sentences) {
    const text = `第一章 开始\n${PROSE}\n${sentence}\n${PROSE}\n第二章 继续\n${PROSE}`;
    const book = splitSmartChapters(text, "a.txt");
    assert.deepEqual(titles(book), ["第一章 开始", "第二章 继续"], sentence);
    assert.ok(book.chapters[0].text.includes(sentence), sentence);
  }
  const headings = [
    "第5章 你是谁？",
    "第一回 甄士隐梦幻识通灵，贾雨村风尘怀闺秀",
    "第12章 好！",
    "Chapter 12: In Which Our Hero Finds the Secret of the Old Lighthouse",
    "CHAPTER IV. THE RAIN",
  ];
  for (const heading of headings) {
    const book = splitSmartChapters(`第一章 开始\n${PROSE}\n${heading}\n${PROSE}`, "a.txt");
    assert.deepEqual(titles(book), ["第一章 开始", heading], heading);
  }
});

test("a heading-like line that continues a wrapped paragraph is text", () => {
  const lines = ["\u3000\u3000他把书翻得很快，从头一直翻到", "了很后面的地方，又往回翻了几页，", "最后他停在了夹着书签的地方，翻到"];
  assert.ok(lines.every((line) => line.length === 16), "the fixture's lines are cut at one width");
  const text = `第一章 开始\n${lines.join("\n")}\n第三章的那一页才停下来\n${PROSE}\n\n第二章 继续\n${PROSE}`;
  const book = splitSmartChapters(text, "a.txt");
  assert.deepEqual(titles(book), ["第一章 开始", "第二章 继续"]);
  assert.ok(book.chapters[0].text.includes("翻到第三章的那一页才停下来"), book.chapters[0].text);
});

test("a heading repeated one after the other gives one chapter", () => {
  const cases = [
    ["on the next line", "第三十五回 白玉钏亲尝莲叶羹\n第三十五回 白玉钏亲尝莲叶羹"],
    ["with a blank between", "第三十五回 白玉钏亲尝莲叶羹\n\n第三十五回 白玉钏亲尝莲叶羹"],
    ["digits the second time", "第三十五回 白玉钏亲尝莲叶羹\n第35回 白玉钏亲尝莲叶羹"],
    ["text before the repeat", `第三十五回 白玉钏亲尝莲叶羹\n${PROSE}\n第三十五回　白玉钏亲尝莲叶羹`],
  ];
  for (const [name, lines] of cases) {
    const text = `第三十四回 情中情因情感妹妹\n${PROSE}\n${lines}\n${PROSE}后半。\n第三十六回 绣鸳鸯梦兆绛芸轩\n${PROSE}`;
    const book = splitSmartChapters(text, "a.txt");
    assert.equal(book.chapters.length, 3, name);
    assert.equal(book.chapters[1].title, "第三十五回 白玉钏亲尝莲叶羹", name);
    assert.ok(book.chapters[1].text.endsWith("后半。"), name);
  }
  const differentTitles = `第一章 上\n${PROSE}\n第一章 下\n${PROSE}`;
  assert.equal(splitSmartChapters(differentTitles, "a.txt").chapters.length, 2);
});

test("more heading forms count", () => {
  const forms = ["第１２章 全角", "序章", "序章 开端", "楔子", "引子", "尾声", "后记", "番外", "番外一 旧事", "番外篇：山中", "终章", "Prologue", "Chapter Seven", "第壹章 大写"];
  for (const form of forms) {
    const book = splitSmartChapters(`${form}\n${PROSE}\n\n第三章 后来\n${PROSE}`, "a.txt");
    assert.deepEqual(titles(book), [form, "第三章 后来"], form);
    assert.equal(book.chapters[0].text, PROSE.trim(), form);
  }
});

test("volume lines followed by a chapter name that chapter's volume", () => {
  const text = [
    "卷一 风起",
    "第一章 初见",
    PROSE,
    "第二章 再见",
    PROSE,
    "第二卷 云涌",
    "",
    "第三章 远行",
    PROSE,
    "上卷",
    "第四章 归来",
    PROSE,
    "第三卷 后记",
    PROSE,
    "卷四 不是卷名的一行",
    PROSE,
  ].join("\n");
  const book = splitSmartChapters(text, "a.txt");
  assert.deepEqual(titles(book), ["卷一 风起 第一章 初见", "第二章 再见", "第二卷 云涌 第三章 远行", "上卷 第四章 归来", "第三卷 后记"]);
  assert.equal(book.chapters[1].text, PROSE.trim(), "the next volume's line is not in the chapter before it");
  // A 卷 line followed by text stays a chapter, as in today's split; a bare 卷四 line is text.
  assert.ok(book.chapters[4].text.includes("卷四 不是卷名的一行"));
});

test("prose before the first heading is a first chapter; a short title page is not", () => {
  const preface = "\u3000\u3000这本书写于一个很冷的冬天，那时候我住在山里，每天只能听见风声。\n\u3000\u3000谨以此书献给我的母亲。";
  const cases = [
    ["preface", `山海\n作者：无名\n\n${preface}\n\n第一章 开始\n${PROSE}`, ["前言", "第一章 开始"]],
    ["title page", `山海\n作者：无名\n\n\n第一章 开始\n${PROSE}`, ["第一章 开始"]],
    ["title page and contents", `山海\n作者：无名\n目录\n第1章 开始\n第2章 结束\n\n第一章 开始\n${PROSE}\n第二章 结束\n${PROSE}`, ["第一章 开始", "第二章 结束"]],
    ["preface and contents", `${preface}\n目录\n第1章 开始\n第2章 结束\n第一章 开始\n${PROSE}\n第二章 结束\n${PROSE}`, ["前言", "第一章 开始", "第二章 结束"]],
  ];
  for (const [name, text, expected] of cases) {
    const book = splitSmartChapters(text, "山海.txt");
    assert.deepEqual(titles(book), expected, name);
    if (expected[0] === "前言") {
      assert.ok(book.chapters[0].text.includes("谨以此书献给我的母亲。"), name);
      assert.ok(!book.chapters[0].text.includes("第1章"), `${name}: the contents stay out`);
    }
  }
  // The preface can be searched.
  const hits = findHits(splitSmartChapters(cases[0][1], "山海.txt").chapters, "母亲");
  assert.deepEqual(hits.map((h) => h.chapter), [0]);
});

test("hard-wrapped lines are joined; paragraphs stay paragraphs", () => {
  const first = "\u3000\u3000滚滚长江东逝水，浪花淘尽英雄。是非成败转头空，青山依旧在，几度夕阳红。白发渔樵江渚上，惯看秋月春风。";
  const second = "\u3000\u3000一壶浊酒喜相逢，古今多少事，都付笑谈中。话说天下大势，分久必合，合久必分。诸葛亮出山以后，天下三分。";
  const chinese = `第一回 宴桃园\n${wrap(first, 16)}\n${wrap(second, 16)}`;
  assert.ok(chinese.includes("秋\n月"), "the fixture cuts a phrase");
  const latinParagraphs = [
    "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of foolishness, it was the epoch of belief.",
    "There were a king with a large jaw and a queen with a plain face, on the throne of England.",
  ];
  const latin = `Chapter 1 The Period\n\n${latinParagraphs.map((p) => p.replace(/(.{1,60})(?: |$)/g, "$1\n").trim()).join("\n\n")}`;
  const cases = [
    ["Chinese, indented paragraphs", chinese, `${first.trim()}\n${second}`],
    ["English, blank lines between paragraphs", latin, latinParagraphs.join("\n\n")],
    ["CR LF line ends", chinese.replace(/\n/g, "\r\n"), `${first.trim()}\n${second}`],
  ];
  for (const [name, text, expected] of cases) {
    const book = splitSmartChapters(text, "a.txt");
    assert.equal(book.chapters.length, 1, name);
    assert.equal(book.chapters[0].text, expected, name);
  }
  // A word cut by the wrap is found by the search.
  const split = `第一回 宴桃园\n\u3000\u3000却说那一日刘备关羽张飞三人同去拜访诸葛\n亮，只见门前一童子。`;
  assert.equal(findHits(splitSmartChapters(split, "a.txt").chapters, "诸葛亮").length, 1);
});

test("lines that the wrap did not cut keep their line breaks", () => {
  const poem = "\u3000\u3000有诗为证：\n床前明月光\n疑是地上霜\n举头望明月\n低头思故乡";
  const wrapped = wrap(`\u3000\u3000${"风从山谷里吹来带着潮湿的泥土气息远处的灯火".repeat(8)}熄灭了。`, 18);
  const unwrapped = ["他说", "我们走吧", "“好。”", "求收藏", "明天再来。"].join("\n");
  const cases = [
    ["short lines in a wrapped book", `${wrapped}\n${poem}`, `${wrapped.replace(/\n/g, "").trim()}\n${poem}`],
    ["a book of one paragraph per line", unwrapped, unwrapped],
  ];
  for (const [name, text, expected] of cases) {
    assert.equal(splitSmartChapters(text, "a.txt").chapters[0].text, expected, name);
  }
});

test("a book without headings stays one chapter named after the file", () => {
  for (const [name, title] of [["第一卷.txt", "第一卷"], [".txt", "正文"]]) {
    const book = splitSmartChapters(`山海\n作者：无名\n\n${PROSE}\n${PROSE}`, name);
    assert.deepEqual(titles(book), [title]);
    assert.equal(book.chapters[0].text, `山海\n作者：无名\n\n${PROSE}\n${PROSE}`);
  }
  assert.deepEqual(splitSmartChapters("", "空.txt").chapters, [{ title: "空", text: "" }]);
});

test("the smart split reads otherwise than the exact one", () => {
  const fixtures = [
    bookWithContents(digitContents),
    `第一章 开始\n${PROSE}\n第四回中既将薛家母子在荣府中寄居等事略已表明，此回则暂不能写矣。\n第二章\n${PROSE}`,
    `前言不显示\n第三十五回 甲\n第三十五回 甲\n${PROSE}`,
    `序章\n${PROSE}\n第１２章\n${PROSE}\n第一章 初见\n\u3000\u3000诸葛\n亮。`,
  ];
  // The core's exact split of the same fixtures has 20, 3, 2 and 1 chapters (its tests hold that).
  assert.deepEqual(fixtures.map((text) => splitSmartChapters(text, "书.txt").chapters.length), [10, 2, 1, 3]);
  assert.deepEqual(titles(splitSmartChapters(fixtures[3], "书.txt")), ["序章", "第１２章", "第一章 初见"]);
});

test("heading numbers", () => {
  const cases = [
    ["12", 12], ["００７", 7], ["十", 10], ["十二", 12], ["二十", 20], ["一百零五", 105], ["两百零一", 201],
    ["一千二百三十四", 1234], ["一〇一", 101], ["三万", 30000], ["壹佰", 100], ["iv", 4], ["XII", 12], ["seven", 7], ["天", NaN],
  ];
  for (const [text, value] of cases) assert.equal(numberValue(text), value, text);
});

test("a chapter of one split maps to the chapter of the other that holds its start", () => {
  const text = bookWithContents(digitContents);
  const smart = splitSmartChapters(text, "a.txt");
  // The exact split's heading lines (the core's split gives them with the book).
  const exact = [4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42];
  // Exact chapter 15 is 第六回 of the body, smart chapter 5; a contents entry lands on the first chapter.
  assert.equal(sameChapter(exact, smart.starts, 15), 5);
  assert.equal(sameChapter(exact, smart.starts, 3), 0);
  assert.equal(sameChapter(smart.starts, exact, 5), 15);
  // A preface maps to the exact book's first chapter; out-of-range indices are clamped.
  const prefaced = `${PROSE}\n${PROSE}\n第一章 甲\n${PROSE}\n第二章 乙\n${PROSE}`;
  const withPreface = splitSmartChapters(prefaced, "a.txt");
  assert.deepEqual(titles(withPreface), ["前言", "第一章 甲", "第二章 乙"]);
  const prefacedExact = [2, 4];
  assert.equal(sameChapter(withPreface.starts, prefacedExact, 0), 0);
  assert.equal(sameChapter(prefacedExact, withPreface.starts, 1), 2);
  assert.equal(sameChapter(prefacedExact, withPreface.starts, 99), 2);
});
