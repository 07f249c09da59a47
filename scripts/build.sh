#!/usr/bin/env bash
# Configures and builds one flavour into build/<flavour>.
#   scripts/build.sh reader   the program as a user runs it
#   scripts/build.sh test     the program with the test hook, tests and tools, warnings as errors
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-reader}
case "$flavour" in
  reader) flags=(-DCMAKE_BUILD_TYPE=Release -DSORNEL_TESTS=OFF) ;;
  test)   flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORNEL_TEST_HOOK=ON -DSORNEL_WERROR=ON -DSORNEL_TESTS=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$flavour" -j"$(nproc)"
