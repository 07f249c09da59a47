import { test } from "node:test";
import assert from "node:assert/strict";
import { readChapterList } from "../../ui/js/chapter-list.js";
import { LOCAL } from "../../ui/js/constants.js";

// The list text as the core writes it, what the page makes of it.
const CASES = [
  {
    what: "exact: the starts are the chapters' own",
    text: "2\t第1章 甲\n5\t第2章 乙",
    smart: false,
    want: { titles: ["第1章 甲", "第2章 乙"], starts: [2, 7], exactStarts: [2, 7] },
  },
  {
    what: "smart: the exact split's starts follow",
    text: "3\t第1章\n2\t第2章\n1\n1\n1\n2",
    smart: true,
    want: { titles: ["第1章", "第2章"], starts: [3, 5], exactStarts: [1, 2, 3, 5] },
  },
  { what: "smart with no exact start", text: "0\t书", smart: true, want: { titles: ["书"], starts: [0], exactStarts: [] } },
  {
    what: "exact starts that differ from the chapters' own",
    text: "0\t序\n4",
    smart: false,
    want: { titles: ["序"], starts: [0], exactStarts: [4] },
  },
  {
    what: "a start before the one before",
    text: "5\t甲\n-3\t乙",
    smart: false,
    want: { titles: ["甲", "乙"], starts: [5, 2], exactStarts: [5, 2] },
  },
  {
    what: "odd titles: escapes, an empty one, tabs and backslashes kept, surrogate pairs",
    text: "0\ta\\tb\\\\n\\r\\nc\n1\t\n1\t😀 第3章\t尾\n1\t\\\\\\\\",
    smart: false,
    want: { titles: ["a\tb\\n\r\nc", "", "😀 第3章\t尾", "\\\\"], starts: [0, 1, 2, 3], exactStarts: [0, 1, 2, 3] },
  },
  { what: "an empty list", text: "", smart: false, want: { titles: [], starts: [], exactStarts: [] } },
  { what: "an empty smart list", text: "", smart: true, want: { titles: [], starts: [], exactStarts: [] } },
];

const read = async (pieces, smart) => {
  const list = await readChapterList(pieces, smart);
  const all = (starts) => Array.from({ length: starts.length }, (_, i) => starts.at(i));
  return { titles: Array.from({ length: list.count }, (_, i) => list.title(i)), starts: all(list.starts), exactStarts: all(list.exactStarts) };
};

// Every cut into two pieces, and a piece a UTF-16 unit: a line may end anywhere.
function* cuts(text) {
  yield [text];
  for (let at = 0; at <= text.length; at++) yield [text.slice(0, at), text.slice(at)];
  yield text.split("");
}

test("the chapter list is read the same however its pieces are cut", async () => {
  for (const c of CASES) {
    for (const pieces of cuts(c.text)) {
      assert.deepEqual(await read(pieces, c.smart), c.want, `${c.what}: ${JSON.stringify(pieces)}`);
    }
    // As the shell gives it: an async source.
    const source = (async function* () {
      for (const piece of cuts(c.text).next().value) yield piece;
    })();
    assert.deepEqual(await read(source, c.smart), c.want, c.what);
  }
});

test("a broken list is refused, and a lost one passes its failure on", async () => {
  for (const text of ["x\t甲", "1\t甲\n\n2\t乙", "1\t甲\n2x"]) {
    await assert.rejects(readChapterList([text], false), { message: LOCAL.textLost }, JSON.stringify(text));
  }
  const lost = (async function* () {
    yield "1\t甲\n";
    throw new Error("文本已不可用。");
  })();
  await assert.rejects(readChapterList(lost, false), { message: "文本已不可用。" });
});

test("a long list is read in turns: a timer set before it runs before it is done", async () => {
  const lines = Array.from({ length: 300_000 }, (_, i) => `1\t第${i + 1}章`).join("\n");
  let timerRan = false;
  let timerRanBeforeDone = false;
  setTimeout(() => (timerRan = true), 0);
  const list = await readChapterList([lines.slice(0, 1 << 20), lines.slice(1 << 20)], false).then((l) => {
    timerRanBeforeDone = timerRan;
    return l;
  });
  assert.equal(list.count, 300_000);
  assert.equal(list.starts.at(-1), 300_000);
  assert.deepEqual([list.title(0), list.title(299_999), list.title(300_000)], ["第1章", "第300000章", ""]);
  assert.equal(timerRanBeforeDone, true);
});
