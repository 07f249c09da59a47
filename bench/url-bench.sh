#!/usr/bin/env bash
# URL parsing: our parser against node's URL and curl's curl_url, all on the
# same inputs in the same run; median time per parse, and the ratios.
# usage: bench/url-bench.sh [BUILD_DIR] [REPETITIONS]
# BUILD_DIR must be configured with -DSORNEL_BENCH=ON (default build/bench).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/bench}"
repetitions="${2:-9}"
cmake --build "$build" --target url_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/url_bench" --dump-inputs="$work/inputs.json"
"$build/url_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/native.json" 2>/dev/null
node "$here/url_bench.mjs" "$work/inputs.json" "$repetitions" >"$work/node.json"
node - "$work/native.json" "$work/node.json" <<'JS'
const fs = require('node:fs');
const native = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const node = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const median = (name) => native.benchmarks.find((b) => b.name === `${name}_median`)?.ns_per_parse;
const rows = [
  ['urltestdata inputs', median('BM_Sornel_UrlTestData'), node.urltestdata, median('BM_Curl_UrlTestData')],
  ['urltestdata inputs that parse', median('BM_Sornel_UrlTestDataValid'), node.valid,
    median('BM_Curl_UrlTestDataValid')],
  ['10,000 chapter links, base parsed once', median('BM_Sornel_Links'), node.links, median('BM_Curl_Links')],
  ['10,000 chapter links, base parsed per link', median('BM_Sornel_LinksBaseReparsed'), node.links,
    median('BM_Curl_Links')],
];
const f = (x) => (x === undefined ? '-' : x.toFixed(1));
console.log('median ns per parse   sornel    node    curl   sornel/node  sornel/curl');
for (const [name, ours, theirs, curl] of rows) {
  console.log(`${name}\n                      ${f(ours).padStart(7)} ${f(theirs).padStart(7)} ` +
    `${f(curl).padStart(7)}   ${(ours / theirs).toFixed(2).padStart(9)}   ${(ours / curl).toFixed(2).padStart(9)}`);
}
JS
