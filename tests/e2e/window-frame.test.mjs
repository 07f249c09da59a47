// The frameless reader window in the real program: edge resizing, the drag
// threshold, cursors, double-click hiding, and the stored window bounds.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchReaderApp } from "./ui-tools.mjs";

let app;
before(async () => {
  app = await launchReaderApp();
});
after(async () => {
  await app?.close();
});

/** Sets the reader window's geometry (growing only) and waits until the page sees it. */
async function place(x, y, width, height) {
  await app.eval("main", `const s = await import("./js/shell.js");
    const w = s.currentWindow();
    await w.setSize(${width}, ${height});
    await w.setPosition(${x}, ${y});
    return true;`);
  await app.waitFor(async () => {
    const w = await app.window("main");
    const inner = await app.eval("main", "return [innerWidth, innerHeight]");
    return w.x === x && w.y === y && inner[0] === width && inner[1] === height;
  }, { message: `the window at ${x},${y} ${width}x${height}` });
}

/** Page script: sends synthetic pointer events at page points, screen = window origin + point. */
const POINTER = `
  const shell = await import("./js/shell.js");
  const win = shell.currentWindow();
  const scale = await win.scaleFactor();
  const origin = await win.outerPosition();
  const ox = origin.x / scale, oy = origin.y / scale;
  const send = (type, x, y, extra = {}) => {
    const target = document.elementFromPoint(Math.min(x, innerWidth - 1), Math.min(y, innerHeight - 1)) ?? document.body;
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, isPrimary: true,
      button: type === "pointermove" ? -1 : 0, buttons: type === "pointerup" ? 0 : 1,
      clientX: x, clientY: y, screenX: ox + x, screenY: oy + y, ...extra }));
  };
  const settle = () => new Promise((r) => setTimeout(r, 150));
`;

test("cursors follow the edge zones of the page", async () => {
  await place(100, 100, 900, 40);
  const cursors = await app.eval("main", `${POINTER}
    const at = (x, y) => { send("pointermove", x, y, { buttons: 0 }); return document.documentElement.style.cursor; };
    return [at(450, 3), at(450, 20), at(2, 2), at(898, 1), at(3, 20), at(897, 38), at(450, 37)];`);
  assert.deepEqual(cursors, ["ns-resize", "default", "nwse-resize", "nesw-resize", "ew-resize", "nwse-resize", "ns-resize"]);
});

/** Page script: records the size and position requests the page makes. */
const SPY = `
  const requests = [];
  const proto = shell.AppWindow.prototype;
  const saved = [proto.setSize, proto.setPosition];
  proto.setSize = function (w, h) { requests.push(["size", w, h]); return saved[0].call(this, w, h); };
  proto.setPosition = function (x, y) { requests.push(["position", x, y]); return saved[1].call(this, x, y); };
  const unspy = () => { [proto.setSize, proto.setPosition] = saved; };
`;

test("dragging the left edge moves the left side and keeps the right one", async () => {
  await place(200, 150, 900, 40);
  await app.eval("main", `${POINTER}
    send("pointerdown", 2, 20);
    await settle();
    send("pointermove", -48, 20);
    return true;`);
  await app.waitFor(async () => (await app.window("main")).width === 950, { message: "width 950" });
  assert.equal((await app.window("main")).x, 150);
  await app.eval("main", `${POINTER} send("pointerup", 0, 0); return true;`);
});

test("the top edge keeps the bottom one", async () => {
  await place(200, 300, 950, 40);
  await app.eval("main", `${POINTER}
    send("pointerdown", 400, 2);
    await settle();
    send("pointermove", 400, -18);
    await settle();
    send("pointerup", 400, -18);
    return true;`);
  await app.waitFor(async () => (await app.window("main")).height === 60, { message: "height 60" });
  assert.equal((await app.window("main")).y, 280);
});

test("resizing past the minimum asks for 160 x 9 with the opposite edges kept", async () => {
  await place(200, 300, 950, 60);
  const requests = await app.eval("main", `${POINTER}${SPY}
    try {
      send("pointerdown", 2, 2);
      // Moves before the geometry is known are not lost: the first later move applies their sum.
      send("pointermove", 400, 10);
      await settle();
      send("pointermove", 900, 200);
      send("pointerup", 900, 200);
      return requests;
    } finally { unspy(); }`);
  assert.deepEqual(requests.slice(-2), [["size", 160, 9], ["position", 200 + 950 - 160, 300 + 60 - 9]]);
  await place(200, 300, 950, 60);
});

test("a press on the text becomes a window move at 4 px, not at 3; other buttons do nothing", async () => {
  await place(100, 100, 950, 60);
  const moves = await app.eval("main", `${POINTER}
    let count = 0;
    const original = shell.AppWindow.prototype.startDragging;
    shell.AppWindow.prototype.startDragging = function () { count++; return Promise.resolve(); };
    const trial = (dx, dy, button = 0) => {
      const before = count;
      send("pointerdown", 450, 30, { button, buttons: button === 0 ? 1 : button === 2 ? 2 : 4 });
      send("pointermove", 450 + dx, 30 + dy, { buttons: button === 0 ? 1 : button === 2 ? 2 : 4 });
      send("pointerup", 450 + dx, 30 + dy);
      return count - before;
    };
    try {
      return [trial(3, 0), trial(0, 3), trial(2, 2), trial(4, 0), trial(0, -4), trial(3, 3), trial(10, 0, 2), trial(10, 0, 1)];
    } finally { shell.AppWindow.prototype.startDragging = original; }`);
  assert.deepEqual(moves, [0, 0, 0, 1, 1, 1, 0, 0]);
  // The right button does not start a resize in an edge zone either.
  await app.eval("main", `${POINTER}
    send("pointerdown", 2, 20, { button: 2, buttons: 2 });
    await settle();
    send("pointermove", 60, 20, { buttons: 2 });
    await settle();
    send("pointerup", 60, 20);
    return true;`);
  assert.equal((await app.window("main")).width, 950);
});

test("a double-click hides the window, in the text and in an edge zone", async () => {
  for (const [x, y] of [[450, 30], [2, 2]]) {
    await place(100, 100, 950, 60);
    await app.eval("main", `${POINTER}
      const target = document.elementFromPoint(${x}, ${y});
      target.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, cancelable: true, button: 0, detail: 2, clientX: ${x}, clientY: ${y} }));
      return true;`);
    await app.waitFor(async () => !(await app.window("main")).visible, { message: "the window to hide" });
    await app.eval("main", `await (await import("./js/shell.js")).currentWindow().show(); return true;`);
    await app.waitFor(async () => (await app.window("main")).visible, { message: "the window to come back" });
  }
});

/** Counts stores of the window bounds from now on. */
const COUNT_STORES = `
  const start = await import("./js/start-reader.js");
  globalThis.__stores ??= 0;
  if (!globalThis.__countingStores) {
    globalThis.__countingStores = true;
    const save = start.startDeps.saveSettings;
    start.startDeps.saveSettings = () => { globalThis.__stores++; return save(); };
  }
  globalThis.__stores = 0;
  return true;`;

const storedBounds = () => app.eval("main", `return JSON.parse(localStorage.getItem("sornelSettings")).windowBounds`);

test("a burst of moves and resizes stores the bounds once, after it ends", async () => {
  await place(100, 100, 950, 60);
  await app.eval("main", "await new Promise((r) => setTimeout(r, 300)); return true;");
  await app.eval("main", COUNT_STORES);
  await app.eval("main", `const w = (await import("./js/shell.js")).currentWindow();
    for (let i = 1; i <= 8; i++) { await w.setSize(950 + i * 10, 60); await w.setPosition(100 + i, 120); }
    return true;`);
  await app.waitFor(async () => (await storedBounds()).width === 1030, { message: "the last size stored" });
  await app.eval("main", "await new Promise((r) => setTimeout(r, 400)); return true;");
  assert.equal(await app.eval("main", "return globalThis.__stores"), 1);
  assert.deepEqual(await storedBounds(), { x: 108, y: 120, width: 1030, height: 60 });
});

test("a minimised or hidden window stores nothing", async () => {
  await place(100, 100, 1030, 60);
  for (const state of ["minimize", "hide"]) {
    await app.eval("main", "await new Promise((r) => setTimeout(r, 300)); return true;");
    const stored = await storedBounds();
    await app.eval("main", COUNT_STORES);
    await app.eval("main", `const w = (await import("./js/shell.js")).currentWindow();
      await w.${state}();
      await new Promise((r) => setTimeout(r, 100));
      await w.setPosition(300, 333);
      await w.setSize(1100, 70);
      await new Promise((r) => setTimeout(r, 500));
      return true;`);
    assert.equal(await app.eval("main", "return globalThis.__stores"), 0, state);
    assert.deepEqual(await storedBounds(), stored, state);
    await app.eval("main", `const w = (await import("./js/shell.js")).currentWindow();
      await w.unminimize(); await w.show(); return true;`);
    await place(100, 100, 1100, 70);
    await app.eval("main", "await new Promise((r) => setTimeout(r, 300)); return true;");
  }
});
