#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each for a
# short fixed time from its seed corpus (tests/fuzz/corpus/<target>/), which
# stays untouched: new inputs go to a scratch corpus under build/fuzz/.
#   SORNEL_FUZZ_SECONDS   time per target (default 30)
#   SORNEL_FUZZ_TARGETS   run only these targets (space-separated names)
# A crash leaves its input in build/fuzz/artifacts/<target>/; rerun it with
#   build/fuzz/<target> build/fuzz/artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SORNEL_FUZZ_SECONDS:-30}
cxx=$(command -v clang++-14 || command -v clang++ || true)
cc=$(command -v clang-14 || command -v clang || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "fuzz: skipped, clang is not installed (scripts/install-deps.sh installs it)"
  exit 0
fi
build=build/fuzz
CC="$cc" CXX="$cxx" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DSORNEL_FUZZ=ON -DSORNEL_TESTS=OFF -DSORNEL_WERROR=ON >/dev/null
targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  if [ -n "${SORNEL_FUZZ_TARGETS:-}" ] && [[ " $SORNEL_FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:suppressions=$PWD/tests/sanitizers/asan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for name in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/$name
  work=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$work" "$artifacts"
  [ -d "$seeds" ] || { echo "fuzz: $name has no seed corpus in $seeds" >&2; failed+=("$name"); continue; }
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/$name" "$work" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 >"$build/$name.log" 2>&1; then
    tail -n 60 "$build/$name.log" >&2
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$name.log" | sed "s/^/  /" || true
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran clean"
