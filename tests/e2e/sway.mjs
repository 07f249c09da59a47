// A headless Wayland desktop for end-to-end tests: sway with its own XWayland,
// a D-Bus session bus, a virtual pointer, screenshots and the compositor's
// window tree.
//
//   const desktop = await startSway();      // once per test file
//   const app = await launch({ session: desktop.native });   // or desktop.xwayland
//   await desktop.pointer.moveTo(x, y);      // layout pixels
//   await desktop.type("text");              // into the focused window
//   const { rect, border } = await desktop.view({ shell: "xdg_shell" });
//   const shot = await desktop.screenshot(); // {width, height, pixel(x, y) -> [r, g, b]}
//   await desktop.close();
//
// sway refuses to run as root; then it, its bus and the programs run as the
// unprivileged user 65534 (the harness's launch takes the session's uid).

import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chownSync, chmodSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const NOBODY = 65534;
export const OUTPUT = { width: 1280, height: 720 };

/** The command line that runs `argv` as the session's user. */
function asUser(uid, argv) {
  if (uid === null) return argv;
  return ["setpriv", `--reuid=${uid}`, `--regid=${uid}`, "--clear-groups", ...argv];
}

function run(argv, env) {
  return new Promise((resolve, reject) => {
    execFile(argv[0], argv.slice(1), { env, maxBuffer: 64 << 20, encoding: "buffer" }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${argv.join(" ")}: ${stderr.toString() || error.message}`));
      else resolve(stdout);
    });
  });
}

async function waitForFile(file, child, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  while (!existsSync(file)) {
    if (child.exitCode !== null) throw new Error(`${what} ended early (code ${child.exitCode})`);
    if (Date.now() > deadline) throw new Error(`${what} did not come up`);
    await sleep(50);
  }
}

/** Whether sway, XWayland and grim are installed. */
export function swayAvailable() {
  return ["/usr/bin/sway", "/usr/bin/Xwayland", "/usr/bin/grim", "/usr/bin/swaymsg", "/usr/bin/wtype"].every((p) => existsSync(p));
}

/**
 * Starts sway headless with XWayland, and a session bus beside it.
 * @returns {Promise<Desktop>}
 */
export async function startSway() {
  const uid = process.getuid() === 0 ? NOBODY : null;
  const dir = mkdtempSync(path.join(os.tmpdir(), "sornel-sway-"));
  chmodSync(dir, 0o755);
  const runtime = path.join(dir, "run");
  mkdirSync(runtime, { mode: 0o700 });
  if (uid !== null) chownSync(runtime, uid, uid);
  const report = path.join(runtime, "displays");
  const config = path.join(dir, "config");
  writeFileSync(
    config,
    [
      "xwayland force",
      `output HEADLESS-1 resolution ${OUTPUT.width}x${OUTPUT.height} position 0 0 bg #203040 solid_color`,
      // The desktop the reader lives on: windows float where they are put.
      'for_window [app_id=".*"] floating enable',
      'for_window [class=".*"] floating enable',
      "floating_minimum_size 1 x 1",
      "focus_on_window_activation focus",
      `exec sh -c 'printf "%s\\n%s\\n%s\\n" "$WAYLAND_DISPLAY" "$DISPLAY" "$SWAYSOCK" > ${report}.part && mv ${report}.part ${report}'`,
      "",
    ].join("\n"),
  );
  const baseEnv = {
    PATH: process.env.PATH,
    HOME: dir,
    XDG_RUNTIME_DIR: runtime,
    WLR_BACKENDS: "headless",
    WLR_RENDERER: "pixman",
    WLR_LIBINPUT_NO_DEVICES: "1",
    LANG: "C.UTF-8",
  };
  const children = [];
  const argv = asUser(uid, ["sway", "-c", config]);
  // Its own process group: XWayland and the helpers it starts end with it.
  const sway = spawn(argv[0], argv.slice(1), { env: baseEnv, stdio: ["ignore", "ignore", "pipe"], detached: true });
  let swayLog = "";
  sway.stderr.on("data", (d) => (swayLog = (swayLog + d).slice(-4000)));
  children.push(sway);
  try {
    await waitForFile(report, sway, "sway");
  } catch (error) {
    sway.kill("SIGKILL");
    throw new Error(`${error.message}\n${swayLog}`);
  }
  const [waylandName, xDisplay, swaySock] = readFileSync(report, "utf8").split("\n");
  const waylandSocket = path.join(runtime, waylandName);

  const busArgv = asUser(uid, ["dbus-daemon", "--session", "--nofork", "--print-address=1"]);
  const bus = spawn(busArgv[0], busArgv.slice(1), { env: baseEnv, stdio: ["ignore", "pipe", "ignore"] });
  children.push(bus);
  const busAddress = await new Promise((resolve, reject) => {
    let text = "";
    bus.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    bus.on("exit", () => reject(new Error("the session bus did not start")));
  });
  for (const child of children) child.unref();
  process.on("exit", () => {
    try {
      process.kill(-sway.pid, "SIGKILL");
      bus.kill("SIGKILL");
    } catch {}
  });

  const msgEnv = { ...baseEnv, SWAYSOCK: swaySock, WAYLAND_DISPLAY: waylandSocket };
  const pointer = await VirtualPointer.connect(waylandSocket);
  // A keyboard for the seat as long as its input is open: without one no
  // window ever gets the keyboard focus.
  const keyboard = spawn("wtype", ["-"], { env: msgEnv, stdio: ["pipe", "ignore", "ignore"] });
  children.push(keyboard);
  keyboard.unref();
  const common = { DBUS_SESSION_BUS_ADDRESS: busAddress, XDG_SESSION_TYPE: "wayland" };
  return new Desktop({
    dir,
    uid,
    children,
    pointer,
    msgEnv,
    // The program's own XDG_RUNTIME_DIR is the harness's: the display is named by its full path.
    native: { uid, env: { ...common, WAYLAND_DISPLAY: waylandSocket, DISPLAY: null } },
    xwayland: { uid, env: { ...common, DISPLAY: xDisplay, WAYLAND_DISPLAY: waylandSocket } },
  });
}

class Desktop {
  constructor(fields) {
    Object.assign(this, fields);
  }

  /** Runs a sway command; resolves its parsed answer. */
  async msg(...args) {
    const out = await run(["swaymsg", "-r", ...args], this.msgEnv);
    return JSON.parse(out.toString("utf8"));
  }

  /** The views of the window tree, flattened: {name, shell, app_id, rect, border, focused, visible}. */
  async views() {
    const tree = await this.msg("-t", "get_tree");
    const views = [];
    const walk = (node) => {
      if (node.type === "con" || node.type === "floating_con") {
        if (node.shell) views.push(node);
      }
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
    };
    walk(tree);
    return views;
  }

  /** The first view whose fields match `where` ({rect, border, shell, ...}). */
  async view(where) {
    const view = (await this.views()).find((v) => Object.entries(where).every(([k, value]) => v[k] === value));
    if (!view) throw new Error(`no view ${JSON.stringify(where)}`);
    return view;
  }

  /** Types text into the window that has the keyboard focus. */
  async type(text) {
    await run(["wtype", text], this.msgEnv);
  }

  /** The whole output as pixels. */
  async screenshot() {
    const data = await run(["grim", "-t", "ppm", "-"], this.msgEnv);
    return parsePpm(data);
  }

  async close() {
    this.pointer.close();
    const [sway, bus, keyboard] = this.children;
    keyboard.stdin.end();
    for (const signal of ["SIGTERM", "SIGKILL"]) {
      try {
        process.kill(-sway.pid, signal);
      } catch {}
      if (signal === "SIGTERM") await sleep(300);
    }
    try {
      bus.kill("SIGTERM");
    } catch {}
    rmSync(this.dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }
}

function parsePpm(data) {
  // "P6\n<width> <height>\n<max>\n" then RGB bytes.
  const fields = [];
  let i = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[i]))) i++;
    let start = i;
    while (!/\s/.test(String.fromCharCode(data[i]))) i++;
    fields.push(data.subarray(start, i).toString("latin1"));
  }
  i++;
  const [magic, width, height] = [fields[0], Number(fields[1]), Number(fields[2])];
  if (magic !== "P6") throw new Error(`not a P6 picture: ${magic}`);
  const pixels = data.subarray(i);
  return {
    width,
    height,
    pixel(x, y) {
      const at = (Math.round(y) * width + Math.round(x)) * 3;
      return [pixels[at], pixels[at + 1], pixels[at + 2]];
    },
  };
}

// ---- a virtual pointer over the Wayland wire protocol ----------------------
// Without input devices the seat has no pointer at all; this client adds one
// for as long as it is connected.

const BTN_LEFT = 0x110;

class VirtualPointer {
  static async connect(socketPath) {
    const socket = await new Promise((resolve, reject) => {
      const s = net.createConnection(socketPath);
      s.once("connect", () => resolve(s));
      s.once("error", reject);
    });
    const p = new VirtualPointer(socket);
    await p.#setUp();
    return p;
  }

  #socket;
  #nextId = 2; // 1 is the display
  #buffer = Buffer.alloc(0);
  #globals = [];
  #waiting = new Map(); // callback id -> resolve
  #error = null;
  #pointer = 0;
  #start = performance.now();

  constructor(socket) {
    this.#socket = socket;
    socket.on("data", (chunk) => this.#receive(chunk));
  }

  #send(object, opcode, args = []) {
    const parts = args.map(([type, value]) => {
      if (type === "string") {
        const bytes = Buffer.from(value + "\0", "utf8");
        const padded = Buffer.alloc(4 + Math.ceil(bytes.length / 4) * 4);
        padded.writeUInt32LE(bytes.length, 0);
        bytes.copy(padded, 4);
        return padded;
      }
      const b = Buffer.alloc(4);
      if (type === "fixed") b.writeInt32LE(Math.round(value * 256));
      else b.writeUInt32LE(value >>> 0);
      return b;
    });
    const body = Buffer.concat(parts);
    const header = Buffer.alloc(8);
    header.writeUInt32LE(object, 0);
    header.writeUInt32LE(((8 + body.length) << 16) | opcode, 4);
    this.#socket.write(Buffer.concat([header, body]));
  }

  #receive(chunk) {
    this.#buffer = Buffer.concat([this.#buffer, chunk]);
    while (this.#buffer.length >= 8) {
      const object = this.#buffer.readUInt32LE(0);
      const word = this.#buffer.readUInt32LE(4);
      const size = word >>> 16;
      const opcode = word & 0xffff;
      if (this.#buffer.length < size) return;
      const body = this.#buffer.subarray(8, size);
      this.#buffer = this.#buffer.subarray(size);
      if (object === 1 && opcode === 0) {
        const length = body.readUInt32LE(8);
        this.#error = new Error(`wayland error ${body.readUInt32LE(4)}: ${body.subarray(12, 12 + length - 1)}`);
      } else if (object === 2 && opcode === 0) {
        const length = body.readUInt32LE(4);
        const name = body.subarray(8, 8 + length - 1).toString("utf8");
        const version = body.readUInt32LE(8 + Math.ceil(length / 4) * 4);
        this.#globals.push({ id: body.readUInt32LE(0), name, version });
      } else if (this.#waiting.has(object)) {
        this.#waiting.get(object)();
        this.#waiting.delete(object);
      }
    }
  }

  /** Until the compositor has handled everything sent so far. */
  roundtrip() {
    const callback = this.#nextId++;
    const done = new Promise((resolve) => this.#waiting.set(callback, resolve));
    this.#send(1, 0, [["uint", callback]]);
    return Promise.race([done, sleep(5000).then(() => Promise.reject(new Error("no answer from the compositor")))]).then(
      () => {
        if (this.#error) throw this.#error;
      },
    );
  }

  async #setUp() {
    const registry = this.#nextId++;
    this.#send(1, 1, [["uint", registry]]);
    await this.roundtrip();
    const manager = this.#globals.find((g) => g.name === "zwlr_virtual_pointer_manager_v1");
    if (!manager) throw new Error("the compositor offers no virtual pointer");
    const managerId = this.#nextId++;
    this.#send(registry, 0, [
      ["uint", manager.id],
      ["string", manager.name],
      ["uint", 1],
      ["uint", managerId],
    ]);
    this.#pointer = this.#nextId++;
    // create_virtual_pointer on the default seat.
    this.#send(managerId, 0, [
      ["uint", 0],
      ["uint", this.#pointer],
    ]);
    await this.roundtrip();
  }

  // Real milliseconds: clients tell clicks from double-clicks by these times.
  #now() {
    return Math.round(performance.now() - this.#start) + 1;
  }

  /** Moves the pointer to layout pixel (x, y) of the one output. */
  async moveTo(x, y) {
    this.#send(this.#pointer, 1, [
      ["uint", this.#now()],
      ["uint", Math.round(x)],
      ["uint", Math.round(y)],
      ["uint", OUTPUT.width],
      ["uint", OUTPUT.height],
    ]);
    this.#send(this.#pointer, 4);
    await this.roundtrip();
  }

  /** Presses (true) or releases (false) the left button. */
  async button(pressed) {
    this.#send(this.#pointer, 2, [
      ["uint", this.#now()],
      ["uint", BTN_LEFT],
      ["uint", pressed ? 1 : 0],
    ]);
    this.#send(this.#pointer, 4);
    await this.roundtrip();
  }

  close() {
    this.#socket.destroy();
  }
}
