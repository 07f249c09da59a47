#!/usr/bin/env bash
# Configures and builds one flavour into build/<flavour>.
#   scripts/build.sh reader   the program as a user runs it
#   scripts/build.sh test     the program with the test hook, tests and tools, warnings as errors
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-reader}
case "$flavour" in
  # -O2, as Debian builds its packages; it also builds faster than -O3.
  reader) flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
                 -DSORNEL_TESTS=OFF) ;;
  # No debug information: it makes the build half again as long and no test reads it.
  test)   flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
                 -DSORNEL_TEST_HOOK=ON -DSORNEL_WERROR=ON -DSORNEL_TESTS=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$flavour" -j"$(nproc)"
