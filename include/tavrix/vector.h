/**
@file
@brief Vectors, the message queue and threads.

Vectors, the message queue and threads: the library's one container (a
singly linked list of untyped data pointers with positional access), a
first-in first-out queue on top of it, and worker threads with a pool of
slots.
*/
#ifndef TAVRIX_VECTOR_H
#define TAVRIX_VECTOR_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/** A node of a vector. */
struct VectorNode {
  void* data;        ///< the element (not owned)
  VectorNode* next;  ///< the next node
};

/// Orders a new node against an existing one: < 0 before, 0 equal, > 0 after.
typedef int8_t (*VectorOrderFn)(const VectorNode* added, const VectorNode* existing);

/// Zero-filled, a valid empty vector without ordering function.
struct Vector {
  VectorNode* head;     ///< the first node
  int32_t count;        ///< the number of nodes
  VectorNode* tail;     ///< the last node
  VectorOrderFn order;  ///< orders added nodes, or none to append
  // Where the last positional lookup ended (position + 1; 0: none), so a
  // walk over all positions is linear; reset by every change.
  int32_t cursorPlusOne;  ///< position + 1 of the last positional lookup; 0 for none
  VectorNode* cursor;     ///< the node of the last positional lookup
};

/** Takes: vector, place holding an ordering function or none. Returns: none. */
TAVRIX_API void InitVector(Vector* vector, VectorOrderFn* order);
/** Takes: none. Returns: new empty vector, or none. */
TAVRIX_API Vector* CreateVector(void);
/// A new vector of copies of the texts of a vector of texts.
TAVRIX_API Vector* CloneVector(Vector* vector);
/** Takes: vector. Returns: none. */
TAVRIX_API void FreeVector(Vector* vector);
/** Takes: vector, node. Returns: 1 added, 0 refused. */
TAVRIX_API uint8_t AddElement(Vector* vector, VectorNode* node);
/** Takes: vector, data. Returns: 1 added, 0 otherwise. */
TAVRIX_API uint8_t AddElementData(Vector* vector, void* data);
/** Takes: vector, node, position. Returns: true/false. */
TAVRIX_API bool InsertElementAt(Vector* vector, VectorNode* node, int32_t position);
/** Takes: vector, node. Returns: true/false. */
TAVRIX_API bool DeleteElement(Vector* vector, VectorNode* node);
/** Takes: vector, position. Returns: 1/0. */
TAVRIX_API uint8_t DeleteElementAt(Vector* vector, int32_t position);
/** Takes: vector, position. Returns: node or none. */
TAVRIX_API VectorNode* ElementAt(Vector* vector, int32_t position);
/** Takes: vector, n, starting node. Returns: node or none. */
TAVRIX_API VectorNode* GetNthElement(Vector* vector, int32_t n, VectorNode* start);
/** Takes: target vector, source vector. Returns: 1, or 99 out of memory. */
TAVRIX_API uint8_t MergeVector(Vector* target, Vector* source);
/** Takes: vector, data pointer. Returns: true/false. */
TAVRIX_API bool DeleteLCDVector(Vector* vector, void* data);

// First in, first out.
/** Takes: vector, message data. Returns: 1 added, 0 otherwise. */
TAVRIX_API uint8_t AddRcvdMsgToQueue(Vector* queue, void* message);
/** Takes: vector. Returns: oldest message data, or none. */
TAVRIX_API void* ReadMsgFromQueueForProcessing(Vector* queue);
/// A started worker thread; the caller closes or joins it.
typedef ThreadObject* ThreadHandle;
/// What a worker thread runs: called with its argument; the result is ignored.
typedef void* (*ThreadRoutine)(void* argument);

/** A slot of a thread pool. */
struct ThreadSlot {
  uint8_t state;        ///< 0 free, 1 idle, 2 busy
  ThreadHandle thread;  ///< the slot's thread, or none
};

enum {
  kThreadSlotFree = 0,
  kThreadSlotIdle = 1,
  kThreadSlotBusy = 2,
  kPoolIdleFound = 1,
  kPoolMayGrow = 4,
  kPoolFull = 5,
};

/** Takes: none. Returns: none. */
TAVRIX_API void InitThreadInfo(void);
/// Starts routine(argument) at once; the caller owns the handle.
TAVRIX_API ThreadHandle CreateNewThread(ThreadRoutine routine, void* argument);
/// Waits for the thread to end (tests and shut-down).
TAVRIX_API void JoinThread(ThreadHandle thread);
/// Gives the handle up; a running thread goes on.
TAVRIX_API void CloseThreadHandle(ThreadHandle thread);
/** Takes: slot array, slot count, out index, maximum count. Returns: 1, 4 or 5. */
TAVRIX_API uint8_t CheckThreadPool(ThreadSlot* slots, uint16_t count, uint16_t* index,
                                   uint16_t maximum);
/** Takes: slot array, slot count. Returns: none. */
TAVRIX_API void ResetThreadPool(ThreadSlot* slots, uint16_t count);
/** Takes: slot array, slot count. Returns: none. */
TAVRIX_API void ReleaseThreadPool(ThreadSlot* slots, uint16_t count);
/// A thread parks only itself: called on the caller's own slot it waits, idle,
/// until ResumePoolThread; on another thread's slot it only marks the states.
TAVRIX_API void SuspendPoolThread(ThreadSlot* slot);
/// The thread's suspend count before the call (1 when it was parked).
TAVRIX_API uint32_t ResumePoolThread(ThreadSlot* slot);

TAVRIX_END_DECLS

#endif /* TAVRIX_VECTOR_H */
