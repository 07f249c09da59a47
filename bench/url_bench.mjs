// node's URL on the inputs url_bench wrote with --dump-inputs: the median time
// per parse over REPETITIONS runs, as JSON on stdout.
// usage: node url_bench.mjs INPUTS.json [REPETITIONS]
import { readFileSync } from 'node:fs';

const [file, repetitionsArg] = process.argv.slice(2);
const inputs = JSON.parse(readFileSync(file, 'utf8'));
const repetitions = Number(repetitionsArg ?? 9);

let sink = 0;
function parseAll(cases) {
  for (const [input, base] of cases) {
    try {
      sink += (base === null ? new URL(input) : new URL(input, base)).href.length;
    } catch {
      sink += 1;
    }
  }
  return cases.length;
}
const urltestdata = () => parseAll(inputs.urltestdata);
const valid = () => parseAll(inputs.valid);
function links() {
  for (const link of inputs.links) {
    try {
      sink += new URL(link, inputs.base).href.length;
    } catch {
      sink += 1;
    }
  }
  return inputs.links.length;
}

// One repetition: whole passes over the set for at least 0.3 s.
function nsPerParse(run) {
  let parses = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  while (elapsed < 300_000_000n) {
    parses += run();
    elapsed = process.hrtime.bigint() - start;
  }
  return Number(elapsed) / parses;
}
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const result = {};
for (const [name, run] of [['urltestdata', urltestdata], ['valid', valid], ['links', links]]) {
  nsPerParse(run);  // warm-up: let the JIT settle
  result[name] = median(Array.from({ length: repetitions }, () => nsPerParse(run)));
}
result.sink = sink;
console.log(JSON.stringify(result));
