// The heap a piece of work takes and its peak, counted by the allocation
// functions of heap_counter.cpp, which take the place of the C library's in
// the benchmark program that links it (the ODBC drivers' allocations are
// counted too).  They count only between StartHeapCount and StopHeapCount,
// so that timed runs pay nothing for it.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace hvbench {

// Counts from zero: what is allocated from now on, less what is freed.
void StartHeapCount();
void StopHeapCount();
// Bytes allocated and not freed since StartHeapCount.
int64_t HeapInUse();
// The highest HeapInUse since StartHeapCount.
int64_t HeapPeak();

// The bytes a piece of work leaves held (what it returns) and its peak.
// With HVBENCH_NO_HEAP set the work is not run (an instruction count of the
// timed work alone wants it so) and both are 0.
template <typename Work>
void MeasureHeap(Work work, int64_t* held, int64_t* peak) {
  *held = 0;
  *peak = 0;
  if (std::getenv("HVBENCH_NO_HEAP")) return;
  StartHeapCount();
  work();
  *held = HeapInUse();
  *peak = HeapPeak();
  StopHeapCount();
}

}  // namespace hvbench
