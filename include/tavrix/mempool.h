/**
@file
@brief Memory pools.

Memory pools: hierarchical pools that hand out memory from blocks of an
allocator and give it all back at once when the pool is cleared or
destroyed.  The records are opaque.
*/
#ifndef TAVRIX_MEMPOOL_H
#define TAVRIX_MEMPOOL_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/** Takes: none. Returns: 1 on success. */
TAVRIX_API uint8_t InitializeMemPool(void);
/** Takes: none. Returns: none. */
TAVRIX_API void TerminateMemPool(void);

/** Takes: place for the result. Returns: flag. */
TAVRIX_API bool CreateMemAllocator(MemAllocator** allocator);
/** Takes: allocator. Returns: none. */
TAVRIX_API void DestroyMemAllocator(MemAllocator* allocator);
/** Takes: allocator, pool. Returns: none. */
TAVRIX_API void SetAllocatorOwner(MemAllocator* allocator, MemPool* pool);
/** Takes: allocator. Returns: pool. */
TAVRIX_API MemPool* GetAllocatorOwner(MemAllocator* allocator);
/** Takes: allocator, size in bytes. Returns: none. */
TAVRIX_API void SetAllocatorMaxFree(MemAllocator* allocator, size_t size);
/** Takes: allocator, size in bytes. Returns: block or none. */
TAVRIX_API MemBlock* AllocateBlock(MemAllocator* allocator, size_t size);
/** Takes: allocator, first block of a chain. Returns: none. */
TAVRIX_API void FreeBlocks(MemAllocator* allocator, MemBlock* chain);

/** Takes: place for the result, parent (or none), allocator (or none). Returns: 1 on success, 0
 * on failure. */
TAVRIX_API uint8_t CreateMemPool(MemPool** pool, MemPool* parent, MemAllocator* allocator);
/** Takes: pool. Returns: none. */
TAVRIX_API void ClearMemPool(MemPool* pool);
/** Takes: pool. Returns: none. */
TAVRIX_API void DestroyMemPool(MemPool* pool);
/** Takes: pool, size in bytes. Returns: memory or none. */
TAVRIX_API void* PoolAlloc(MemPool* pool, size_t size);
/// False, and *copy absent, when the pool cannot allocate.
TAVRIX_API bool PoolStrdup(char** copy, const char* text, MemPool* pool);
/** Takes: place for the result, bytes, length, pool. Returns: true. */
TAVRIX_API bool PoolStrndup(char** copy, const char* bytes, size_t length, MemPool* pool);
/** Takes: pool. Returns: parent. */
TAVRIX_API MemPool* GetPoolParent(MemPool* pool);
/** Takes: pool. Returns: allocator. */
TAVRIX_API MemAllocator* GetPoolAllocator(MemPool* pool);
/** Takes: pool a, pool b. Returns: true when a is absent, or a is b or one of b's ancestors. */
TAVRIX_API bool IsPoolAncestor(MemPool* a, MemPool* b);

TAVRIX_END_DECLS

#endif /* TAVRIX_MEMPOOL_H */
