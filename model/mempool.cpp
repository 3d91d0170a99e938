/*
 * Carves pool memory out of page-multiple blocks that an allocator recycles through size-indexed
 * free lists. Each pool keeps its blocks in a ring linked by next and by ref, the address of the
 * field pointing at a block. Its first, own block also holds the pool record itself. PoolAlloc
 * bumps firstFree in the active block, or else takes the roomiest ring neighbour or a fresh block.
 * ClearMemPool and DestroyMemPool hand blocks back through FreeBlocks, and InitializeMemPool and
 * TerminateMemPool count calls to build and tear down the global allocator and pool.
 */
#include "model/mempool.h"

#include <cstdlib>
#include <cstring>

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(kMemBlockHeaderSize == 24 && kMemPoolRecordSize == 32,
              "the 32-bit layout of block header and pool record");
#endif

namespace {

MemAllocator* gv_globalAllocator = nullptr;
MemPool* gv_globalPool = nullptr;
uint8_t gv_memPoolInitCount = 0;

size_t AlignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

// The request plus header, rounded up to whole pages and to at least two pages, as a page count
// minus one: 10000 bytes rounds to 12288, index 2, and any small request gets index 1.
uint32_t SizeIndexFor(size_t size) {
  size_t block = AlignUp(size + kMemBlockHeaderSize, kMemPageSize);
  if (block < kMemMinBlockSize) block = kMemMinBlockSize;
  return static_cast<uint32_t>(block / kMemPageSize - 1);
}

// Called when a block leaves the free lists, so its index units may be kept again later; clamped
// to maxFreePages when a cap is set.
void TakeAllowance(MemAllocator* a, uint32_t index) {
  a->freeAllowance += index;
  if (a->maxFreePages && a->freeAllowance > a->maxFreePages) a->freeAllowance = a->maxFreePages;
}

MemBlock* Fresh(MemBlock* b) {
  b->next = nullptr;
  b->ref = nullptr;
  b->freeIndex = 0;
  b->firstFree = reinterpret_cast<char*>(b) + kMemBlockHeaderSize;
  b->end = reinterpret_cast<char*>(b) + (static_cast<size_t>(b->index) + 1) * kMemPageSize;
  return b;
}

// Unlinks a block from the ring it is in (ref points at it).
void Unlink(MemBlock* b) {
  *b->ref = b->next;
  b->next->ref = b->ref;
}

// Links b into a ring just before `before`.
void InsertBefore(MemBlock* b, MemBlock* before) {
  b->ref = before->ref;
  b->next = before;
  *b->ref = b;
  before->ref = &b->next;
}

// The ring's blocks after the own block as a chain (in reverse ring order),
// leaving the own block alone in a ring of one.
MemBlock* RingToChain(MemBlock* own) {
  MemBlock* chain = nullptr;
  for (MemBlock* b = own->next; b != own;) {
    MemBlock* next = b->next;
    b->next = chain;
    chain = b;
    b = next;
  }
  own->next = own;
  own->ref = &own->next;
  return chain;
}

}  // namespace

bool CreateMemAllocator(MemAllocator** allocator) {
  *allocator = static_cast<MemAllocator*>(calloc(1, sizeof(MemAllocator)));
  if (!*allocator) return false;
  (*allocator)->largestIndex = 1;
  return true;
}

void DestroyMemAllocator(MemAllocator* allocator) {
  if (!allocator) return;
  for (MemBlock*& list : allocator->freeLists) {
    while (list) {
      MemBlock* next = list->next;
      free(list);
      list = next;
    }
  }
  free(allocator);
}

void SetAllocatorOwner(MemAllocator* allocator, MemPool* pool) { allocator->owner = pool; }

MemPool* GetAllocatorOwner(MemAllocator* allocator) { return allocator->owner; }

// The cap is stored in pages, rounded up, and the allowance shifts by the change in the cap,
// clamped to 0..cap: from a cap of 2 with allowance 1, a cap of 5 gives 4 and a cap of 1 gives 0.
void SetAllocatorMaxFree(MemAllocator* allocator, size_t size) {
  const auto pages = static_cast<uint32_t>(AlignUp(size, kMemPageSize) / kMemPageSize);
  const int64_t moved =
      static_cast<int64_t>(allocator->freeAllowance) + pages - allocator->maxFreePages;
  allocator->maxFreePages = pages;
  allocator->freeAllowance = moved < 0 ? 0 : static_cast<uint32_t>(moved);
  if (allocator->freeAllowance > pages) allocator->freeAllowance = pages;
}

MemBlock* AllocateBlock(MemAllocator* a, size_t size) {
  const uint32_t index = SizeIndexFor(size);
  // FreeBlocks raises largestIndex only for lists 1 to 19, so requests of index 20 or more always
  // take the list-0 branch.
  if (index <= a->largestIndex) {
    for (uint32_t i = index; i <= a->largestIndex && i < kMemFreeLists; ++i) {
      MemBlock* b = a->freeLists[i];
      if (!b) continue;
      a->freeLists[i] = b->next;
      if (!a->freeLists[i] && i == a->largestIndex) {
        while (a->largestIndex > 1 && !a->freeLists[a->largestIndex]) --a->largestIndex;
      }
      TakeAllowance(a, b->index);
      return Fresh(b);
    }
  } else {
    // Large blocks: first fit in list 0.
    for (MemBlock** at = &a->freeLists[0]; *at; at = &(*at)->next) {
      // First fit: any list-0 block at least as large as asked is taken whole, so a request below
      // index 20 that reaches here can get a block of 21 pages or more.
      MemBlock* b = *at;
      if (b->index < index) continue;
      *at = b->next;
      TakeAllowance(a, b->index);
      return Fresh(b);
    }
  }
  const size_t bytes = (static_cast<size_t>(index) + 1) * kMemPageSize;
  auto* b = static_cast<MemBlock*>(malloc(bytes));
  if (!b) return nullptr;
  b->index = index;
  return Fresh(b);
}

void FreeBlocks(MemAllocator* a, MemBlock* chain) {
  while (chain) {
    MemBlock* b = chain;
    chain = chain->next;
    // With a cap set, a block whose index exceeds the remaining allowance goes back to the system:
    // an allowance of 3 keeps one index-2 block, leaving 1, and frees the next.
    if (a->maxFreePages && a->freeAllowance < b->index) {
      free(b);
      continue;
    }
    if (a->maxFreePages) a->freeAllowance -= b->index;
    const uint32_t list = b->index >= kMemFreeLists ? 0 : b->index;
    b->next = a->freeLists[list];
    a->freeLists[list] = b;
    if (list != 0 && list > a->largestIndex) a->largestIndex = list;
  }
}

uint8_t CreateMemPool(MemPool** pool, MemPool* parent, MemAllocator* allocator) {
  *pool = nullptr;
  if (!parent) parent = gv_globalPool;
  if (!allocator) allocator = parent ? parent->allocator : gv_globalAllocator;
  if (!allocator) return 0;
  MemBlock* block = AllocateBlock(allocator, kMemMinBlockSize - kMemBlockHeaderSize);
  if (!block) return 0;
  // The pool record sits inside its own block, so that block's fate is the pool's; ownFirstFree
  // marks where ClearMemPool rewinds to without losing the record.
  auto* p = reinterpret_cast<MemPool*>(block->firstFree);
  memset(p, 0, sizeof(MemPool));
  block->firstFree += kMemPoolRecordSize;
  block->next = block;  // a ring of one
  block->ref = &block->next;
  p->allocator = allocator;
  p->active = block;
  p->own = block;
  p->ownFirstFree = block->firstFree;
  p->parent = parent;
  if (parent) {
    p->sibling = parent->child;
    if (p->sibling) p->sibling->ref = &p->sibling;
    parent->child = p;
    p->ref = &parent->child;
  }
  *pool = p;
  return 1;
}

void* PoolAlloc(MemPool* pool, size_t size) {
  if (!pool) return nullptr;
  // Sizes round up to 8 and zero counts as 1, so 0 and 5 take 8 bytes and 13 takes 16.
  size = AlignUp(size ? size : 1, kMemAlignment);
  MemBlock* active = pool->active;
  if (size < MemBlockSpaceLeft(active)) {
    void* memory = active->firstFree;
    active->firstFree += size;
    return memory;
  }
  // The ring after the active block stays ordered by freeIndex, largest first, so active->next is
  // the only reuse candidate checked.
  MemBlock* chosen = active->next;
  if (chosen != active && MemBlockSpaceLeft(chosen) > size) {
    Unlink(chosen);
  } else {
    chosen = AllocateBlock(pool->allocator, size);
    if (!chosen) return nullptr;
  }
  chosen->freeIndex = 0;
  void* memory = chosen->firstFree;
  chosen->firstFree += size;
  InsertBefore(chosen, active);
  pool->active = chosen;
  // The old active block moves along the ring to stay ordered by free pages.
  active->freeIndex = static_cast<uint32_t>(MemBlockSpaceLeft(active) / kMemPageSize);
  MemBlock* after = active->next;
  if (after != chosen && active->freeIndex < after->freeIndex) {
    Unlink(active);
    MemBlock* at = after;
    while (at != chosen && at->freeIndex > active->freeIndex) at = at->next;
    InsertBefore(active, at);
  }
  return memory;
}

void ClearMemPool(MemPool* pool) {
  if (!pool) return;
  while (pool->child) DestroyMemPool(pool->child);
  MemBlock* own = pool->own;
  // Everything in the ring but the own block goes back.
  MemBlock* chain = RingToChain(own);
  // Rewinding discards every allocation in the own block but keeps the pool record that lies
  // before ownFirstFree.
  own->firstFree = pool->ownFirstFree;
  own->freeIndex = 0;
  pool->active = own;
  FreeBlocks(pool->allocator, chain);
}

MemPool* CreateStandalonePool() {
  MemAllocator* allocator = nullptr;
  MemPool* pool = nullptr;
  if (!CreateMemAllocator(&allocator)) return nullptr;
  if (CreateMemPool(&pool, nullptr, allocator) != kResultSuccess) {
    DestroyMemAllocator(allocator);
    return nullptr;
  }
  SetAllocatorOwner(allocator, pool);
  return pool;
}

void DestroyMemPool(MemPool* pool) {
  if (!pool) return;
  while (pool->child) DestroyMemPool(pool->child);
  if (pool->ref) {
    *pool->ref = pool->sibling;
    if (pool->sibling) pool->sibling->ref = pool->ref;
  }
  // Read before any block is freed, since the record lives in the own block.
  MemAllocator* allocator = pool->allocator;
  const bool owns = allocator->owner == pool;
  // The ring as a chain, the own block (holding this record) last.
  MemBlock* own = pool->own;
  // The own block heads the chain and the other ring blocks follow in reverse ring order; once it
  // is freed or recycled no field of pool may be read.
  own->next = RingToChain(own);
  if (pool == gv_globalPool) gv_globalPool = nullptr;
  // An owning pool sends every block straight to the system and then destroys the allocator with
  // its free lists; other pools recycle their blocks into the shared allocator.
  if (owns) {
    for (MemBlock* b = own; b;) {
      MemBlock* next = b->next;
      free(b);
      b = next;
    }
    if (allocator == gv_globalAllocator) gv_globalAllocator = nullptr;
    DestroyMemAllocator(allocator);
  } else {
    FreeBlocks(allocator, own);
  }
}

uint8_t InitializeMemPool() {
  // Post-increment: only the call that finds the count at 0 builds anything; later calls just
  // count.
  if (gv_memPoolInitCount++ > 0) return 1;
  if (!CreateMemAllocator(&gv_globalAllocator)) {
    gv_memPoolInitCount = 0;
    return 0;
  }
  MemPool* pool = nullptr;
  if (!CreateMemPool(&pool, nullptr, gv_globalAllocator)) {
    DestroyMemAllocator(gv_globalAllocator);
    gv_globalAllocator = nullptr;
    gv_memPoolInitCount = 0;
    return 0;
  }
  gv_globalPool = pool;
  SetAllocatorOwner(gv_globalAllocator, pool);
  return 1;
}

void TerminateMemPool() {
  if (gv_memPoolInitCount == 0) return;
  if (--gv_memPoolInitCount > 0) return;
  // The global pool owns the global allocator, so this destroys both; DestroyMemPool already
  // clears both globals.
  DestroyMemPool(gv_globalPool);
  gv_globalPool = nullptr;
  gv_globalAllocator = nullptr;
}

MemPool* GetGlobalMemPool() { return gv_globalPool; }

bool PoolStrdup(char** copy, const char* text, MemPool* pool) {
  return PoolStrndup(copy, text, text ? strlen(text) : 0, pool);
}

// The copy is zero-filled and NUL-terminated; with no bytes or length 0 it is an empty string, so
// PoolStrdup of none gives an empty copy.
bool PoolStrndup(char** copy, const char* bytes, size_t length, MemPool* pool) {
  *copy = static_cast<char*>(PoolAlloc(pool, length + 1));
  if (!*copy) return false;
  memset(*copy, 0, length + 1);
  if (bytes && length) memcpy(*copy, bytes, length);
  return true;
}

MemPool* GetPoolParent(MemPool* pool) { return pool ? pool->parent : nullptr; }

MemAllocator* GetPoolAllocator(MemPool* pool) { return pool ? pool->allocator : nullptr; }

bool IsPoolAncestor(MemPool* a, MemPool* b) {
  // No pool stands for the root of every pool, and a pool counts as its own ancestor because the
  // walk starts at b.
  if (!a) return true;
  for (MemPool* p = b; p; p = p->parent) {
    if (p == a) return true;
  }
  return false;
}
