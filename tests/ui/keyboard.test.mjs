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
  ];
  for (const [event, state, prevent, actions] of cases) {
    const label = `${JSON.stringify(event)} strip=${state.stripMode} web=${state.webContent}`;
    assert.deepEqual(keyActions(event, state), { preventDefault: prevent, actions }, label);
  }
});
