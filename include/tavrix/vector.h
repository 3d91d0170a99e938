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

struct VectorNode {
  void* data;
  VectorNode* next;
};

/// Orders a new node against an existing one: < 0 before, 0 equal, > 0 after.
typedef int8_t (*VectorOrderFn)(const VectorNode* added, const VectorNode* existing);

/// Zero-filled, a valid empty vector without ordering function.
struct Vector {
  VectorNode* head;
  int32_t count;
  VectorNode* tail;
  VectorOrderFn order;
  // Where the last positional lookup ended (position + 1; 0: none), so a
  // walk over all positions is linear; reset by every change.
  int32_t cursorPlusOne;
  VectorNode* cursor;
};

TAVRIX_API void InitVector(Vector* vector, VectorOrderFn* order);
TAVRIX_API Vector* CreateVector(void);
/// A new vector of copies of the texts of a vector of texts.
TAVRIX_API Vector* CloneVector(Vector* vector);
TAVRIX_API void FreeVector(Vector* vector);
TAVRIX_API uint8_t AddElement(Vector* vector, VectorNode* node);
TAVRIX_API uint8_t AddElementData(Vector* vector, void* data);
TAVRIX_API bool InsertElementAt(Vector* vector, VectorNode* node, int32_t position);
TAVRIX_API bool DeleteElement(Vector* vector, VectorNode* node);
TAVRIX_API uint8_t DeleteElementAt(Vector* vector, int32_t position);
TAVRIX_API VectorNode* ElementAt(Vector* vector, int32_t position);
TAVRIX_API VectorNode* GetNthElement(Vector* vector, int32_t n, VectorNode* start);
TAVRIX_API uint8_t MergeVector(Vector* target, Vector* source);
TAVRIX_API bool DeleteLCDVector(Vector* vector, void* data);

/// First in, first out.
TAVRIX_API uint8_t AddRcvdMsgToQueue(Vector* queue, void* message);
TAVRIX_API void* ReadMsgFromQueueForProcessing(Vector* queue);
typedef ThreadObject* ThreadHandle;
typedef void* (*ThreadRoutine)(void* argument);

struct ThreadSlot {
  uint8_t state;  ///< 0 free, 1 idle, 2 busy
  ThreadHandle thread;
};

enum {
  kThreadSlotFree = 0,
  kThreadSlotIdle = 1,
  kThreadSlotBusy = 2,
  kPoolIdleFound = 1,
  kPoolMayGrow = 4,
  kPoolFull = 5,
};

TAVRIX_API void InitThreadInfo(void);
/// Starts routine(argument) at once; the caller owns the handle.
TAVRIX_API ThreadHandle CreateNewThread(ThreadRoutine routine, void* argument);
/// Waits for the thread to end (tests and shut-down).
TAVRIX_API void JoinThread(ThreadHandle thread);
/// Gives the handle up; a running thread goes on.
TAVRIX_API void CloseThreadHandle(ThreadHandle thread);
TAVRIX_API uint8_t CheckThreadPool(ThreadSlot* slots, uint16_t count, uint16_t* index,
                                   uint16_t maximum);
TAVRIX_API void ResetThreadPool(ThreadSlot* slots, uint16_t count);
TAVRIX_API void ReleaseThreadPool(ThreadSlot* slots, uint16_t count);
/// A thread parks only itself: called on the caller's own slot it waits, idle,
/// until ResumePoolThread; on another thread's slot it only marks the states.
TAVRIX_API void SuspendPoolThread(ThreadSlot* slot);
/// The thread's suspend count before the call (1 when it was parked).
TAVRIX_API uint32_t ResumePoolThread(ThreadSlot* slot);

TAVRIX_END_DECLS

#endif /* TAVRIX_VECTOR_H */
