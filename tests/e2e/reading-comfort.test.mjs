// Reading with real key presses and a real mouse on the test display
// (xdotool): paging a local chapter on into the next one, a search hit at a
// chapter's end in a strip, and Shift+drag selection copied with Ctrl+C.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { display } from "./harness.mjs";
import { launchReader, MODULES, waitFor, resizeScript, newestToolWindow, clickButton, answerPrompt } from "./reader-page.mjs";

const exec = promisify(execFile);

let app;
let env;
let folder;
let book;
let missing = "";

// Three chapters of 60 paragraphs each (several screens at 700 x 500); the
// first ends a few characters after a phrase found nowhere else.
const SENTENCE = "山风吹过竹林，溪水绕着石头流向远方。";
const HIDDEN = "藏宝图";
function novel() {
  const lines = ["试读本", ""];
  for (let c = 1; c <= 3; c++) {
    lines.push(`第${c}章 山行之${c}`);
    for (let p = 1; p <= 60; p++) lines.push(`\u3000\u3000这是${c}.${p}段。${SENTENCE.repeat(3)}`);
    if (c === 1) lines.push(`\u3000\u3000终于找到${HIDDEN}了。`);
    lines.push("");
  }
  return lines.join("\n");
}

before(async () => {
  for (const tool of ["xdotool", "xclip"]) {
    try {
      await exec("sh", ["-c", `command -v ${tool}`]);
    } catch {
      missing = tool;
    }
  }
  folder = mkdtempSync(join(tmpdir(), "sornel-comfort-"));
  book = join(folder, "山行.txt");
  writeFileSync(book, novel());
  app = await launchReader();
  env = { ...process.env, ...(await display()) };
});
after(async () => {
  await app?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const run = (body) => app.eval(MODULES + body);
const xdotool = (...args) => exec("xdotool", args.map(String), { env });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Gives the reader window the keyboard. */
async function focusReader() {
  await run(`await (await import("./js/shell.js")).currentWindow().setFocus(); return true;`);
  await waitFor(async () => (await app.windows()).find((w) => w.label === "main")?.focused, "the reader's focus");
}

/** What the local view shows: its key, the characters at its corners, the stored offset. */
const VIEW = `
  const element = document.getElementById("localChapterText");
  const box = element.getBoundingClientRect();
  const at = (x, y) => {
    const range = document.caretRangeFromPoint(x, y);
    return range && range.startContainer === element.firstChild ? range.startOffset : null;
  };
  return {
    key: R.currentContent.key,
    scroll: element.scrollTop,
    top: at(box.left + 2, box.top + 2),
    bottom: at(box.right - 2, box.bottom - 2),
    stored: S.storedPosition(),
    end: S.showsTextEnd(),
    text: element.textContent,
  };
`;
const view = () => run(VIEW);
const chapterKey = (index) => `local:${book}:${index}`;

/** Presses a key and waits until the view has changed. */
async function press(key) {
  const before = await view();
  await xdotool("key", key);
  return waitFor(async () => {
    const now = await view();
    return now.key !== before.key || now.scroll !== before.scroll || now.stored !== before.stored ? now : null;
  }, `the view after ${key}`);
}

test("PageDown pages through a local chapter, line by line, into the next chapter; PageUp and Home go back", async (t) => {
  if (missing) return t.skip(`${missing} is not installed`);
  await run(resizeScript(700, 500));
  await run(`await L.openLocalBook(${JSON.stringify(book)}); await L.showLocalChapter(0, 0); return true;`);
  await focusReader();
  const pages = [await view()];
  while (pages.at(-1).key === chapterKey(0)) {
    assert.ok(pages.length < 30, "the chapter ends");
    pages.push(await press("Next"));
  }
  const inChapter = pages.slice(0, -1);
  assert.ok(inChapter.length >= 4, `${inChapter.length} screens`);
  for (let i = 1; i < inChapter.length; i++) {
    const [earlier, later] = [inChapter[i - 1], inChapter[i]];
    assert.ok(later.top > earlier.top, `screen ${i} moves on`);
    // The line cut at the bottom comes to the top: nothing is skipped, little repeated.
    assert.ok(later.top <= earlier.bottom, `screen ${i} starts at ${later.top}, before ${earlier.bottom}`);
    // The last screen stops where the text ends and may repeat more.
    if (!later.end) assert.ok(earlier.bottom - later.top < 60, `screen ${i} repeats at most a line`);
    assert.equal(later.stored, later.top, `screen ${i}'s position is stored`);
  }
  assert.equal(inChapter.at(-1).end, true, "the last screen shows the chapter's end");
  assert.ok(inChapter.at(-1).text.includes(`终于找到${HIDDEN}了。`));
  assert.equal(pages.at(-1).key, chapterKey(1));
  assert.equal(pages.at(-1).scroll, 0);

  // Back from the start of the second chapter: the first one, at its end.
  const back = await press("Prior");
  assert.equal(back.key, chapterKey(0));
  assert.equal(back.end, true);
  const start = await press("Home");
  assert.deepEqual([start.key, start.scroll, start.stored], [chapterKey(0), 0, 0]);
  // Ctrl+PageDown changes chapter from anywhere.
  const next = await press("ctrl+Next");
  assert.equal(next.key, chapterKey(1));
});

test("Shift+drag selects text without moving the window, Ctrl+C copies it; a plain drag moves the window", async (t) => {
  if (missing) return t.skip(`${missing} is not installed`);
  await run(resizeScript(700, 500));
  await run(`await L.openLocalBook(${JSON.stringify(book)}); await L.showLocalChapter(0, 0); getSelection().removeAllRanges(); return true;`);
  await focusReader();
  await exec("sh", ["-c", "printf before | xclip -selection clipboard >/dev/null 2>&1"], { env });
  const box = (await app.windows()).find((w) => w.label === "main");
  await xdotool("mousemove", box.x + 100, box.y + 100);
  await xdotool("keydown", "shift");
  await xdotool("mousedown", 1);
  for (const [x, y] of [[160, 100], [260, 110], [400, 140]]) {
    await xdotool("mousemove", box.x + x, box.y + y);
    await pause(50);
  }
  await xdotool("mouseup", 1);
  await xdotool("keyup", "shift");
  const selected = await waitFor(() => run(`return getSelection().toString();`), "a selection");
  const chapter = await run(`return document.getElementById("localChapterText").textContent;`);
  assert.ok(selected.length > 20 && chapter.includes(selected), selected);
  const moved = (await app.windows()).find((w) => w.label === "main");
  assert.deepEqual([moved.x, moved.y], [box.x, box.y], "the window stayed");

  await xdotool("key", "ctrl+c");
  const clipboard = await waitFor(async () => {
    const { stdout } = await exec("xclip", ["-o", "-selection", "clipboard"], { env });
    return stdout !== "before" ? stdout : null;
  }, "the clipboard");
  assert.equal(clipboard, selected);

  // Without Shift a drag from inside the selection moves the window. The press
  // is away from the first one, which it would otherwise complete to a
  // double-click (and so hide the window) on a fast run.
  const onSelection = await run(`
    const caret = document.caretRangeFromPoint(200, 120);
    return getSelection().getRangeAt(0).isPointInRange(caret.startContainer, caret.startOffset);`);
  assert.equal(onSelection, true, "the drag starts on the selected text");
  await xdotool("mousemove", box.x + 200, box.y + 120);
  await xdotool("mousedown", 1);
  for (const [x, y] of [[220, 130], [240, 140], [260, 150]]) {
    await xdotool("mousemove", box.x + x, box.y + y);
    await pause(50);
  }
  await xdotool("mouseup", 1);
  const dragged = await waitFor(async () => {
    const now = (await app.windows()).find((w) => w.label === "main");
    return now.x !== box.x ? now : null;
  }, "the window to move");
  assert.deepEqual([dragged.x - box.x, dragged.y - box.y], [60, 30]);
});

test("in a strip: a search hit near a chapter's end is shown with the button; Home, End; PageDown opens the next chapter", async (t) => {
  if (missing) return t.skip(`${missing} is not installed`);
  await run(resizeScript(700, 40));
  await run(`await L.openLocalBook(${JSON.stringify(book)}); return true;`);
  const pending = run(`await L.searchLocalBook(); ${VIEW}`);
  const prompt = await answerPrompt(app, HIDDEN);
  const results = await newestToolWindow(app, new Set([prompt]));
  await clickButton(app, results.label, "1. ");
  const hit = await pending;
  assert.equal(hit.key, chapterKey(0));
  assert.equal(hit.text, `${HIDDEN}了。 下一章`, "the hit, the rest of the chapter and the button");
  await focusReader();
  // Home and End: the chapter's first strip, and its last one filled up to the button.
  const first = await press("Home");
  assert.equal(first.stored, 0);
  assert.ok(first.text.startsWith("这是1.1段。"), first.text);
  const last = await press("End");
  assert.ok(last.text.endsWith(`终于找到${HIDDEN}了。 下一章`), last.text);
  assert.ok(last.text.length > 20, "the last strip is filled");
  assert.equal(await run(`const e = document.getElementById("localChapterText"); return e.scrollWidth <= e.clientWidth + 1;`), true);
  const next = await press("Next");
  assert.equal(next.key, chapterKey(1));
});
