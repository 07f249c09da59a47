import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import {
  chooseBackground,
  chooseTextColor,
  toggleAlwaysOnTop,
  toggleAutoHide,
  optionDeps,
} from "../../ui/js/appearance-options.js";

let record;
let log;
let answer;
let coreError;
beforeEach(() => {
  record = { background: "#f4f1ea", textColor: "#273338", alwaysOnTop: false, autoHideOnMouseLeave: false };
  log = [];
  answer = null;
  coreError = null;
  Object.assign(optionDeps, {
    settings: () => record,
    saveSettings: () => log.push(["save", { ...record }]),
    applyAppearance: () => log.push(["apply"]),
    promptText: async (...args) => (log.push(["prompt", ...args]), answer),
    message: async (text, options) => log.push(["box", options.title, text, options.kind]),
    setAlwaysOnTop: async (value) => log.push(["onTop", value]),
    setAutoHide: async (enabled) => {
      log.push(["autoHide", enabled]);
      if (coreError) throw new Error(coreError);
    },
  });
});

test("colour answers: accepted as typed, refused with each prompt's own warning", async () => {
  const bg = ["背景色格式错误", "请输入 # 加 6 位十六进制颜色，例如 #f4f1ea。"];
  const fg = ["文字颜色格式错误", "请输入 # 加 6 位十六进制颜色。"];
  const cases = [
    [chooseBackground, "background", "#ABCDEF", null],
    [chooseBackground, "background", "#0a1B2c", null],
    [chooseTextColor, "textColor", "#abcdef", null],
    [chooseBackground, "background", "abcdef", bg],
    [chooseBackground, "background", "#abc", bg],
    [chooseBackground, "background", "#abcdeg", bg],
    [chooseBackground, "background", " #abcdef", bg],
    [chooseBackground, "background", "#abcdef ", bg],
    [chooseBackground, "background", "", bg],
    [chooseTextColor, "textColor", "red", fg],
    [chooseTextColor, "textColor", "#1234567", fg],
  ];
  for (const [choose, field, typed, warning] of cases) {
    record[field] = "#010101";
    log = [];
    answer = typed;
    await choose();
    const [prompt] = log;
    assert.deepEqual(prompt.slice(2), ["选择颜色，或输入 # 加 6 位十六进制颜色：", "#010101", "color"]);
    assert.equal(prompt[1], field === "background" ? "设置背景色" : "设置文字颜色");
    if (warning) {
      assert.deepEqual(log.slice(1), [["box", warning[0], warning[1], "warning"]], typed);
      assert.equal(record[field], "#010101");
    } else {
      assert.equal(record[field], typed);
      assert.deepEqual(log.slice(1).map((e) => e[0]), ["save", "apply"]);
    }
  }
});

test("a cancelled colour prompt changes nothing and shows nothing", async () => {
  answer = null;
  await chooseBackground();
  await chooseTextColor();
  assert.deepEqual(log.map((e) => e[0]), ["prompt", "prompt"]);
  assert.equal(record.background, "#f4f1ea");
});

test("always on top: flipped, saved, applied; twice returns to where it was", async () => {
  await toggleAlwaysOnTop();
  assert.equal(record.alwaysOnTop, true);
  await toggleAlwaysOnTop();
  assert.equal(record.alwaysOnTop, false);
  assert.deepEqual(log, [
    ["save", { ...record, alwaysOnTop: true }], ["onTop", true],
    ["save", { ...record, alwaysOnTop: false }], ["onTop", false],
  ]);
});

test("auto-hide: stored only after the core agreed; a refusal shows the core's text", async () => {
  await toggleAutoHide();
  assert.equal(record.autoHideOnMouseLeave, true);
  assert.deepEqual(log.map((e) => e[0]), ["autoHide", "save"]);

  log = [];
  coreError = "自动隐藏状态暂时不可用。";
  await toggleAutoHide();
  assert.equal(record.autoHideOnMouseLeave, true);
  assert.deepEqual(log, [["autoHide", false], ["box", "自动隐藏", "自动隐藏状态暂时不可用。", "error"]]);
});
