// The frameless reader window's frame, drawn from pointer events: edges and
// corners resize, a drag on the text moves the window (Shift+drag selects
// instead), a double-click hides it.

import { currentWindow } from "./shell.js";
import { FRAME } from "./constants.js";

/** @typedef {"North"|"South"|"East"|"West"|"NorthEast"|"NorthWest"|"SouthEast"|"SouthWest"} Direction */

/**
 * Which resize a point of the page would start.
 * @param {number} x page coordinates
 * @param {number} y
 * @param {number} width the page's width
 * @param {number} height
 * @returns {Direction|null}
 */
export function hitTest(x, y, width, height) {
  const zx = Math.min(FRAME.edgeZone, width / 2);
  const zy = Math.min(FRAME.edgeZone, height / 2);
  let left = x <= zx;
  let right = x >= width - zx;
  let top = y <= zy;
  let bottom = y >= height - zy;
  // A page too narrow or too low for two separate zones splits at its middle.
  if (left && right) {
    left = x <= width / 2;
    right = !left;
  }
  if (top && bottom) {
    top = y <= height / 2;
    bottom = !top;
  }
  if (top && left) return "NorthWest";
  if (top && right) return "NorthEast";
  if (bottom && left) return "SouthWest";
  if (bottom && right) return "SouthEast";
  if (left) return "West";
  if (right) return "East";
  if (top) return "North";
  if (bottom) return "South";
  return null;
}

/**
 * The cursor shown over a direction.
 * @param {Direction|null} direction
 */
export function cursorFor(direction) {
  switch (direction) {
    case "North":
    case "South":
      return "ns-resize";
    case "East":
    case "West":
      return "ew-resize";
    case "NorthEast":
    case "SouthWest":
      return "nesw-resize";
    case "NorthWest":
    case "SouthEast":
      return "nwse-resize";
    default:
      return "default";
  }
}

/**
 * The window's geometry after the pointer moved (dx, dy) since the press;
 * the edge opposite the moved one stays where it was.
 * @param {Direction} direction
 * @param {{x: number, y: number, width: number, height: number}} start logical pixels at the press
 * @param {number} dx
 * @param {number} dy
 */
export function resizedBounds(direction, start, dx, dy) {
  let { x, y, width, height } = start;
  if (direction.includes("East")) width = Math.max(FRAME.minWidth, start.width + dx);
  if (direction.includes("West")) {
    width = Math.max(FRAME.minWidth, start.width - dx);
    x = start.x + start.width - width;
  }
  if (direction.includes("South")) height = Math.max(FRAME.minHeight, start.height + dy);
  if (direction.includes("North")) {
    height = Math.max(FRAME.minHeight, start.height - dy);
    y = start.y + start.height - height;
  }
  return { x, y, width, height };
}

/** Whether a press travelled far enough to become a window move. */
export function passesDragThreshold(dx, dy) {
  return Math.hypot(dx, dy) >= FRAME.dragThreshold;
}

const PRIMARY = 0;

/**
 * Installs the frame's pointer handlers on the reader page.
 * @param {{window?: import("./shell.js").AppWindow, target?: EventTarget}} [options]
 */
export function installWindowFrame({ window: appWindow = currentWindow(), target = document } = {}) {
  let resize = null;
  let pendingDrag = null;
  const root = document.documentElement;
  const pageSize = () => ({ width: root.clientWidth || innerWidth, height: root.clientHeight || innerHeight });
  const hide = () => appWindow.hide().catch(() => {});

  const startResize = (event, direction) => {
    const record = {
      pointerId: event.pointerId,
      direction,
      screenX: event.screenX,
      screenY: event.screenY,
      start: null,
      ready: false,
    };
    resize = record;
    try {
      event.target.setPointerCapture?.(event.pointerId);
    } catch {
      // Moves inside the window still arrive.
    }
    Promise.all([appWindow.scaleFactor(), appWindow.outerPosition(), appWindow.outerSize()])
      .then(([scale, position, size]) => {
        if (resize !== record) return;
        if (!Number.isFinite(position.x) || !Number.isFinite(position.y)) {
          // The desktop does not tell the window its place: it resizes the window itself.
          resize = null;
          appWindow.startResizeDragging(direction).catch(() => {});
          return;
        }
        const factor = scale > 0 ? scale : 1;
        record.start = {
          x: position.x / factor,
          y: position.y / factor,
          width: size.width / factor,
          height: size.height / factor,
        };
        record.ready = true;
      })
      .catch(() => {});
  };

  target.addEventListener(
    "pointerdown",
    (event) => {
      if (event.button !== PRIMARY) return;
      // A native move drag ends without a pointerup reaching the page.
      pendingDrag = null;
      const { width, height } = pageSize();
      const direction = hitTest(event.clientX, event.clientY, width, height);
      if (direction) {
        event.preventDefault();
        startResize(event, direction);
        return;
      }
      if (isInteractive(event.target)) return;
      // Shift+drag selects text: the press keeps the page's own behaviour, and a
      // selection left from before is dropped so that the new one starts here.
      if (event.shiftKey) {
        document.getSelection()?.removeAllRanges();
        return;
      }
      pendingDrag = { pointerId: event.pointerId, screenX: event.screenX, screenY: event.screenY };
    },
    { capture: true },
  );

  // A plain press on selected text would start the engine's own drag of that
  // text, which takes the pointer from the window move and never ends.
  target.addEventListener("dragstart", (event) => event.preventDefault(), { capture: true });

  // The click count of a press is only reliable on the mouse event that
  // follows the pointer event, so a double press is recognised there.
  target.addEventListener(
    "mousedown",
    (event) => {
      if (event.button !== PRIMARY || event.detail < 2) return;
      const { width, height } = pageSize();
      if (hitTest(event.clientX, event.clientY, width, height)) return;
      pendingDrag = null;
      event.preventDefault();
      event.stopImmediatePropagation();
      hide();
    },
    { capture: true },
  );

  target.addEventListener("pointermove", (event) => {
    if (resize && event.pointerId === resize.pointerId) {
      event.preventDefault();
      if (!resize.ready) return;
      const next = resizedBounds(
        resize.direction,
        resize.start,
        event.screenX - resize.screenX,
        event.screenY - resize.screenY,
      );
      appWindow.setSize(next.width, next.height).catch(() => {});
      if (next.x !== resize.start.x || next.y !== resize.start.y) appWindow.setPosition(next.x, next.y).catch(() => {});
      return;
    }
    const { width, height } = pageSize();
    root.style.cursor = cursorFor(hitTest(event.clientX, event.clientY, width, height));
    if (
      pendingDrag &&
      pendingDrag.pointerId === event.pointerId &&
      (event.buttons & 1) === 1 &&
      passesDragThreshold(event.screenX - pendingDrag.screenX, event.screenY - pendingDrag.screenY)
    ) {
      pendingDrag = null;
      event.preventDefault();
      appWindow.startDragging().catch(() => {});
    }
  });

  const end = () => {
    pendingDrag = null;
    resize = null;
  };
  target.addEventListener("pointerup", end, { capture: true });
  target.addEventListener("pointercancel", end, { capture: true });

  target.addEventListener(
    "dblclick",
    (event) => {
      if (event.button !== PRIMARY) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      hide();
    },
    { capture: true },
  );
}

/** Presses on controls keep their own behaviour. */
function isInteractive(node) {
  return node instanceof Element && node.closest("button, input, textarea, select, a") !== null;
}
