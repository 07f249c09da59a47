import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { comboFromKeyEvent } from "../../ui/js/hotkey-form.js";
import { applyBossKey, chooseBossKey, bossKeyDeps } from "../../ui/js/boss-key.js";
import { openRequestedFiles, openFilesDeps } from "../../ui/js/open-files.js";

test("a key press names the combination the shell reads", () => {
  const cases = [
    [{ key: "b", code: "KeyB", ctrlKey: true, altKey: true }, "Ctrl+Alt+B"],
    // Shift or Alt changing the character does not change the combination.
    [{ key: "B", code: "KeyB", ctrlKey: true, shiftKey: true }, "Ctrl+Shift+B"],
    [{ key: "∫", code: "KeyB", altKey: true }, "Alt+B"],
    [{ key: "!", code: "Digit1", ctrlKey: true, shiftKey: true }, "Ctrl+Shift+1"],
    [{ key: "F12", code: "F12" }, "F12"],
    [{ key: " ", code: "Space", metaKey: true }, "Super+Space"],
    [{ key: "ArrowUp", code: "ArrowUp", ctrlKey: true, altKey: true }, "Ctrl+Alt+Up"],
    [{ key: "PageDown", code: "PageDown", altKey: true }, "Alt+PageDown"],
    // Only modifiers so far, or a key that cannot be grabbed: nothing yet.
    [{ key: "Control", code: "ControlLeft", ctrlKey: true }, null],
    [{ key: "Alt", code: "AltLeft", ctrlKey: true, altKey: true }, null],
    [{ key: "Enter", code: "Enter", ctrlKey: true }, null],
    [{ key: "F25", code: "F25", ctrlKey: true }, null],
    [{ key: "é", code: "", altKey: true }, null],
  ];
  for (const [event, expected] of cases) assert.equal(comboFromKeyEvent(event), expected, JSON.stringify(event));
});

let record;
let calls;
beforeEach(() => {
  record = { bossKey: "" };
  calls = [];
  Object.assign(bossKeyDeps, {
    settings: () => record,
    saveSettings: () => calls.push(["save", record.bossKey]),
    message: (text, options) => calls.push(["message", options.title, text]),
  });
});

test("at start the stored key is grabbed; a refusal is told and the key kept", async () => {
  bossKeyDeps.grab = (key) => (calls.push(["grab", key]), Promise.resolve(key));
  assert.equal(await applyBossKey(), false, "none stored: nothing grabbed");
  assert.deepEqual(calls, []);

  record.bossKey = "Ctrl+Alt+B";
  assert.equal(await applyBossKey(), true);
  assert.deepEqual(calls, [["grab", "Ctrl+Alt+B"]]);

  calls = [];
  bossKeyDeps.grab = () => Promise.reject(new Error("无法注册老板键：Ctrl+Alt+B 已被其他程序占用，请换一个组合键。"));
  assert.equal(await applyBossKey(), false);
  assert.deepEqual(calls, [["message", "老板键设置失败", "无法注册老板键：Ctrl+Alt+B 已被其他程序占用，请换一个组合键。"]]);
  assert.equal(record.bossKey, "Ctrl+Alt+B");
});

test("choosing a key: stored as the shell names it; cleared; refused keeps the old one grabbed", async () => {
  const cases = [
    // [stored before, the recorder's answer, the shell refuses?, stored after, calls]
    ["", { value: "ctrl+alt+b", cancelled: false }, false, "Ctrl+Alt+B", [["grab", "ctrl+alt+b"], ["save", "Ctrl+Alt+B"]]],
    ["Ctrl+Alt+B", { value: "", cancelled: false }, false, "", [["grab", ""], ["save", ""]]],
    ["Ctrl+Alt+B", { value: null, cancelled: true }, false, "Ctrl+Alt+B", []],
    ["Ctrl+Alt+B", { value: "Alt+F4", cancelled: false }, true, "Ctrl+Alt+B",
      [["grab", "Alt+F4"], ["message", "老板键设置失败", "taken"], ["grab", "Ctrl+Alt+B"]]],
  ];
  for (const [before, answer, refuses, after, expected] of cases) {
    record.bossKey = before;
    calls = [];
    let asked;
    bossKeyDeps.openToolWindow = (request) => ((asked = request), Promise.resolve(answer));
    bossKeyDeps.grab = (key) => {
      calls.push(["grab", key]);
      if (refuses && key === answer.value) return Promise.reject(new Error("taken"));
      return Promise.resolve(key === "" ? "" : key.replace("ctrl+alt+b", "Ctrl+Alt+B"));
    };
    await chooseBossKey();
    assert.equal(asked.type, "hotkey");
    assert.equal(asked.value, before, "the recorder starts from the stored key");
    assert.equal(record.bossKey, after, JSON.stringify(answer));
    assert.deepEqual(calls, expected, JSON.stringify(answer));
  }
});

test("files asked for: the last one opens; none, or an unreadable answer, opens nothing", async () => {
  const cases = [
    // [what the shell hands over, the book tried, whether it opens, the answer]
    [["/a/一.txt", "/b/二.txt"], "/b/二.txt", true, true],
    [["/a/一.txt", 7, ""], "/a/一.txt", true, true],
    // Tried but unreadable: the caller falls back to the last text.
    [["/gone.txt"], "/gone.txt", false, false],
    [[], null, true, false],
    [null, null, true, false],
  ];
  for (const [files, expected, opens, answer] of cases) {
    const opened = [];
    openFilesDeps.take = () => Promise.resolve(files);
    openFilesDeps.openLocalBook = (path) => (opened.push(path), Promise.resolve(opens));
    assert.equal(await openRequestedFiles(), answer, JSON.stringify(files));
    assert.deepEqual(opened, expected === null ? [] : [expected]);
  }
  openFilesDeps.take = () => Promise.reject(new Error("no shell"));
  assert.equal(await openRequestedFiles(), false);
});
