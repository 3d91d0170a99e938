/**
@file
@brief What every public header of libtavrix shares.

The export and linkage markers, the result codes, and the names of every
record of the library, so that each header can name the records of the
others.  Records listed here without a definition in any public header are
opaque: the library hands out pointers to them and only its own operations
look inside.
*/
#ifndef TAVRIX_BASE_H
#define TAVRIX_BASE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/** @def TAVRIX_BEGIN_DECLS
    Opens the C linkage of the declarations that follow (in C++). */
/** @def TAVRIX_END_DECLS
    Closes what TAVRIX_BEGIN_DECLS opened. */
#ifdef __cplusplus
#define TAVRIX_BEGIN_DECLS extern "C" {
#define TAVRIX_END_DECLS }
#else
#define TAVRIX_BEGIN_DECLS
#define TAVRIX_END_DECLS
#endif

/** @def TAVRIX_API
    Marks an operation of the public interface: the only symbols the shared
    library exports (everything else is built with hidden visibility). */
#if defined(_WIN32)
#define TAVRIX_API
#else
#define TAVRIX_API __attribute__((visibility("default")))
#endif

/** @def TAVRIX_PRINTF
    Lets the compiler check a printf-style format (argument f) against the
    arguments from a. */
#if defined(__MINGW32__)
#define TAVRIX_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define TAVRIX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

TAVRIX_BEGIN_DECLS

/** The one-byte results of the library's operations. */
enum {
  kResultFailure = 0,      /**< the operation failed; nothing was changed */
  kResultSuccess = 1,      /**< the operation succeeded */
  kResultOutOfMemory = 99, /**< memory ran out; nothing was changed */
};

/* Records defined in the public headers. */
typedef struct AllowedValues AllowedValues;
typedef struct BatchStatement BatchStatement;
typedef struct ColumnDefnEntry ColumnDefnEntry;
typedef struct ColumnInfo ColumnInfo;
typedef struct ColumnValue ColumnValue;
typedef struct ConnParamsEntry ConnParamsEntry;
typedef struct ConnectionHandle ConnectionHandle;
typedef struct ConnectionPoolEntry ConnectionPoolEntry;
typedef struct ConstituentTable ConstituentTable;
typedef struct ConstraintDefn ConstraintDefn;
typedef struct Counter64 Counter64;
typedef struct CriteriaNode CriteriaNode;
typedef struct CustomViewDefn CustomViewDefn;
typedef struct DBProvider DBProvider;
typedef struct DataObject DataObject;
typedef struct DataSourceMapEntry DataSourceMapEntry;
typedef struct ForeignKeyEntry ForeignKeyEntry;
typedef struct HashEntry HashEntry;
typedef struct IMDSNotification IMDSNotification;
typedef struct KesDate KesDate;
typedef struct KesDateTime KesDateTime;
typedef struct KesTime KesTime;
typedef struct PersonalityDefn PersonalityDefn;
typedef struct QueryColumn QueryColumn;
typedef struct QueryCriteriaNode QueryCriteriaNode;
typedef struct QueryGroupBy QueryGroupBy;
typedef struct QueryJoin QueryJoin;
typedef struct QuerySort QuerySort;
typedef struct QueryTableEntry QueryTableEntry;
typedef struct ResultData ResultData;
typedef struct ResultNode ResultNode;
typedef struct ResultRow ResultRow;
typedef struct ResultSet ResultSet;
typedef struct ResultValue ResultValue;
typedef struct RowCollection RowCollection;
typedef struct RowObject RowObject;
typedef struct RowUnit RowUnit;
typedef struct SelectQuery SelectQuery;
typedef struct SqlDialect SqlDialect;
typedef struct StringHashTable StringHashTable;
typedef struct TableData TableData;
typedef struct TableDefn TableDefn;
typedef struct ThreadSlot ThreadSlot;
typedef struct Vector Vector;
typedef struct VectorNode VectorNode;
typedef struct ViewColumnDefn ViewColumnDefn;
typedef struct XmlAttributePair XmlAttributePair;
typedef struct XmlElementInfo XmlElementInfo;

/* Opaque records. */
typedef struct MemAllocator MemAllocator; /**< a memory pools' block allocator */
typedef struct MemBlock MemBlock;         /**< a block of a memory pool */
typedef struct MemPool MemPool;           /**< a memory pool */
typedef struct ThreadObject ThreadObject; /**< a started worker thread */

TAVRIX_END_DECLS

#endif /* TAVRIX_BASE_H */
