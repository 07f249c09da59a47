import { test } from "node:test";
import assert from "node:assert/strict";
import { openHelpWindow, helpDeps } from "../../ui/js/help-window.js";

function fakeShell({ minimized = false, createError = null } = {}) {
  const log = [];
  const labels = new Set(["main"]);
  Object.assign(helpDeps, {
    windowLabels: async () => [...labels],
    windowFor: (label) => ({
      isMinimized: async () => minimized,
      unminimize: async () => log.push(["unminimize", label]),
      show: async () => log.push(["show", label]),
      setFocus: async () => log.push(["focus", label]),
    }),
    createWindow: async (label, options) => {
      if (createError) throw new Error(createError);
      labels.add(label);
      log.push(["create", label, options]);
    },
    message: async (text, options) => log.push(["box", options.title, text, options.kind]),
  });
  return log;
}

test("one window per page: created once, then brought forward and restored", async () => {
  const log = fakeShell({ minimized: true });
  await openHelpWindow("brief");
  await openHelpWindow("brief");
  await openHelpWindow();
  assert.deepEqual(log.map((e) => e.slice(0, 2)), [
    ["create", "tool-help-brief"],
    ["unminimize", "tool-help-brief"],
    ["show", "tool-help-brief"],
    ["focus", "tool-help-brief"],
    ["create", "tool-help-index"],
  ]);
  const options = log[0][2];
  assert.equal(options.url, "help/brief.html");
  assert.equal(options.title, "Sornel 使用说明");
  assert.deepEqual([options.width, options.height, options.minWidth, options.minHeight], [860, 680, 400, 320]);
  assert.deepEqual([options.resizable, options.decorations, options.alwaysOnTop, options.skipTaskbar], [true, true, false, false]);
});

test("unknown pages do nothing; a failed creation shows the error box", async () => {
  let log = fakeShell();
  await openHelpWindow("secret");
  await openHelpWindow("../index");
  assert.deepEqual(log, []);
  log = fakeShell({ createError: "显示器不可用" });
  await openHelpWindow("detailed");
  assert.deepEqual(log, [["box", "使用说明打开失败", "显示器不可用", "error"]]);
});
