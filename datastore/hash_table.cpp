/*
 * Implements the fixed-bucket text table. Each bucket slot holds a preallocated head entry, and a
 * null key in that head marks the bucket as empty; further entries chain from the head.
 * InitHashTable must run before any other call. Lookups, puts and removals hash the key with
 * GetHashBucket, then walk one chain comparing keys exactly with strcmp. Keys are copied on put
 * and freed on removal or by FreeHashTable; values are never freed. HashKeyAppender keeps the
 * present keys and each chain's tail beside a table, so a bulk fill can skip the chain walk.
 */
#include "datastore/hash_table.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

int32_t GetHashBucket(const char* key, int32_t bucketCount) {
  return NoThrow<int32_t>("GetHashBucket", -1, [&]() -> int32_t {
    // Worked example: key "ab" with 10 buckets gives 97, then 97*26+98 = 2620, and 2620 % 10 = 0.
    // A single byte 0xC3 reads as -61, -61 % 10 = -1, and adding 10 gives 9.
    if (!key || bucketCount <= 0) return 0;
    // The remainder of the whole sum, taken every six bytes rather than after
    // each: a remainder below 2^31 times 26^6 plus six bytes stays far within
    // 64 bits, and the result is the same number (one division in six).
    int64_t index = 0;
    int steps = 0;
    for (const char* c = key; *c; ++c) {
      index = index * 26 + static_cast<signed char>(*c);
      if (++steps == 6) {
        index %= bucketCount;
        steps = 0;
      }
    }
    index %= bucketCount;
    // Negative only after a byte above 127: C's remainder keeps the sign.
    if (index < 0) index += bucketCount;
    return static_cast<int32_t>(index);
  });
}

bool InitHashTable(StringHashTable* table, int32_t bucketCount) {
  return NoThrow<bool>("InitHashTable", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside InitHashTable() @@@@@ \n");
    if (!table) return false;
    // A count of zero or below falls back to 10 buckets.
    if (bucketCount <= 0) bucketCount = 10;
    // The count stays 0 until every head is allocated, so after a failure the table looks empty to
    // every other function.
    table->bucketCount = 0;
    table->buckets =
        static_cast<HashEntry**>(calloc(static_cast<size_t>(bucketCount), sizeof(HashEntry*)));
    if (!table->buckets) return false;
    for (int32_t i = 0; i < bucketCount; ++i) {
      // Each bucket gets a zeroed head entry, so buckets[i] is never null; PutHashEntry,
      // RemoveHashEntry and HashKeyAppender dereference the head without checking.
      table->buckets[i] = static_cast<HashEntry*>(calloc(1, sizeof(HashEntry)));
      if (!table->buckets[i]) {
        for (int32_t j = 0; j < i; ++j) free(table->buckets[j]);
        free(table->buckets);
        table->buckets = nullptr;
        return false;
      }
    }
    table->bucketCount = bucketCount;
    return true;
  });
}

HashEntry* GetHashEntry(StringHashTable* table, const char* key) {
  return NoThrow<HashEntry*>("GetHashEntry", nullptr, [&]() -> HashEntry* {
    if (!table || !table->buckets || !key) return nullptr;
    for (HashEntry* e = table->buckets[GetHashBucket(key, table->bucketCount)]; e; e = e->next) {
      // An empty head has a null key and never matches.
      if (e->key && strcmp(e->key, key) == 0) return e;
    }
    return nullptr;
  });
}

bool PutHashEntry(StringHashTable* table, const char* key, void* value) {
  return NoThrow<bool>("PutHashEntry", false, [&]() -> bool {
    if (!table || !table->buckets || !key) return false;
    HashEntry* first = table->buckets[GetHashBucket(key, table->bucketCount)];
    // An empty bucket stores the key in its head entry instead of allocating a new one.
    if (!first->key) {
      if (AllocateAndCopyString(&first->key, key) != kResultSuccess) return false;
      first->value = value;
      return true;
    }
    HashEntry* last = first;
    for (HashEntry* e = first; e; e = e->next) {
      // An existing key only has its value replaced; the old value is not freed, because values
      // belong to the caller.
      if (strcmp(e->key, key) == 0) {
        e->value = value;
        return true;
      }
      last = e;
    }
    // New keys go at the end of the chain, so entries in a bucket keep their insertion order.
    auto* entry = static_cast<HashEntry*>(calloc(1, sizeof(HashEntry)));
    if (!entry || AllocateAndCopyString(&entry->key, key) != kResultSuccess) {
      free(entry);
      return false;
    }
    entry->value = value;
    last->next = entry;
    return true;
  });
}

bool ContainsHashKey(StringHashTable* table, const char* key) {
  return NoThrow<bool>("ContainsHashKey", false,
                       [&]() -> bool { return GetHashEntry(table, key) != nullptr; });
}

void* GetHashValue(StringHashTable* table, const char* key) {
  return NoThrow<void*>("GetHashValue", nullptr, [&]() -> void* {
    HashEntry* entry = GetHashEntry(table, key);
    return entry ? entry->value : nullptr;
  });
}

bool RemoveHashEntry(StringHashTable* table, const char* key) {
  return NoThrow<bool>("RemoveHashEntry", false, [&]() -> bool {
    if (!table || !table->buckets || !key) return false;
    HashEntry** slot = &table->buckets[GetHashBucket(key, table->bucketCount)];
    HashEntry* first = *slot;
    if (!first->key) return false;
    if (strcmp(first->key, key) == 0) {
      free(first->key);
      // A matching head with followers is freed and its successor becomes the head. A lone head is
      // kept with a cleared key and value, so the bucket still has the head entry that the other
      // functions rely on.
      if (first->next) {
        *slot = first->next;
        free(first);
      } else {
        first->key = nullptr;
        first->value = nullptr;
      }
      return true;
    }
    for (HashEntry* previous = first; previous->next; previous = previous->next) {
      HashEntry* e = previous->next;
      if (strcmp(e->key, key) == 0) {
        previous->next = e->next;
        free(e->key);
        free(e);
        return true;
      }
    }
    return false;
  });
}

int32_t CountHashEntries(StringHashTable* table) {
  return NoThrow<int32_t>("CountHashEntries", -1, [&]() -> int32_t {
    if (!table || !table->buckets) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < table->bucketCount; ++i) {
      for (HashEntry* e = table->buckets[i]; e; e = e->next) {
        // Empty heads are not counted.
        if (e->key) ++count;
      }
    }
    return count;
  });
}

char** GetHashKeys(StringHashTable* table) {
  return NoThrow<char**>("GetHashKeys", nullptr, [&]() -> char** {
    const int32_t count = CountHashEntries(table);
    // The array has one extra zeroed slot that ends the list; with a null table it holds only that
    // end marker. The entries point at the table's own key strings, so the caller frees only the
    // array, and the entries dangle once their keys are removed or the table is freed.
    auto** keys = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    if (!keys) return nullptr;
    int32_t at = 0;
    for (int32_t i = 0; table && i < table->bucketCount; ++i) {
      for (HashEntry* e = table->buckets[i]; e; e = e->next) {
        if (e->key) keys[at++] = e->key;
      }
    }
    return keys;
  });
}

void FreeHashTable(StringHashTable* table) {
  NoThrowVoid("FreeHashTable", [&]() {
    LogTrace("\n\t@@@@@ Inside FreeHashTable() @@@@@ \n");
    // The heads are freed along with the chains, and the reset below makes a second call do
    // nothing. Values are left alone.
    if (!table || !table->buckets) return;
    for (int32_t i = 0; i < table->bucketCount; ++i) {
      for (HashEntry* e = table->buckets[i]; e;) {
        HashEntry* next = e->next;
        free(e->key);
        free(e);
        e = next;
      }
    }
    free(table->buckets);
    table->buckets = nullptr;
    table->bucketCount = 0;
  });
}

bool MergeHashTable(StringHashTable* source, StringHashTable* target) {
  return NoThrow<bool>("MergeHashTable", false, [&]() -> bool {
    if (!source || !target || !source->buckets || !target->buckets) return false;
    for (int32_t i = 0; i < source->bucketCount; ++i) {
      for (HashEntry* e = source->buckets[i]; e; e = e->next) {
        // A key the target already has keeps the target's value. The merge stops at the first
        // failed put, and keys copied before that stay in the target.
        if (e->key && !ContainsHashKey(target, e->key) && !PutHashEntry(target, e->key, e->value)) {
          return false;
        }
      }
    }
    return true;
  });
}

HashKeyAppender::HashKeyAppender(StringHashTable* table) : table_(table) {
  if (!table || !table->buckets) return;
  tails_.resize(static_cast<size_t>(table->bucketCount));
  for (int32_t b = 0; b < table->bucketCount; ++b) {
    HashEntry* e = table->buckets[b];
    // A bucket holding only its head has that head as its tail.
    tails_[static_cast<size_t>(b)] = e;
    for (; e; e = e->next) {
      // The views point into the table's key strings, so they stay valid only while no entry is
      // removed or freed.
      if (e->key) keys_.insert(e->key);
      tails_[static_cast<size_t>(b)] = e;
    }
  }
}

bool HashKeyAppender::Add(const char* key, void* value) {
  if (!table_ || !table_->buckets || !key) return false;
  const auto bucket = static_cast<size_t>(GetHashBucket(key, table_->bucketCount));
  HashEntry* first = table_->buckets[bucket];
  HashEntry* entry = first;
  // Add does not look for an existing key; the caller checks Contains first, or the key would be
  // added to the chain a second time.
  if (first->key) {
    entry = static_cast<HashEntry*>(calloc(1, sizeof(HashEntry)));
    if (!entry) return false;
  }
  if (AllocateAndCopyString(&entry->key, key) != kResultSuccess) {
    if (entry != first) free(entry);
    return false;
  }
  try {
    keys_.insert(entry->key);
  } catch (const std::exception&) {
    free(entry->key);
    entry->key = nullptr;
    if (entry != first) free(entry);
    return false;
  }
  entry->value = value;
  // A reused head is already the bucket's tail, so only a newly allocated entry is linked.
  if (entry != first) {
    tails_[bucket]->next = entry;
    tails_[bucket] = entry;
  }
  return true;
}
