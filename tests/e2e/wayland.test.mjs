// The reader on a Wayland desktop (sway, headless, with its XWayland): natively
// when only a Wayland display is offered, through XWayland when an X display
// is offered too. The pointer is a real one (a virtual pointer device), so
// the auto-hide monitor learns about it the way it does on a user's desktop.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchReaderApp } from "./ui-tools.mjs";
import { startSway, swayAvailable } from "./sway.mjs";

const skip = swayAvailable() ? false : "sway, Xwayland or grim is missing (scripts/install-deps.sh installs them)";
const DESKTOP = [32, 48, 64]; // the output's background, #203040

let desktop;
let native;

before(async () => {
  if (skip) return;
  desktop = await startSway();
  native = await launchReaderApp({ session: desktop.native });
});
after(async () => {
  await native?.close();
  await desktop?.close();
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mainOf = async (app) => (await app.windows()).find((w) => w.label === "main");
const autoHide = async (app) => (await app.state()).auto_hide;
const centre = (r) => [r.x + r.width / 2, r.y + r.height / 2];

/** The share of sampled points of `rect` (inset by 4 px) that show the bare desktop. */
async function bareShare(rect) {
  const shot = await desktop.screenshot();
  let bare = 0;
  let all = 0;
  for (let x = rect.x + 4; x < rect.x + rect.width - 4; x += 16) {
    for (let y = rect.y + 4; y < rect.y + rect.height - 4; y += 8) {
      all++;
      if (shot.pixel(x, y).every((c, i) => Math.abs(c - DESKTOP[i]) <= 2)) bare++;
    }
  }
  return bare / all;
}

/** As a stored option does at start: the page passes it to the core when it loads. */
async function switchOnAutoHide(app) {
  await app.waitFor(() => app.eval("main", `return localStorage.getItem("sornelSettings") !== null`), {
    message: "the page's first save",
  });
  await app.eval(
    "main",
    `const s = JSON.parse(localStorage.getItem("sornelSettings"));
     s.autoHideOnMouseLeave = true; localStorage.setItem("sornelSettings", JSON.stringify(s));
     setTimeout(() => location.reload(), 0); return true;`,
  );
  await app.waitFor(async () => (await autoHide(app)).enabled, { timeout: 20000, message: "auto-hide on" });
  await app.waitForPage("main");
}

test("natively: the reader starts on Wayland, paints, and gets no title bar", { skip }, async () => {
  const main = await mainOf(native);
  assert.deepEqual([main.visible, main.width, main.height], [true, 900, 40]);
  assert.deepEqual([main.x, main.y], [null, null], "Wayland tells a window nothing of its place");
  assert.deepEqual(
    await native.eval("main", `const s = await import("./js/shell.js"); return s.currentWindow().outerPosition();`),
    { x: null, y: null },
  );
  const view = await desktop.view({ shell: "xdg_shell" });
  assert.equal(view.border, "csd", "the compositor draws no frame of its own");
  assert.deepEqual([view.rect.width, view.rect.height], [900, 40]);
  await native.waitFor(async () => (await bareShare(view.rect)) < 0.1, { message: "the page painted" });
});

test("natively: a new size is stored without a place; keep-above is not offered", { skip }, async () => {
  await native.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().setSize(700, 40);`);
  await native.waitFor(async () => (await desktop.view({ shell: "xdg_shell" })).rect.width === 700, {
    message: "the compositor's window 700 px wide",
  });
  const stored = await native.waitFor(
    () =>
      native.eval(
        "main",
        `const b = JSON.parse(localStorage.getItem("sornelSettings")).windowBounds;
         return b?.width === 700 ? b : null;`,
      ),
    { message: "the new size stored" },
  );
  assert.deepEqual([stored.x, stored.y, stored.height], [null, null, 40], "never 0,0");
  const canKeepAbove = `const s = await import("./js/shell.js"); return s.currentWindow().canKeepAbove();`;
  assert.equal(await native.eval("main", canKeepAbove), false, "Wayland has no request to stay above");
});

test("natively: a drag on the right edge resizes the window through the compositor, again and again", { skip }, async () => {
  for (let i = 0; i < 2; i++) {
    const { rect } = await desktop.view({ shell: "xdg_shell" });
    const [x, y] = [rect.x + rect.width - 2, rect.y + rect.height / 2];
    await desktop.pointer.moveTo(x, y);
    await desktop.pointer.button(true);
    await sleep(100);
    for (let step = 1; step <= 6; step++) {
      await desktop.pointer.moveTo(x + step * 10, y);
      await sleep(50);
    }
    await desktop.pointer.button(false);
    const wider = await native.waitFor(
      async () => {
        const now = (await desktop.view({ shell: "xdg_shell" })).rect;
        return now.width > rect.width + 20 ? now : null;
      },
      { message: `resize ${i + 1} to widen the window` },
    );
    assert.equal(wider.height, rect.height, "only the dragged edge moves");
    await native.waitFor(
      () =>
        native.eval("main", `return JSON.parse(localStorage.getItem("sornelSettings")).windowBounds?.width === ${wider.width};`),
      { message: "the new width stored" },
    );
    await desktop.pointer.moveTo(5, 5);
    await sleep(300);
  }
});

test("natively: a drag on the text moves the window, twice in a row", { skip }, async () => {
  for (let i = 0; i < 2; i++) {
    const { rect } = await desktop.view({ shell: "xdg_shell" });
    const [x, y] = centre(rect);
    await desktop.pointer.moveTo(x, y);
    await desktop.pointer.button(true);
    for (let step = 1; step <= 6; step++) {
      await desktop.pointer.moveTo(x + step * 10, y + step * 5);
      await sleep(50);
    }
    await desktop.pointer.button(false);
    const moved = await native.waitFor(
      async () => {
        const now = (await desktop.view({ shell: "xdg_shell" })).rect;
        return now.x > rect.x + 20 && now.y > rect.y + 10 ? now : null;
      },
      { message: `drag ${i + 1} to move the window` },
    );
    assert.deepEqual([moved.width, moved.height], [rect.width, rect.height]);
    await desktop.pointer.moveTo(5, 5);
    await sleep(300);
  }
});

test("natively: auto-hide hides on leave, keeps the place, and comes back on enter", { skip }, async () => {
  await switchOnAutoHide(native);
  const { rect } = await desktop.view({ shell: "xdg_shell" });
  await desktop.pointer.moveTo(...centre(rect));
  await native.waitFor(async () => (await autoHide(native)).entered, { message: "the enter seen" });
  await desktop.pointer.moveTo(5, 5);
  await native.waitFor(async () => !(await mainOf(native)).visible, { message: "hidden after the leave" });
  assert.equal((await autoHide(native)).hidden, true);
  const still = await desktop.view({ shell: "xdg_shell" });
  assert.deepEqual(still.rect, rect, "the hidden window keeps its place");
  await native.waitFor(async () => (await bareShare(rect)) > 0.95, { message: "nothing drawn while hidden" });

  await desktop.pointer.moveTo(...centre(rect));
  await native.waitFor(async () => (await mainOf(native)).visible, { message: "shown on return" });
  assert.deepEqual([(await autoHide(native)).hidden, (await autoHide(native)).entered], [false, true]);
  await native.waitFor(async () => (await bareShare(rect)) < 0.1, { message: "painted again" });
});

test("natively: a tool window opens with the keyboard focus", { skip }, async () => {
  await native.eval(
    "main",
    `const TW = await import("./js/tool-window.js");
     globalThis.__answer = undefined;
     TW.promptText("打开网页", "请输入网址：", "").then((r) => (globalThis.__answer = r));
     return true;`,
  );
  const tool = await native.waitFor(
    async () => (await native.windows()).find((w) => w.label.startsWith("tool-") && w.focused),
    { message: "a focused tool window" },
  );
  assert.equal((await mainOf(native)).focused, false);
  await native.waitFor(() => native.eval(tool.label, `return document.activeElement?.tagName === "INPUT"`), {
    message: "the prompt's field focused",
  });
  await desktop.type("abc");
  await native.waitFor(async () => (await native.eval(tool.label, `return document.querySelector("input").value`)) === "abc", {
    message: "typed text in the prompt",
  });
  await desktop.type("\n");
  assert.equal(await native.waitFor(() => native.eval("main", "return globalThis.__answer ?? null")), "abc");
});

test("through XWayland: a leave onto a native window hides the reader, the return shows it", { skip }, async () => {
  const x11 = await launchReaderApp({ session: desktop.xwayland });
  try {
    await switchOnAutoHide(x11);
    // Apart from the native reader, which sits in the middle. sway places
    // X11 windows itself and ignores their own requests.
    await desktop.msg('[shell="xwayland"]', "move", "position", "100", "100");
    const own = await x11.waitFor(
      async () => {
        const v = await desktop.view({ shell: "xwayland" });
        return v.rect.y === 100 ? v.rect : null;
      },
      { message: "the X11 reader moved" },
    );
    const main = await mainOf(x11);
    assert.deepEqual([main.x, main.y], [100, 100], "an X server tells the place");
    const { rect: other } = await desktop.view({ shell: "xdg_shell" });

    await desktop.pointer.moveTo(...centre(own));
    await x11.waitFor(async () => (await autoHide(x11)).entered, { message: "the enter seen" });
    // Over a native window the X server no longer sees the pointer move.
    await desktop.pointer.moveTo(...centre(other));
    await x11.waitFor(async () => !(await mainOf(x11)).visible, { message: "hidden after the leave" });
    await desktop.pointer.moveTo(...centre(own));
    await x11.waitFor(async () => (await mainOf(x11)).visible, { message: "shown on return" });
  } finally {
    await x11.close();
  }
});
