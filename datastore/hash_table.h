// A map from texts to untyped pointers with a fixed number of buckets and
// chaining: the sequence state, the symbols of an XML import and the key
// index of a data object use it.  Keys are copied and compared exactly; the
// values are the caller's and never freed by the table.  No lock.
#pragma once

#include <tavrix/notification.h>

#include <cstdint>

// The bucket of a key: index = (index * 26 + c) mod count over its bytes as
// signed values; for keys with bytes above 127 the remainder is made
// non-negative.
int32_t GetHashBucket(const char* key, int32_t bucketCount);
