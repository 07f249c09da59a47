import { test } from "node:test";
import assert from "node:assert/strict";
import { isChapterHeading, splitChapters, stripExtension } from "../../ui/js/chapters.js";

test("heading lines", () => {
  const headings = [
    "第12章 开始",
    "第 三 回",
    "第两百零一章",
    "第一卷 风起",
    "第〇〇七节",
    "第100部",
    "第十篇",
    "Chapter 7",
    "CHAPTER 12: Rain",
    "chapter\t3",
    "\u3000\u3000第一章\u3000初见\u3000",
    "第1章",
  ];
  const others = [
    "第十二",
    "Chapter Seven",
    "第１２章",
    "第壹章",
    "第廿章",
    "序章",
    "Chapter7",
    "这是第一章的正文",
    "章节 1",
    "",
    "第一章\u2028续",
  ];
  for (const line of headings) assert.equal(isChapterHeading(line), true, line);
  for (const line of others) assert.equal(isChapterHeading(line), false, line);
});

test("one chapter per heading; preface dropped; empty chapters marked", () => {
  const text = "序言不显示\n\n第一章 开始\n\u3000\u3000第一段。\n\u3000\u3000第二段。\n\n第二章 空\n\n第三章 结尾\n最后一句。\n";
  const book = splitChapters(text, "书.txt");
  assert.equal(book.name, "书.txt");
  assert.deepEqual(book.chapters, [
    { title: "第一章 开始", text: "第一段。\n\u3000\u3000第二段。" },
    { title: "第二章 空", text: "（本章暂无正文）" },
    { title: "第三章 结尾", text: "最后一句。" },
  ]);
});

test("CR LF, LF and CR line ends split alike", () => {
  const lines = ["前言", "第1章 甲", "甲文", "第2章 乙", "乙文一", "乙文二"];
  const expected = splitChapters(lines.join("\n"), "a.txt");
  assert.equal(expected.chapters.length, 2);
  assert.equal(expected.chapters[1].text, "乙文一\n乙文二");
  for (const end of ["\r\n", "\r"]) assert.deepEqual(splitChapters(lines.join(end), "a.txt"), expected, JSON.stringify(end));
});

test("without a heading the book is one chapter named after the file", () => {
  const cases = [
    ["第一卷.txt", "第一卷"],
    ["archive.tar.gz", "archive.tar"],
    ["notes", "notes"],
    [".txt", "正文"],
    ["本地小说", "本地小说"],
    ["name.", "name."],
  ];
  for (const [name, title] of cases) {
    const book = splitChapters("\r\n  一段文字。\r\n二段。\r\n", name);
    assert.deepEqual(book.chapters, [{ title, text: "一段文字。\n二段。" }], name);
    assert.equal(stripExtension(name), title === "正文" ? "" : title);
  }
  assert.deepEqual(splitChapters("", "空.txt").chapters, [{ title: "空", text: "" }]);
});

test("a heading line of megabytes gives a title of a few hundred characters; the text is untouched", async () => {
  const { TITLE_LENGTH } = await import("../../ui/js/constants.js");
  const heading = `第1章 ${"长".repeat(7_000_000)}`;
  const book = splitChapters(`${heading}\n正文一\n第2章 短\n正文二`, "书.txt");
  assert.equal(book.chapters.length, 2);
  assert.equal(book.chapters[0].title.length, TITLE_LENGTH);
  assert.equal(book.chapters[0].title, `第1章 ${"长".repeat(TITLE_LENGTH - 5)}…`);
  assert.equal(book.chapters[0].text, "正文一");
  assert.equal(book.chapters[1].title, "第2章 短");
  // At the bound nothing is cut.
  const exact = `第3章${"长".repeat(TITLE_LENGTH - 3)}`;
  assert.equal(splitChapters(exact, "a.txt").chapters[0].title, exact);
});
