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

#include <string_view>
#include <unordered_set>
#include <vector>

// Adds new keys to a table that is being filled, exactly where PutHashEntry
// would put them, in constant time: the keys already in it and the end of
// each bucket's chain are kept beside the table.  Nothing else may change
// the table while an appender is in use.
class HashKeyAppender {
 public:
  explicit HashKeyAppender(StringHashTable* table);

  // Whether the table has the key.
  bool Contains(const char* key) const { return key && keys_.count(key) > 0; }
  // Adds a key the table does not have yet (copied) with the value; false
  // when out of memory, the table unchanged.
  bool Add(const char* key, void* value);

 private:
  StringHashTable* table_;
  std::unordered_set<std::string_view> keys_;
  std::vector<HashEntry*> tails_;
};
