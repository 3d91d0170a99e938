/**
@file
@brief Change notifications, the sequence generator and the string hash table.

Change notifications, the sequence generator and the string hash table:
listeners called with a copy of every row added, updated or deleted in
memory; identifiers drawn from the database in batches; and the hash table
of texts the library keys its indexes with.
*/
#ifndef TAVRIX_NOTIFICATION_H
#define TAVRIX_NOTIFICATION_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

struct IMDSNotification {
  char* tableName;
  RowObject* row;          ///< a copy: values, lengths and state, no next row
  KesDateTime* changedAt;  ///< UTC
  int32_t columnCount;     ///< of the row copy
};

/// Called with the notification (valid only during the call) and the
/// listener's name.
typedef void (*NotificationCallback)(IMDSNotification* notification, const char* listenerName);

TAVRIX_API bool AddNotificationListener(char* name, uint8_t eventType,
                                        NotificationCallback callback, uint8_t enabled,
                                        char** tables);
TAVRIX_API bool DisableNotificationListener(const char* name);
TAVRIX_API bool RemoveNotificationListener(const char* name);
TAVRIX_API void DeInitNotification(void);
TAVRIX_API void SendNotification(RowObject* row, const char* tableName);
TAVRIX_API IMDSNotification* CreateIMDSNotification(RowObject* row, const char* tableName);
TAVRIX_API void FreeIMDSNotification(IMDSNotification* notification);
TAVRIX_API bool IsListContains(char** tables, const char* name);

TAVRIX_API bool SequenceGenerator(void);
TAVRIX_API bool UpdateSeqGen(const char* tableName, const char* sequenceName);
TAVRIX_API int32_t GenerateID(const char* tableName, ColumnDefnEntry* column);
TAVRIX_API int32_t GenerateInstanceID(void);

struct HashEntry {
  char* key;  ///< absent in an empty bucket's record
  void* value;
  HashEntry* next;
};

struct StringHashTable {
  int32_t bucketCount;
  HashEntry** buckets;  ///< each holds one record from the start
};

TAVRIX_API bool InitHashTable(StringHashTable* table, int32_t bucketCount);
TAVRIX_API bool PutHashEntry(StringHashTable* table, const char* key, void* value);
TAVRIX_API bool ContainsHashKey(StringHashTable* table, const char* key);
TAVRIX_API void* GetHashValue(StringHashTable* table, const char* key);
TAVRIX_API HashEntry* GetHashEntry(StringHashTable* table, const char* key);
TAVRIX_API bool RemoveHashEntry(StringHashTable* table, const char* key);
TAVRIX_API int32_t CountHashEntries(StringHashTable* table);
/// A new array of the keys (borrowed) in bucket and chain order, ended by
/// none; free the array with free.
TAVRIX_API char** GetHashKeys(StringHashTable* table);
TAVRIX_API void FreeHashTable(StringHashTable* table);
TAVRIX_API bool MergeHashTable(StringHashTable* source, StringHashTable* target);

TAVRIX_END_DECLS

#endif /* TAVRIX_NOTIFICATION_H */
