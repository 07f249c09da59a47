#!/usr/bin/env bash
# The core modules' native tests under AddressSanitizer + UndefinedBehaviour-
# Sanitizer (build/asan), then the tests that run threads under
# ThreadSanitizer (build/tsan). No display needed: the shell and the program
# are not built here.
#   SORNEL_SANITIZERS   which runs: "asan tsan" (default), or one of them
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${SORNEL_SANITIZERS:-asan tsan}
jobs=$(nproc)
failed=()

configure() {  # build dir, flags...
  local dir=$1
  shift
  # Line tables are all a report needs; full debug information makes the build half again as long.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DSORNEL_TESTS=ON -DSORNEL_WERROR=ON "$@" >/dev/null
}

# Runs one test executable; its whole output is kept in <dir>/<name>.log and
# shown only when it fails.
run() {  # build dir, executable, gtest filter
  local dir=$1 name=$2 filter=${3:-*}
  echo "  $name ($filter)"
  # A hang must fail the stage, not use up the whole run.
  if ! (cd "$dir" && timeout -k 10 600 "./$name" --gtest_filter="$filter" --gtest_brief=1 >"$name.log" 2>&1); then
    tail -n 80 "$dir/$name.log" >&2
    failed+=("$dir/$name")
  fi
}

if [[ " $runs " == *" asan "* ]]; then
  echo "sanitizers: AddressSanitizer + UndefinedBehaviorSanitizer"
  tests=(text_tests url_tests html_tests local_tests epub_tests web_tests library_tests autohide_tests instance_tests threads_tests)
  configure build/asan -DSORNEL_SANITIZE=ON -DSORNEL_TSAN=OFF
  cmake --build build/asan --target "${tests[@]}" -j"$jobs"
  export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
  for name in "${tests[@]}"; do run build/asan "$name"; done
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
fi

if [[ " $runs " == *" tsan "* ]]; then
  echo "sanitizers: ThreadSanitizer"
  configure build/tsan -DSORNEL_SANITIZE=OFF -DSORNEL_TSAN=ON
  # threads_tests parses and downloads on many threads at once; of the
  # module tests only those with threads of their own are built again.
  cmake --build build/tsan --target autohide_tests instance_tests threads_tests epub_tests -j"$jobs"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp
  run build/tsan autohide_tests 'Monitor*'                       # the auto-hide thread
  run build/tsan instance_tests 'QuitEvent*:SingleInstance*'     # the quit waiter, forwarded starts
  run build/tsan threads_tests                                   # pool, lock, mixed downloads
  run build/tsan epub_tests 'ReadAhead*:Container*:EpubBook*'    # documents inflated on a second thread
  unset TSAN_OPTIONS
fi

if [ "${#failed[@]}" -ne 0 ]; then
  echo "sanitizers: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "sanitizers: clean"
