// What the reader costs while it sits idle on a page, with the mouse-leave
// auto-hide monitor on against the same program with it off (the reference,
// measured in the same run): CPU time of the program and its web processes over
// a quiet window, as a share of one core, and the ratio of the two.
// The pointer stays outside the window, as it does while someone reads elsewhere.
// Run: SORNEL_BIN=build/test/sornel node bench/idle_cpu.mjs [seconds] [rounds]

import { execFileSync } from "node:child_process";
import { launch } from "../tests/e2e/harness.mjs";
import { OFFLINE } from "../tests/e2e/ui-tools.mjs";
import { descendants, cpuTicks } from "../tests/e2e/processes.mjs";

const SECONDS = Number(process.argv[2] ?? 20);
const ROUNDS = Number(process.argv[3] ?? 3);
const SETTLE_MS = 3000;
const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Share of one core (percent) the idle program uses with the option as given. */
async function idleShare(autoHide) {
  const app = await launch({ env: OFFLINE });
  try {
    await app.pointer(1, 1);
    // The page's start-up passes on the stored option; let it have done so first.
    await sleep(SETTLE_MS);
    const on = await app.invoke("main", "set_auto_hide_on_mouse_leave", { enabled: autoHide });
    if (!on.ok) throw new Error(on.error);
    await sleep(SETTLE_MS);
    if ((await app.state()).auto_hide.enabled !== autoHide) throw new Error("the option did not stay as set");
    const pids = descendants(app.child.pid);
    const before = cpuTicks(pids);
    const started = process.hrtime.bigint();
    await sleep(SECONDS * 1000);
    const used = cpuTicks(pids) - before;
    const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
    return (100 * used) / TICKS_PER_SECOND / elapsed;
  } finally {
    await app.close();
  }
}

const off = [];
const on = [];
for (let round = 0; round < ROUNDS; round++) {
  off.push(await idleShare(false));
  on.push(await idleShare(true));
}
const [offShare, onShare] = [median(off), median(on)];
console.log(`idle for ${SECONDS} s, median of ${ROUNDS} rounds (program and its web processes)`);
console.log(`  auto-hide off (reference): ${offShare.toFixed(2)} % of one core`);
console.log(`  auto-hide on:              ${onShare.toFixed(2)} % of one core`);
console.log(`  on / off: ${(onShare / Math.max(offShare, 1 / TICKS_PER_SECOND)).toFixed(2)}x; on - off: ${(onShare - offShare).toFixed(2)} % of one core`);
