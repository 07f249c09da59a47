import { test } from "node:test";
import assert from "node:assert/strict";
import { stripExtension } from "../../ui/js/chapters.js";

// The exact split and its heading rule are the core's (tests/native/local);
// the smart split still names a book without headings after its file.
test("a file name without its extension", () => {
  const cases = [
    ["第一卷.txt", "第一卷"],
    ["archive.tar.gz", "archive.tar"],
    ["notes", "notes"],
    [".txt", ""],
    ["本地小说", "本地小说"],
    ["name.", "name."],
  ];
  for (const [name, stripped] of cases) assert.equal(stripExtension(name), stripped, name);
});
