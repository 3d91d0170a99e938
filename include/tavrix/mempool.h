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

TAVRIX_API uint8_t InitializeMemPool(void);
TAVRIX_API void TerminateMemPool(void);

TAVRIX_API bool CreateMemAllocator(MemAllocator** allocator);
TAVRIX_API void DestroyMemAllocator(MemAllocator* allocator);
TAVRIX_API void SetAllocatorOwner(MemAllocator* allocator, MemPool* pool);
TAVRIX_API MemPool* GetAllocatorOwner(MemAllocator* allocator);
TAVRIX_API void SetAllocatorMaxFree(MemAllocator* allocator, size_t size);
TAVRIX_API MemBlock* AllocateBlock(MemAllocator* allocator, size_t size);
TAVRIX_API void FreeBlocks(MemAllocator* allocator, MemBlock* chain);

TAVRIX_API uint8_t CreateMemPool(MemPool** pool, MemPool* parent, MemAllocator* allocator);
TAVRIX_API void ClearMemPool(MemPool* pool);
TAVRIX_API void DestroyMemPool(MemPool* pool);
TAVRIX_API void* PoolAlloc(MemPool* pool, size_t size);
/// False, and *copy absent, when the pool cannot allocate.
TAVRIX_API bool PoolStrdup(char** copy, const char* text, MemPool* pool);
TAVRIX_API bool PoolStrndup(char** copy, const char* bytes, size_t length, MemPool* pool);
TAVRIX_API MemPool* GetPoolParent(MemPool* pool);
TAVRIX_API MemAllocator* GetPoolAllocator(MemPool* pool);
TAVRIX_API bool IsPoolAncestor(MemPool* a, MemPool* b);

TAVRIX_END_DECLS

#endif /* TAVRIX_MEMPOOL_H */
