import { test } from "node:test";
import assert from "node:assert/strict";
import { keyActions } from "../../ui/js/keyboard.js";

const strip = { stripMode: true, webContent: true, charCount: 37 };
const lines = { stripMode: false, webContent: true, charCount: 120 };
const local = { stripMode: true, webContent: false, charCount: 37 };

test("keyboard map", () => {
  const cases = [
    // [event, state, preventDefault, actions]
    [{ key: "ArrowLeft" }, strip, true, [["moveText", -10]]],
    [{ key: "ArrowRight" }, strip, true, [["moveText", 10]]],
    [{ key: "ArrowUp" }, strip, true, [["moveText", -37]]],
    [{ key: "ArrowDown" }, strip, true, [["moveText", 37]]],
    [{ key: "ArrowLeft", altKey: true }, strip, true, [["navigateBack"]]],
    [{ key: "ArrowRight", altKey: true }, strip, true, [["navigateForward"]]],
    [{ key: "ArrowUp", altKey: true }, strip, true, [["moveText", -37]]],
    [{ key: "ArrowDown", altKey: true }, strip, true, [["moveText", 37]]],
    // Several lines: arrows are swallowed and do nothing, Alt included.
    [{ key: "ArrowLeft" }, lines, true, []],
    [{ key: "ArrowDown" }, lines, true, []],
    [{ key: "ArrowLeft", altKey: true }, lines, true, []],
    [{ key: "F5" }, lines, true, [["reloadWebPage"]]],
    [{ key: "F5", ctrlKey: true }, strip, true, [["reloadWebPage"]]],
    [{ key: "F5" }, local, true, []],
    [{ key: "o", ctrlKey: true }, strip, true, [["openLocalBookDialog"]]],
    [{ key: "O", ctrlKey: true, shiftKey: true }, strip, true, [["openLocalBookDialog"]]],
    [{ key: "o", metaKey: true }, lines, true, [["openLocalBookDialog"]]],
    [{ key: "L", ctrlKey: true }, lines, true, [["promptOpenWebPage"]]],
    [{ key: "f", ctrlKey: true }, local, true, [["searchLocalBook"]]],
    [{ key: "+", ctrlKey: true, shiftKey: true }, strip, true, [["changeZoom", 10]]],
    [{ key: "=", ctrlKey: true }, strip, true, [["changeZoom", 10]]],
    [{ key: "-", metaKey: true }, strip, true, [["changeZoom", -10]]],
    // Without Ctrl or Meta, letters and signs are ordinary keys.
    [{ key: "o" }, strip, false, []],
    [{ key: "+" }, strip, false, []],
    [{ key: "o", altKey: true }, strip, false, []],
    [{ key: "x", ctrlKey: true }, strip, false, []],
    [{ key: "F6" }, strip, false, []],
    // Reading at a desk: jump, bookmark, automatic paging, in either mode.
    [{ key: "g", ctrlKey: true }, lines, true, [["jumpTo"]]],
    [{ key: "G", ctrlKey: true, shiftKey: true }, local, true, [["jumpTo"]]],
    [{ key: "m", metaKey: true }, strip, true, [["addBookmark"]]],
    [{ key: "F8" }, lines, true, [["toggleAutoPaging"]]],
    [{ key: "F8", ctrlKey: true }, strip, false, []],
    [{ key: "g" }, strip, false, []],
    [{ key: "m", ctrlKey: true, altKey: true }, strip, false, []],
  ];
  for (const [event, state, prevent, actions] of cases) {
    const label = `${JSON.stringify(event)} strip=${state.stripMode} web=${state.webContent}`;
    assert.deepEqual(keyActions(event, state), { preventDefault: prevent, actions }, label);
  }
});

test("paging and chapter keys", () => {
  const middle = { stripMode: false, webContent: true, charCount: 120, atStart: false, atEnd: false, hasNext: true, hasPrevious: true };
  const atEnd = { ...middle, atEnd: true };
  const lastChapterEnd = { ...atEnd, hasNext: false };
  const atStart = { ...middle, atStart: true };
  const firstChapterStart = { ...atStart, hasPrevious: false };
  const localStart = { ...atStart, webContent: false };
  const stripMiddle = { ...middle, stripMode: true, charCount: 37 };
  const cases = [
    // [event, state, actions]
    [{ key: "PageDown" }, middle, [["pageForward"]]],
    [{ key: " " }, middle, [["pageForward"]]],
    [{ key: "PageDown" }, stripMiddle, [["pageForward"]]],
    [{ key: "PageUp" }, middle, [["pageBack"]]],
    [{ key: " ", shiftKey: true }, stripMiddle, [["pageBack"]]],
    [{ key: "Home" }, middle, [["moveToStart"]]],
    [{ key: "End" }, stripMiddle, [["moveToEnd"]]],
    // At the end of the text the forward keys go on to what follows, when something does.
    [{ key: "PageDown" }, atEnd, [["showNextChapter"]]],
    [{ key: " " }, atEnd, [["showNextChapter"]]],
    [{ key: "PageDown" }, lastChapterEnd, []],
    [{ key: "PageUp" }, atEnd, [["pageBack"]]],
    // At the very start the back keys go to the previous chapter: a web page's own action, a local chapter at its end.
    [{ key: "PageUp" }, atStart, [["showPreviousChapter"]]],
    [{ key: " ", shiftKey: true }, localStart, [["showPreviousChapterAtEnd"]]],
    [{ key: "PageUp" }, firstChapterStart, []],
    [{ key: "PageDown" }, atStart, [["pageForward"]]],
    // Ctrl goes to the neighbouring chapter wherever the view is.
    [{ key: "PageDown", ctrlKey: true }, middle, [["showNextChapter"]]],
    [{ key: "PageUp", ctrlKey: true }, middle, [["showPreviousChapter"]]],
    [{ key: "PageUp", metaKey: true }, localStart, [["showPreviousChapter"]]],
    [{ key: "PageDown", ctrlKey: true }, lastChapterEnd, []],
    // Space with Ctrl or Alt is left to the system (input methods).
    [{ key: " ", ctrlKey: true }, middle, null],
    [{ key: " ", altKey: true }, middle, null],
  ];
  for (const [event, state, actions] of cases) {
    const label = `${JSON.stringify(event)} ${JSON.stringify(state)}`;
    const expected = actions === null ? { preventDefault: false, actions: [] } : { preventDefault: true, actions };
    assert.deepEqual(keyActions(event, state), expected, label);
  }
});

test("where the view stands is asked only for the paging keys", () => {
  const asked = [];
  const state = { stripMode: true, webContent: true, charCount: 37 };
  for (const name of ["atStart", "atEnd", "hasNext", "hasPrevious"]) {
    Object.defineProperty(state, name, { get: () => (asked.push(name), false) });
  }
  for (const key of ["ArrowDown", "ArrowLeft", "F5", "a", "Home", "End"]) keyActions({ key }, state);
  assert.deepEqual(asked, []);
  keyActions({ key: "PageDown" }, state);
  assert.deepEqual(asked, ["atEnd"]);
});
