/**
@file
@brief Personalities and index tables.

Personalities and index tables: a business entity named with its dominant
table and the constituent tables whose rows refer to it, read from an XML
file, fetched as one data object by name, by a row of the dominant table
or by criteria; index tables record which tables hold rows for each
dominant key.
*/
#ifndef TAVRIX_PERSONALITY_H
#define TAVRIX_PERSONALITY_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

struct ConstituentTable {
  char* dominantTableName;  ///< shared with the personality
  char* tableName;
  int32_t tableIndex;
  uint8_t mandatory;
  char* fkConstraintId;
};

struct PersonalityDefn {
  char* name;
  char* dominantTableName;
  char* description;
  Vector* constituentTables;  ///< of ConstituentTable, in document order
};

/// One element of a personality file: its name and its attributes in
/// document order (owned texts).
struct XmlAttributePair {
  char* name;
  char* value;
};
struct XmlElementInfo {
  char* name;
  Vector* attributes;  ///< of XmlAttributePair
};

TAVRIX_API uint8_t InitPersonality(void);
/// The personalities of a file's element records (in document order) added
/// to the registry: 1, 0 or 99.
TAVRIX_API uint8_t CreateAndAddPersonalityDefn(Vector* elements);
TAVRIX_API void FreeXmlElement(XmlElementInfo* element);
/// Frees a vector of element records and the records.
TAVRIX_API void FreeXmlElements(Vector* elements);
/// Frees every personality and forgets the index tables.
TAVRIX_API void FreeAllPersonalities(void);
TAVRIX_API PersonalityDefn* GetPersonalityDefn(const char* name);
TAVRIX_API uint8_t PrintPersonalityDefn(const char* name);
/// New arrays of copied texts ended by none: free each text and the array.
TAVRIX_API char** GetConstituentTables(const char* personalityName);
TAVRIX_API char** GetDominantTables(void);
TAVRIX_API char** GetPersonalityNames(void);
TAVRIX_API bool IsDominantTable(const char* tableName);

/// 1 when the file was read and its personalities added, 0 or 99 otherwise.
TAVRIX_API uint8_t CreatePersonalityFromXMLFile(const char* path);
/// The same for a document in memory (source names it in the log).
TAVRIX_API uint8_t CreatePersonalityFromXMLBuffer(const char* buffer, int32_t size,
                                                  const char* source);

/// Key columns and index tables.
/// A new vector of the key columns' definitions (borrowed), in key order.
TAVRIX_API Vector* GetPKColumnInfo(const char* tableName);
/// The index table's key columns ("ID INT, "); a new text to free, or none
/// when a key column has a type an index table cannot hold.
TAVRIX_API char* ConstructPKColumnString(Vector* keyColumns);
/// The key condition of a unit of the table ("ID = 7 "); a new text to free.
TAVRIX_API char* ConstructPKValueString(const char* tableName, RowUnit* unit);
TAVRIX_API bool CreateIndexTable(Vector* elements);
TAVRIX_API bool AddEntryToIndexTable(const char* tableName, RowObject* row);
TAVRIX_API int32_t GetColIndex(const char* columnName, const char* tableName, TableDefn* defn);

/// Retrieval.  The objects carry no select query.
TAVRIX_API DataObject* GetDOFromPersonality(const char* personalityName);
TAVRIX_API DataObject* GetDOFromPersonalities(Vector* personalityNames);
TAVRIX_API DataObject* GetDOFromPersonalityByRowUnit(const char* personalityName, RowUnit* unit);
TAVRIX_API DataObject* GetDOFromPersonalitiesByRowUnit(Vector* personalityNames, RowUnit* unit);
/// The condition is borrowed (it may live in any pool).
TAVRIX_API DataObject* GetDOFromPersonalityByCriteria(const char* personalityName,
                                                      QueryCriteriaNode* condition);
TAVRIX_API DataObject* GetDOFromPersonalitiesByCriteria(Vector* personalityNames,
                                                        QueryCriteriaNode* condition);
TAVRIX_API DataObject* DeepRetrieveDO(const char* dominantTableName, RowUnit* unit);
TAVRIX_API DataObject* GetDataObjectByRowUnit(Vector* tableNames, RowUnit* unit);
TAVRIX_API DataObject* GetDataObjectByCriteria(Vector* tableNames, QueryCriteriaNode* condition);

TAVRIX_END_DECLS

#endif /* TAVRIX_PERSONALITY_H */
