// The processes of a running program: the program and every process it started
// (the engine's web and network processes), read from /proc. Used by the
// end-to-end tests and the benchmarks.

import { readFileSync, readdirSync } from "node:fs";

/** The program's pid followed by those of all its descendants. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

/**
 * PSS in KiB summed over the program's processes; `field` Pss_Anon gives the
 * processes' own memory, without their share of the libraries' pages, which
 * moves with whatever else on the machine maps them.
 * @param {number} pid
 * @param {string} [field]
 */
export function pssKiB(pid, field = "Pss") {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      total += Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    } catch {}
  }
  return total;
}

/** CPU time (user + system, in clock ticks) used so far by these processes. */
export function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {}
  }
  return ticks;
}

/** Whether the process still runs (a zombie has ended). */
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}
