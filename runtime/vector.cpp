/*
 * Implements the vector as a singly linked list with head, tail and count. A cached cursor (a node
 * and its position plus one) lets consecutive positional lookups continue from the last one
 * instead of from the head, and every change resets it through Changed. Each operation holds the
 * vector's lock-table entry through VectorLock. The composite operations (CloneVector,
 * MergeVector, DeleteLCDVector) lock once per step, so other threads may change the vector between
 * steps. The thread part wraps std::thread in a handle that shares its state with the running
 * thread, and parks pool threads on a condition variable.
 */
#include "runtime/vector.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/textutil.h"

namespace {

// Holds the vector's entry in the lock table for one operation.
class VectorLock {
 public:
  // The lock is not re-entrant: code holding it must not call another locking operation on the
  // same vector.
  explicit VectorLock(const Vector* v) : v_(v) { LockObject(v_); }
  ~VectorLock() { UnlockObject(v_); }
  VectorLock(const VectorLock&) = delete;
  VectorLock& operator=(const VectorLock&) = delete;

 private:
  const Vector* v_;
};

// A cursorPlusOne of 0 means there is no cursor.
void Changed(Vector* v) {
  v->cursorPlusOne = 0;
  v->cursor = nullptr;
}

VectorNode* NewNode(void* data) {
  auto* node = static_cast<VectorNode*>(calloc(1, sizeof(VectorNode)));
  if (node) node->data = data;
  return node;
}

// The node at a valid position, from the cursor when it lies before it.
VectorNode* Walk(Vector* v, int32_t position) {
  // Callers hold the lock and pass a position below count. The cursor is used only when it is at
  // or before the target. With the cursor at 5 (cursorPlusOne 6), position 7 takes two steps from
  // it, while position 3 starts again at the head. The node reached becomes the new cursor.
  VectorNode* node = v->head;
  int32_t at = 0;
  if (v->cursorPlusOne > 0 && v->cursorPlusOne - 1 <= position && v->cursor) {
    node = v->cursor;
    at = v->cursorPlusOne - 1;
  }
  for (; node && at < position; ++at) node = node->next;
  if (node) {
    v->cursor = node;
    v->cursorPlusOne = position + 1;
  }
  return node;
}

// Unlinks the node after previous (the head when previous is none).
void Unlink(Vector* v, VectorNode* previous, VectorNode* node) {
  if (previous) {
    previous->next = node->next;
  } else {
    v->head = node->next;
  }
  // Removing the last node makes its predecessor the tail, or no tail when the list becomes empty.
  if (v->tail == node) v->tail = previous;
  // Only the node is freed; the data stays with the caller.
  free(node);
  --v->count;
  Changed(v);
}

}  // namespace

void InitVector(Vector* vector, VectorOrderFn* order) {
  LogTrace("\n\t@@@@@ Inside InitVector() @@@@@ \n");
  if (!vector) return;
  vector->head = nullptr;
  vector->count = 0;
  vector->tail = nullptr;
  // The order function is copied out of the pointer; with none, nodes are simply appended.
  vector->order = order ? *order : nullptr;
  Changed(vector);
}

Vector* CreateVector() {
  auto* v = static_cast<Vector*>(calloc(1, sizeof(Vector)));
  if (!v) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  InitVector(v, nullptr);
  return v;
}

uint8_t AddElement(Vector* vector, VectorNode* node) {
  LogTrace("\n\t@@@@@ Inside AddElement() @@@@@ \n");
  // A result of 0 means the node was not added and the caller still owns it.
  if (!vector || !node) return 0;
  VectorLock lock(vector);
  node->next = nullptr;
  if (!vector->head) {
    vector->head = vector->tail = node;
  } else if (!vector->order) {
    vector->tail->next = node;
    vector->tail = node;
  } else {
    // An ordered vector: in front of the first node that sorts after it; a
    // node equal to one present is refused.
    VectorNode* previous = nullptr;
    VectorNode* at = vector->head;
    for (; at; previous = at, at = at->next) {
      // A negative result puts node before at. Inserting 4 into 1, 3, 5 compares positive,
      // positive, then negative at 5, so 4 goes between 3 and 5.
      int8_t c = vector->order(node, at);
      if (c == 0) return 0;
      if (c < 0) break;
    }
    node->next = at;
    if (previous) {
      previous->next = node;
    } else {
      vector->head = node;
    }
    if (!at) vector->tail = node;
  }
  ++vector->count;
  Changed(vector);
  return 1;
}

uint8_t AddElementData(Vector* vector, void* data) {
  VectorNode* node = NewNode(data);
  if (!node) return 0;
  if (AddElement(vector, node) != 0) return 1;
  // A refused node is freed here, but its data stays the caller's.
  free(node);
  return 0;
}

bool InsertElementAt(Vector* vector, VectorNode* node, int32_t position) {
  LogTrace("\n\t@@@@@ Inside InsertElementAt() @@@@@ \n");
  if (!vector || !node) return false;
  VectorLock lock(vector);
  // A position equal to count appends.
  if (position < 0 || position > vector->count) return false;
  if (position == 0) {
    node->next = vector->head;
    vector->head = node;
    if (!vector->tail) vector->tail = node;
  } else if (position == vector->count) {
    node->next = nullptr;
    vector->tail->next = node;
    vector->tail = node;
  } else {
    // For count 3 and position 2, the new node goes after node 1.
    VectorNode* before = Walk(vector, position - 1);
    node->next = before->next;
    before->next = node;
  }
  ++vector->count;
  Changed(vector);
  return true;
}

// Matches by node address and frees the node, not its data.
bool DeleteElement(Vector* vector, VectorNode* node) {
  LogTrace("\n\t@@@@@ Inside DeleteElement() @@@@@ \n");
  if (!vector) return false;
  VectorLock lock(vector);
  if (!vector->head) return false;
  VectorNode* previous = nullptr;
  for (VectorNode* at = vector->head; at; previous = at, at = at->next) {
    if (at == node) {
      Unlink(vector, previous, at);
      break;
    }
  }
  return true;  // also when the node was not in it
}

uint8_t DeleteElementAt(Vector* vector, int32_t position) {
  LogTrace("\n\t@@@@@ Inside DeleteElementAt() @@@@@ \n");
  if (!vector) return 0;
  VectorLock lock(vector);
  if (!vector->head || position < 0 || position >= vector->count) return 0;
  VectorNode* previous = position == 0 ? nullptr : Walk(vector, position - 1);
  VectorNode* node = previous ? previous->next : vector->head;
  if (!node) return 0;
  Unlink(vector, previous, node);
  return 1;
}

VectorNode* ElementAt(Vector* vector, int32_t position) {
  LogTrace("\n\t@@@@@ Inside ElementAt() @@@@@ \n");
  if (!vector) return nullptr;
  VectorLock lock(vector);
  if (!vector->head || position < 0 || position >= vector->count) return nullptr;
  // Goes through Walk, so a loop over ElementAt(i) advances one step per call.
  return Walk(vector, position);
}

VectorNode* GetNthElement(Vector* vector, int32_t n, VectorNode* start) {
  LogTrace("\n\t@@@@@ Inside GetNthElement() @@@@@ \n");
  // Steps n links from start, not from the head; only n is checked against the vector's count.
  if (!vector || !vector->head || n < 0 || n >= vector->count) return nullptr;
  VectorNode* node = start;
  for (int32_t i = 0; node && i < n; ++i) node = node->next;
  return node;
}

// Frees only the nodes; the Vector itself stays valid and empty for reuse.
void FreeVector(Vector* vector) {
  LogTrace("\n\t@@@@@ Inside FreeVector() @@@@@ \n");
  if (!vector) return;
  VectorLock lock(vector);
  for (VectorNode* node = vector->head; node;) {
    VectorNode* next = node->next;
    free(node);
    node = next;
  }
  vector->head = nullptr;
  vector->tail = nullptr;
  vector->count = 0;
  Changed(vector);
}

Vector* CloneVector(Vector* vector) {
  LogTrace("@@@@ Inside CloneVector @@@@\n");
  if (!vector) {
    LogError("Cannot clone vector.  Vector is NULL.\n");
    return nullptr;
  }
  Vector* clone = CreateVector();
  if (!clone) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  // Frees the copied texts first, because FreeVector frees only nodes, and then frees the clone
  // itself.
  auto discard = [clone] {
    for (VectorNode* n = clone->head; n; n = n->next) free(n->data);
    FreeVector(clone);
    free(clone);
  };
  const int32_t count = vector->count;
  for (int32_t i = 0; i < count; ++i) {
    VectorNode* node = ElementAt(vector, i);
    if (!node) break;
    // Every datum is taken as a NUL-terminated text and copied, so the clone owns new texts.
    const char* text = static_cast<const char*>(node->data);
    char* copy = nullptr;
    if (!text ||
        AllocateAndCopyBytes(&copy, text, static_cast<int32_t>(strlen(text))) != kResultSuccess ||
        AddElementData(clone, copy) != kResultSuccess) {
      free(copy);
      discard();
      return nullptr;
    }
  }
  return clone;
}

uint8_t MergeVector(Vector* target, Vector* source) {
  LogTrace("\n\t@@@@@ Inside MergeVector() @@@@@ \n");
  if (!target || !source) return 0;
  const int32_t count = source->count;
  for (int32_t i = 0; i < count; ++i) {
    VectorNode* from = ElementAt(source, i);
    if (!from) break;
    // The merged nodes share the source's data pointers; only the nodes are new.
    VectorNode* node = NewNode(from->data);
    if (!node) return kResultOutOfMemory;
    AddElement(target, node);
  }
  // The source's nodes are freed, so the data is then reached only through target.
  FreeVector(source);
  return kResultSuccess;
}

bool DeleteLCDVector(Vector* vector, void* data) {
  LogTrace("\n\t@@@@@ Inside DeleteLCDVector() @@@@@ \n");
  if (!vector) return false;
  const int32_t count = vector->count;
  for (int32_t i = 0; i < count; ++i) {
    VectorNode* node = ElementAt(vector, i);
    if (!node) break;
    // Compares data pointers, not contents; only the first match is removed.
    if (node->data == data) return DeleteElementAt(vector, i) == kResultSuccess;
  }
  return false;
}

uint8_t AddRcvdMsgToQueue(Vector* queue, void* message) {
  LogTrace("\n\t@@@@@ Inside AddRcvdMsgToQueue() @@@@@\n");
  VectorNode* node = NewNode(message);
  if (!node) {
    LogError("Buffer allocation is failed !!!\n");
    return 0;
  }
  if (AddElement(queue, node) != 0) return 1;
  free(node);
  return 0;
}

void* ReadMsgFromQueueForProcessing(Vector* queue) {
  if (!queue) return nullptr;
  // Pops the head under one lock. With messages appended by AddRcvdMsgToQueue on an unordered
  // queue, this gives first in, first out, and the caller takes over the returned data.
  VectorLock lock(queue);
  LogTrace("\n\t@@@@@ Inside ReadMsgFromQueueForProcessing() @@@@@\n");
  if (queue->count == 0 || !queue->head) return nullptr;
  VectorNode* node = queue->head;
  void* data = node->data;
  Unlink(queue, nullptr, node);
  return data;
}

// ---- threads ----

// Shared by a handle and its running thread, so either may go first.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable resumed;
  // Counts pending suspensions: SuspendPoolThread raises it and waits for zero, and
  // ResumePoolThread lowers it.
  uint32_t suspendCount = 0;
  std::thread thread;
};

struct ThreadObject {
  // Shared with the running thread's lambda, so deleting the handle leaves the state alive until
  // the thread ends.
  std::shared_ptr<ThreadState> state;
};

namespace {
// Set only inside threads started by CreateNewThread, which lets SuspendPoolThread recognise the
// slot's own thread.
thread_local std::shared_ptr<ThreadState> gv_currentThread;
}  // namespace

void InitThreadInfo() { LogTrace("\n\t@@@@@ Inside InitThreadInfo() @@@@@\n"); }

ThreadHandle CreateNewThread(ThreadRoutine routine, void* argument) {
  LogTrace("\n\t@@@@@ Inside CreateNewThread() @@@@@\n");
  auto* handle = new (std::nothrow) ThreadObject;
  if (!handle || !routine) {
    delete handle;
    LogDebug("Unable to create Thread\n");
    return nullptr;
  }
  handle->state = std::make_shared<ThreadState>();
  std::shared_ptr<ThreadState> state = handle->state;
  try {
    // Held while the std::thread is stored, so JoinThread and CloseThreadHandle, which take the
    // same mutex, never see it half assigned.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->thread = std::thread([state, routine, argument] {
      gv_currentThread = state;
      routine(argument);
      gv_currentThread.reset();
    });
  } catch (...) {
    delete handle;
    LogDebug("Unable to create Thread\n");
    return nullptr;
  }
  return handle;
}

void JoinThread(ThreadHandle thread) {
  if (!thread) return;
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(thread->state->mutex);
    // The thread is moved out under the mutex and joined outside it, so the wait does not hold the
    // mutex the thread needs to suspend or resume. A second join finds nothing joinable.
    worker = std::move(thread->state->thread);
  }
  if (worker.joinable()) worker.join();
}

void CloseThreadHandle(ThreadHandle thread) {
  if (!thread) return;
  {
    std::lock_guard<std::mutex> lock(thread->state->mutex);
    // Detached, not joined: the thread runs on and keeps the state alive through its own copy.
    if (thread->state->thread.joinable()) thread->state->thread.detach();
  }
  delete thread;
}

uint8_t CheckThreadPool(ThreadSlot* slots, uint16_t count, uint16_t* index, uint16_t maximum) {
  LogTrace("\n\t@@@@@ Inside CheckThreadPool() @@@@@\n");
  for (uint16_t i = 0; slots && i < count; ++i) {
    // Read atomically because pool threads change their slot state while parking and waking.
    if (std::atomic_ref<uint8_t>(slots[i].state).load() == kThreadSlotIdle) {
      if (index) *index = i;
      return kPoolIdleFound;
    }
  }
  // With no idle slot, growing is allowed while count is below maximum.
  return count < maximum ? kPoolMayGrow : kPoolFull;
}

void ResetThreadPool(ThreadSlot* slots, uint16_t count) {
  // Handles are not closed here.
  for (uint16_t i = 0; slots && i < count; ++i) slots[i].state = kThreadSlotFree;
}

void ReleaseThreadPool(ThreadSlot* slots, uint16_t count) {
  for (uint16_t i = 0; slots && i < count; ++i) {
    if (slots[i].state == kThreadSlotFree) continue;
    slots[i].state = kThreadSlotFree;
    CloseThreadHandle(slots[i].thread);
    slots[i].thread = nullptr;
  }
}

void SuspendPoolThread(ThreadSlot* slot) {
  if (!slot) return;
  // Other threads look at the state while this one is parked.
  std::atomic_ref<uint8_t> state(slot->state);
  state.store(kThreadSlotIdle);
  ThreadHandle thread = slot->thread;
  // Only the slot's own thread parks; from any other thread the state just goes idle and back to
  // busy.
  if (thread && gv_currentThread && thread->state == gv_currentThread) {
    ThreadState& s = *thread->state;
    std::unique_lock<std::mutex> lock(s.mutex);
    ++s.suspendCount;
    // The predicate covers spurious wake-ups. A resume that finds the count at zero changes
    // nothing, so it does not release a later suspend.
    s.resumed.wait(lock, [&s] { return s.suspendCount == 0; });
  }
  state.store(kThreadSlotBusy);
}

uint32_t ResumePoolThread(ThreadSlot* slot) {
  if (!slot || !slot->thread) return 0;
  ThreadState& s = *slot->thread->state;
  std::lock_guard<std::mutex> lock(s.mutex);
  const uint32_t previous = s.suspendCount;
  if (s.suspendCount > 0) --s.suspendCount;
  s.resumed.notify_all();
  // A return of 0 means no suspension was pending.
  return previous;
}
