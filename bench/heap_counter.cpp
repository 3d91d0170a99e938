// Counting allocation functions: each forwards to the C library's own
// (glibc's __libc_* entries) and adds or takes away the usable size of the
// block, so that a benchmark can report the peak heap of what it measures.
#include "bench/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
// These glibc entry points are called directly, so the replacement functions below never call back
// into themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Every update to the counts is skipped while this is false. It is read with relaxed loads, so the
// check costs almost nothing outside a counted run.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};

void Added(void* block) {
  if (!block || !g_counting.load(std::memory_order_relaxed)) return;
  // fetch_add returns the old total, so the size is added once more to get the new one. For
  // example, 1,000 bytes in use plus a 64-byte block gives now = 1,064.
  const int64_t now = g_inUse.fetch_add(static_cast<int64_t>(malloc_usable_size(block))) +
                      static_cast<int64_t>(malloc_usable_size(block));
  int64_t peak = g_peak.load();
  // When compare_exchange_weak fails it reloads peak, and the loop stops once peak is at least now
  // or the store succeeds. A concurrent allocation therefore never lowers the peak.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void Removed(void* block) {
  if (block && g_counting.load(std::memory_order_relaxed))
    g_inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  Added(block);
  return block;
}

void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  Added(block);
  return block;
}

void* realloc(void* block, size_t size) {
  const bool counting = g_counting.load(std::memory_order_relaxed);
  // before is 0 when block is null or counting is off, so the subtraction below changes nothing in
  // those cases.
  const int64_t before = block && counting ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
  void* moved = __libc_realloc(block, size);
  // After a success, or a size of 0, the old block's size is removed. After a failure the old
  // block is kept, so the count is left as it is.
  if (moved || size == 0) g_inUse.fetch_sub(before);
  Added(moved);
  return moved;
}

void free(void* block) {
  Removed(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  Added(block);
  return block;
}

// Both aligned entries go through memalign, so each of their blocks is counted once.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  // On failure *out is left untouched and ENOMEM is returned.
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"

namespace hvbench {

// The totals are reset before counting is switched on. Blocks allocated before this call but freed
// after it are still subtracted, so HeapInUse can drop below zero.
void StartHeapCount() {
  g_inUse.store(0);
  g_peak.store(0);
  g_counting.store(true);
}
void StopHeapCount() { g_counting.store(false); }
int64_t HeapInUse() { return g_inUse.load(); }
int64_t HeapPeak() { return g_peak.load(); }

}  // namespace hvbench
