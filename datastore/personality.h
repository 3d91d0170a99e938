// Personalities: a business entity named with its dominant table (whose
// primary key identifies the entity) and the constituent tables whose rows
// refer to it, read from an XML file, so that a whole entity is fetched as
// one data object by name, by a row of the dominant table, or by criteria.
// This is the registry of personalities; index tables are in
// personality_index.h, retrieval in personality_fetch.h.
#pragma once

#include <cstdint>

#include "../model/table_defn.h"
#include "../runtime/vector.h"

struct ConstituentTable {
  char* dominantTableName;  // shared with the personality
  char* tableName;
  int32_t tableIndex;
  uint8_t mandatory;
  char* fkConstraintId;
};

struct PersonalityDefn {
  char* name;
  char* dominantTableName;
  char* description;
  Vector* constituentTables;  // of ConstituentTable, in document order
};

// One element of a personality file: its name and its attributes in
// document order (owned texts).
struct XmlAttributePair {
  char* name;
  char* value;
};
struct XmlElementInfo {
  char* name;
  Vector* attributes;  // of XmlAttributePair
};

// The registry, in load order.
extern Vector* gv_personalityDefnVect;

uint8_t InitPersonality();
// The personalities of a file's element records (in document order) added
// to the registry: 1, 0 or 99.
uint8_t CreateAndAddPersonalityDefn(Vector* elements);
void FreeXmlElement(XmlElementInfo* element);
// Frees a vector of element records and the records.
void FreeXmlElements(Vector* elements);
// Frees every personality and forgets the index tables.
void FreeAllPersonalities();
PersonalityDefn* GetPersonalityDefn(const char* name);
uint8_t PrintPersonalityDefn(const char* name);
// New arrays of copied texts ended by none: free each text and the array.
char** GetConstituentTables(const char* personalityName);
char** GetDominantTables();
char** GetPersonalityNames();
bool IsDominantTable(const char* tableName);

// The dominant tables whose index table exists (made or found at load);
// FreeAllPersonalities forgets them.
bool HasIndexTable(const char* table);
void RememberIndexTable(const char* table);
