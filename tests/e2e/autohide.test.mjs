// The mouse-leave auto-hide monitor on the real program: the pointer is the
// one the test hook sets, in physical pixels, as the monitor compares them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Long enough for several monitor ticks (50 ms) and well past the 200 ms leave delay.
const SEVERAL_TICKS = 700;

let app;

async function pageReady(target) {
  await target.waitFor(
    () => target.eval("main", "return !location.href.startsWith('about:') && document.readyState === 'complete'"),
    { timeout: 30000, message: "the reader page" },
  );
}

/**
 * Switches auto-hide on the way the user's stored option does: the page
 * passes it on when it starts. (Calling the command directly would race the
 * page's own start-up call with the stored value.)
 */
async function switchOnAutoHide(target) {
  await pageReady(target);
  await target.waitFor(() => target.eval("main", `return localStorage.getItem("sornelSettings") !== null`),
    { message: "the page's first save" });
  await target.eval("main", `const s = JSON.parse(localStorage.getItem("sornelSettings"));
    s.autoHideOnMouseLeave = true; localStorage.setItem("sornelSettings", JSON.stringify(s));
    setTimeout(() => location.reload(), 0); return true;`);
  await target.waitFor(async () => (await target.state()).auto_hide.enabled, { timeout: 20000, message: "auto-hide on" });
  await pageReady(target);
}

/** The main window's outer rectangle in physical pixels. */
async function rect(target = app) {
  const w = await target.window("main");
  return { x: w.x * w.scale, y: w.y * w.scale, width: w.width * w.scale, height: w.height * w.scale, w };
}

const visible = async (target = app) => (await target.window("main")).visible;
const autoHide = async (target = app) => (await target.state()).auto_hide;

async function pointInside(target = app) {
  const r = await rect(target);
  await target.pointer(r.x + r.width / 2, r.y + r.height / 2);
  return r;
}
const pointAway = (target = app) => target.pointer(1, 1);

/** Enter, then leave: the window hides. */
async function enterAndLeave() {
  await pointInside();
  await app.waitFor(async () => (await autoHide()).entered, { message: "pointer seen inside" });
  await pointAway();
  await app.waitFor(async () => !(await visible()), { message: "main hidden by the monitor" });
  assert.equal((await autoHide()).hidden, true);
}

/** Back to a visible window with the option on and fresh protection. */
async function restart() {
  await pointAway();
  const off = await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: false });
  assert.deepEqual(off, { ok: true, value: null });
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().show();`);
  assert.deepEqual(await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: true }), { ok: true, value: null });
  await app.waitFor(visible, { message: "main visible" });
}

before(async () => {
  app = await launch();
  // The display's own pointer starts in its middle, which may be inside the window.
  await pointAway(app);
  await switchOnAutoHide(app);
});
after(() => app?.close());

test("after start the window stays while the pointer has never entered it", async () => {
  await pointAway();
  await sleep(SEVERAL_TICKS);
  assert.equal(await visible(), true);
  const state = await autoHide();
  assert.equal(state.entered, false);
  assert.equal(state.leave_since, null, "no leave is timed before the first entry");
});

test("enter then leave hides the window; back into its old rectangle shows it", async () => {
  await restart();
  await enterAndLeave();
  // Elsewhere: stays hidden.
  await sleep(SEVERAL_TICKS);
  assert.equal(await visible(), false);
  // Onto the left/top edge of where it was: that is inside.
  const r = await rect();
  await app.pointer(r.x, r.y);
  await app.waitFor(visible, { message: "main shown on return" });
  const state = await autoHide();
  assert.deepEqual([state.hidden, state.entered], [false, true]);
  // The right edge is outside: a leave to there hides again without a new first-show wait.
  await app.pointer(r.x + r.width, r.y + 1);
  await app.waitFor(async () => !(await visible()), { message: "hidden again from the right edge" });
});

test("a tray click on a hidden window shows it and protects it until the pointer enters again", async () => {
  await restart();
  await enterAndLeave();
  await app.tray("left-click");
  await app.waitFor(visible, { message: "main shown by the tray" });
  const state = await autoHide();
  assert.deepEqual([state.hidden, state.entered, state.enabled], [false, false, true]);
  await sleep(SEVERAL_TICKS);
  assert.equal(await visible(), true, "protected: the pointer has not entered since");
  await enterAndLeave();
});

test("while the context menu is open a leave does not count; after it closes it does", async () => {
  await restart();
  await pointInside();
  await app.waitFor(async () => (await autoHide()).entered, { message: "pointer seen inside" });
  assert.deepEqual(await app.invoke("main", "set_auto_hide_menu_open", { open: true }), { ok: true, value: null });
  await pointAway();
  await sleep(SEVERAL_TICKS);
  assert.equal(await visible(), true);
  assert.equal((await autoHide()).leave_since, null);
  assert.deepEqual(await app.invoke("main", "set_auto_hide_menu_open", { open: false }), { ok: true, value: null });
  await app.waitFor(async () => !(await visible()), { message: "hidden after the menu closed" });
});

test("a window hidden by other means is never brought back by the pointer", async () => {
  await restart();
  await pointInside();
  await app.waitFor(async () => (await autoHide()).entered, { message: "pointer seen inside" });
  // What a double click on the text or "关闭软件（后台运行）" does.
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().hide();`);
  await pointAway();
  await sleep(200);
  await pointInside();
  await sleep(SEVERAL_TICKS);
  assert.equal(await visible(), false);
  assert.equal((await autoHide()).hidden, false, "the monitor does not think it hid it");
  await app.tray("menu", "show");
  await app.waitFor(visible, { message: "shown from the tray menu" });
});

test("a minimised window is left alone and protection starts again after restoring", async () => {
  await restart();
  await pointInside();
  await app.waitFor(async () => (await autoHide()).entered, { message: "pointer seen inside" });
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().minimize();`);
  await app.waitFor(async () => (await app.window("main")).minimized, { message: "minimised" });
  await pointAway();
  await sleep(SEVERAL_TICKS);
  assert.equal((await app.window("main")).minimized, true);
  assert.equal((await autoHide()).entered, false, "reset while minimised");
  await app.eval("main", `const s = await import("./js/shell.js"); await s.currentWindow().unminimize();`);
  await app.waitFor(async () => !(await app.window("main")).minimized, { message: "restored" });
  await sleep(SEVERAL_TICKS);
  assert.equal(await visible(), true, "protected after restoring");
});

test("switching the option off while the monitor has the window hidden shows it at once", async () => {
  await restart();
  await enterAndLeave();
  assert.deepEqual(await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: false }), { ok: true, value: null });
  assert.equal(await visible(), true);
  assert.deepEqual(await autoHide(), {
    enabled: false, hidden: false, entered: false, menu_open: false, leave_since: null, broken: false,
  });
  // Off: the pointer moves nothing.
  await pointInside();
  await sleep(200);
  await pointAway();
  await sleep(SEVERAL_TICKS);
  assert.equal(await visible(), true);
});

test("only the main window may call the two commands", async () => {
  await app.eval("main", `const s = await import("./js/shell.js");
    await s.createWindow("tool-autohide", { url: "tool.html", width: 320, height: 200, center: true });`);
  await app.waitFor(
    () => app.eval("tool-autohide", "return !location.href.startsWith('about:') && document.readyState === 'complete'"),
    { timeout: 30000, message: "the tool page" },
  );
  const before = await autoHide();
  for (const [command, args] of [["set_auto_hide_on_mouse_leave", { enabled: false }], ["set_auto_hide_menu_open", { open: true }]]) {
    const answer = await app.invoke("tool-autohide", command, args);
    assert.deepEqual(answer, { ok: false, error: "仅主阅读窗口可设置自动隐藏。" }, command);
  }
  assert.deepEqual(await autoHide(), before, "nothing changed");
  await app.eval("main", `const s = await import("./js/shell.js"); await new s.AppWindow("tool-autohide").destroy();`);
});

test("on a scaled display the window and the pointer are compared in physical pixels", async (t) => {
  const scaled = await launch({ env: { GDK_SCALE: "2" } });
  t.after(() => scaled.close());
  await switchOnAutoHide(scaled);
  const r = await rect(scaled);
  assert.equal(r.w.scale, 2);
  // Inside the physical rectangle, but beyond the same numbers read as logical pixels.
  const px = r.x + r.width - 4;
  const py = r.y + r.height - 2;
  assert.ok(px >= r.w.x + r.w.width || py >= r.w.y + r.w.height);
  await scaled.pointer(px, py);
  await scaled.waitFor(async () => (await autoHide(scaled)).entered, { message: "seen inside in physical pixels" });
  // Exactly on the physical right edge: outside.
  await scaled.pointer(r.x + r.width, py);
  await scaled.waitFor(async () => !(await visible(scaled)), { message: "hidden past the physical edge" });
});
