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

/** A change told to the listeners: a copy of the changed row and when it changed. */
struct IMDSNotification {
  char* tableName;         ///< the table of the row
  RowObject* row;          ///< a copy: values, lengths and state, no next row
  KesDateTime* changedAt;  ///< UTC
  int32_t columnCount;     ///< of the row copy
};

/// Called with the notification (valid only during the call) and the
/// listener's name.
typedef void (*NotificationCallback)(IMDSNotification* notification, const char* listenerName);

/** Takes: name, event type byte, callback, enabled byte, table-name array. Returns: bool. */
TAVRIX_API bool AddNotificationListener(char* name, uint8_t eventType,
                                        NotificationCallback callback, uint8_t enabled,
                                        char** tables);
/** Takes: name. Returns: bool. */
TAVRIX_API bool DisableNotificationListener(const char* name);
/** Takes: name. Returns: bool. */
TAVRIX_API bool RemoveNotificationListener(const char* name);
/** removes every listener. */
TAVRIX_API void DeInitNotification(void);
/** RowObject pointer, table name. */
TAVRIX_API void SendNotification(RowObject* row, const char* tableName);
/** Takes: RowObject pointer, table name. Returns: IMDSNotification pointer or none. */
TAVRIX_API IMDSNotification* CreateIMDSNotification(RowObject* row, const char* tableName);
/** Frees a notification made by CreateIMDSNotification: its row copy, time and table name. */
TAVRIX_API void FreeIMDSNotification(IMDSNotification* notification);
/** Takes: sorted table-name array, name. Returns: bool. */
TAVRIX_API bool IsListContains(char** tables, const char* name);

/** Takes: no arguments. Returns: bool; prepares the state of every sequence named by a column
 * (library start-up). */
TAVRIX_API bool SequenceGenerator(void);
/** Takes: table name, sequence name. Returns: bool; reserves the next batch of a sequence. */
TAVRIX_API bool UpdateSeqGen(const char* tableName, const char* sequenceName);
/** Takes: table name, ColumnDefnEntry pointer. Returns: the next identifier of the column's
 * sequence, or -1. */
TAVRIX_API int32_t GenerateID(const char* tableName, ColumnDefnEntry* column);
/** Takes: no arguments. Returns: the next identifier of the sequence "INSTANCE_ID". */
TAVRIX_API int32_t GenerateInstanceID(void);

/** An entry of a string hash table. */
struct HashEntry {
  char* key;        ///< absent in an empty bucket's record
  void* value;      ///< the value stored under the key (not owned)
  HashEntry* next;  ///< the next entry of the same bucket
};

/** A hash table of texts (keys compared without regard to case). */
struct StringHashTable {
  int32_t bucketCount;  ///< the number of buckets
  HashEntry** buckets;  ///< each holds one record from the start
};

/** Takes: bucket count (0. Returns: 10) → bool; false when allocation fails, with everything
 * already made freed. */
TAVRIX_API bool InitHashTable(StringHashTable* table, int32_t bucketCount);
/** Takes: key, value pointer. Returns: bool. An existing key gets the new value pointer (the old
 * one is not freed); a new key is copied. */
TAVRIX_API bool PutHashEntry(StringHashTable* table, const char* key, void* value);
/** Takes: key. Returns: bool. */
TAVRIX_API bool ContainsHashKey(StringHashTable* table, const char* key);
/** Takes: key. Returns: value pointer or none. */
TAVRIX_API void* GetHashValue(StringHashTable* table, const char* key);
/** Takes: key. Returns: the entry itself or none (its address serves as a lock key). */
TAVRIX_API HashEntry* GetHashEntry(StringHashTable* table, const char* key);
/** Takes: key. Returns: bool. */
TAVRIX_API bool RemoveHashEntry(StringHashTable* table, const char* key);
/** The number of entries in the table. */
TAVRIX_API int32_t CountHashEntries(StringHashTable* table);
/// A new array of the keys (borrowed) in bucket and chain order, ended by
/// none; free the array with free.
TAVRIX_API char** GetHashKeys(StringHashTable* table);
/** frees every entry and key (not the values). */
TAVRIX_API void FreeHashTable(StringHashTable* table);
/** Takes: source, target. Returns: bool: every key of the source missing in the target is put
 * into the target with the source's value pointer; false when either is missing. */
TAVRIX_API bool MergeHashTable(StringHashTable* source, StringHashTable* target);

TAVRIX_END_DECLS

#endif /* TAVRIX_NOTIFICATION_H */
