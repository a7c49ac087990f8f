// Heap allocations counted per thread: the benchmark program replaces the global operator
// new with one that counts, so that a benchmark can report how many allocations a piece of
// work makes. The count only grows; take the difference around the work.
#pragma once

#include <cstdint>

// The operator new calls the running thread has made so far.
uint64_t AllocationsOfThisThread();
