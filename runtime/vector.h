// The library's one container: a singly linked list of untyped data
// pointers used as a growable sequence with positional access.  Every
// operation that reads or changes a vector holds the vector's address in
// the lock table, so vectors can be shared between threads.  A vector owns
// its nodes, never the data.  Also the message queue on top of it and the
// worker-thread utilities.
#pragma once

#include <tavrix/vector.h>

#include <cstdint>

// Worker threads.
struct ThreadObject;
