/*
 * Exercises the block allocator and the pools built on it. The allocator hands out blocks by size
 * index and keeps freed blocks on a free list for each index, with list 0 for large blocks. A pool
 * carves small 8-byte-aligned pieces from a ring of these blocks and can be cleared back to its
 * first block. Pools form a parent/child tree, and destroying a pool also destroys its
 * descendants. The fixture creates one allocator per test, top-level pools use it, and child pools
 * take their parent's. The global pool is started and ended by counted calls.
 */
#include "model/mempool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class MemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateMemAllocator(&allocator_)); }
  void TearDown() override { DestroyMemAllocator(allocator_); }
  MemPool* NewPool(MemPool* parent = nullptr) {
    MemPool* p = nullptr;
    EXPECT_EQ(CreateMemPool(&p, parent, parent ? nullptr : allocator_), 1);
    return p;
  }
  MemAllocator* allocator_ = nullptr;
};

TEST_F(MemPoolTest, FirstPoolBlockAndSmallPieces) {
  MemPool* pool = NewPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->own->index, 1u);  // one 8192-byte block
  // The first block's usable space is its size minus the block header and the pool's own record,
  // which live in that same block.
  const size_t usable = kMemMinBlockSize - kMemBlockHeaderSize - kMemPoolRecordSize;
  EXPECT_EQ(MemBlockSpaceLeft(pool->active), usable);  // 8136 in the 32-bit program
  auto* a = static_cast<char*>(PoolAlloc(pool, 1));
  auto* b = static_cast<char*>(PoolAlloc(pool, 1));
  // A 1-byte request is rounded up to 8 bytes, so two such requests use 16 bytes of the block.
  EXPECT_EQ(b - a, 8);  // a 1-byte request takes 8
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(MemBlockSpaceLeft(pool->active), usable - 16);
  DestroyMemPool(pool);
}

TEST_F(MemPoolTest, BlockSizesAndExactFit) {
  // The sizes seen here: index 1 is 8192 bytes, and a 9000-byte request gets index 2, which is
  // 12288 bytes.
  MemBlock* big = AllocateBlock(allocator_, 9000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->index, 2u);  // 12288 bytes
  EXPECT_EQ(big->end - reinterpret_cast<char*>(big), 12288);
  FreeBlocks(allocator_, big);
  EXPECT_EQ(allocator_->freeLists[2], big);
  // largestIndex follows the free lists: it rises to 2 when the block is freed and falls back to 1
  // once the block is reused.
  EXPECT_EQ(allocator_->largestIndex, 2u);
  // Found again from its list.
  EXPECT_EQ(AllocateBlock(allocator_, 9000), big);
  EXPECT_EQ(allocator_->largestIndex, 1u);
  FreeBlocks(allocator_, big);

  MemPool* pool = NewPool();
  MemBlock* first = pool->active;
  const size_t left = MemBlockSpaceLeft(first);
  // A request of exactly the space left goes to a new block, and the first block's free space is
  // left untouched.
  void* p = PoolAlloc(pool, left);  // exactly the space left does not fit
  ASSERT_NE(p, nullptr);
  EXPECT_NE(pool->active, first);
  EXPECT_EQ(MemBlockSpaceLeft(first), left);
  DestroyMemPool(pool);
}

TEST_F(MemPoolTest, LargeBlocksGoToListZeroAndAreFoundByFirstFit) {
  MemBlock* huge = AllocateBlock(allocator_, 100 * 4096);
  ASSERT_NE(huge, nullptr);
  // A request of 100 pages gets an index of at least 20; such blocks go to list 0, where a 90-page
  // request reuses the first one large enough.
  EXPECT_GE(huge->index, 20u);
  FreeBlocks(allocator_, huge);
  EXPECT_EQ(allocator_->freeLists[0], huge);
  EXPECT_EQ(AllocateBlock(allocator_, 90 * 4096), huge);
  FreeBlocks(allocator_, huge);
}

TEST_F(MemPoolTest, RingStaysOrderedByFreeSpace) {
  MemPool* pool = NewPool();
  // Leave blocks with different free space, then check the ring's order.
  PoolAlloc(pool, 5000);
  PoolAlloc(pool, 6000);   // a new block; the first keeps ~3 KB
  PoolAlloc(pool, 20000);  // a large one
  PoolAlloc(pool, 100);
  uint32_t previous = UINT32_MAX;
  MemBlock* b = pool->active->next;
  // Walking the ring from the block after active, the free indexes never increase.
  for (; b != pool->active; b = b->next) {
    EXPECT_LE(b->freeIndex, previous);
    previous = b->freeIndex;
  }
  // Clearing returns the pool to its first block alone, with all of that block's space free again.
  ClearMemPool(pool);
  EXPECT_EQ(pool->active, pool->own);
  EXPECT_EQ(pool->own->next, pool->own);
  EXPECT_EQ(MemBlockSpaceLeft(pool->own),
            kMemMinBlockSize - kMemBlockHeaderSize - kMemPoolRecordSize);
  DestroyMemPool(pool);
}

TEST_F(MemPoolTest, ChildrenGoWithTheirParent) {
  MemPool* parent = NewPool();
  MemPool* a = NewPool(parent);
  MemPool* b = NewPool(parent);
  MemPool* grandchild = NewPool(a);
  EXPECT_EQ(GetPoolParent(grandchild), a);
  EXPECT_EQ(GetPoolAllocator(grandchild), allocator_);
  EXPECT_TRUE(IsPoolAncestor(parent, grandchild));
  EXPECT_TRUE(IsPoolAncestor(nullptr, grandchild));
  EXPECT_FALSE(IsPoolAncestor(b, grandchild));
  // Destroying a child unlinks it from its parent, so b becomes the only child and has no sibling.
  DestroyMemPool(a);  // and its child
  EXPECT_EQ(parent->child, b);
  EXPECT_EQ(b->sibling, nullptr);
  DestroyMemPool(parent);  // and b; ASan shows nothing is lost or used after
}

TEST_F(MemPoolTest, Copies) {
  MemPool* pool = NewPool();
  char* copy = nullptr;
  ASSERT_TRUE(PoolStrdup(&copy, "hello", pool));
  EXPECT_STREQ(copy, "hello");
  ASSERT_TRUE(PoolStrndup(&copy, "abcdef", 3, pool));
  EXPECT_STREQ(copy, "abc");
  DestroyMemPool(pool);
}

TEST(GlobalMemPoolTest, CountedStartAndEnd) {
  ASSERT_EQ(InitializeMemPool(), 1);
  // Starting twice means the global pool is only torn down by the second TerminateMemPool call.
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* global = GetGlobalMemPool();
  ASSERT_NE(global, nullptr);
  MemPool* top = nullptr;
  // With neither a parent nor an allocator given, the pool becomes a child of the global pool and
  // is freed along with it.
  ASSERT_EQ(CreateMemPool(&top, nullptr, nullptr), 1);
  EXPECT_EQ(GetPoolParent(top), global);
  PoolAlloc(top, 50000);
  TerminateMemPool();
  EXPECT_EQ(GetGlobalMemPool(), global);  // still one start to undo
  TerminateMemPool();
  EXPECT_EQ(GetGlobalMemPool(), nullptr);  // the global pool took top with it
}

}  // namespace
