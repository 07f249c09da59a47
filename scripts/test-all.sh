#!/usr/bin/env bash
# Installs what is missing, builds the test flavour and runs every test:
# native (CTest), interface modules (node:test), and the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh test
failed=0
# Each stage says when it starts, so a slow one shows in CI's log.
stage() { echo "== $1 ($(date -u +%T), ${SECONDS}s in)"; }
stage "native tests"
# Under a display, so the tray and window tests run rather than skip.
scripts/with-display.sh ctest --test-dir build/test --output-on-failure --timeout 600 -j"$(nproc)" || failed=1
stage "interface tests"
if ls tests/ui/*.test.mjs >/dev/null 2>&1; then node --test tests/ui/*.test.mjs || failed=1; fi
if [ -d tests/e2e ] && ls tests/e2e/*.test.mjs >/dev/null 2>&1; then
  stage "end-to-end tests (the real program)"
  # A file that never ends must fail the run, not stall it.
  SORNEL_BIN="$PWD/build/test/sornel" timeout 1800 node --test --test-concurrency=1 tests/e2e/*.test.mjs || failed=1
fi
for extra in scripts/test-extra-*.sh; do
  [ -e "$extra" ] || continue
  stage "$extra"
  bash "$extra" || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "SOME TESTS FAILED" >&2
  exit 1
fi
echo "All tests passed (${SECONDS}s)."
