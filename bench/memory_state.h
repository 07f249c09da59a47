#pragma once
// Big pages are parsed once: their tree lands in memory the process has not
// touched yet, and on this kind of machine first touches (page faults) can
// cost more than the parse itself. A "cold" benchmark hands the free memory
// back to the system before each iteration so every one pays them, as the
// program does; a "warm" one runs once untimed first and then reuses memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace sornel::bench {

inline void release_free_memory(benchmark::State& state) {
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

}  // namespace sornel::bench
