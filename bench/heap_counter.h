// The process's heap in use and its peak, counted by the allocation
// functions of heap_counter.cpp, which take the place of the C library's in
// the benchmark program that links it (the ODBC drivers' allocations are
// counted too).
#pragma once

#include <cstdint>

namespace hvbench {

// Bytes allocated and not yet freed.
int64_t HeapInUse();
// The highest HeapInUse since the last ResetHeapPeak.
int64_t HeapPeak();
// Starts a new peak at the bytes in use now.
void ResetHeapPeak();

}  // namespace hvbench
