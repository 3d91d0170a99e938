// Personalities: a business entity named with its dominant table (whose
// primary key identifies the entity) and the constituent tables whose rows
// refer to it, read from an XML file, so that a whole entity is fetched as
// one data object by name, by a row of the dominant table, or by criteria.
// This is the registry of personalities; index tables are in
// personality_index.h, retrieval in personality_fetch.h.
#pragma once

#include <tavrix/personality.h>

#include <cstdint>

#include "../model/table_defn.h"
#include "../runtime/vector.h"

// The registry, in load order.
extern Vector* gv_personalityDefnVect;

// The dominant tables whose index table exists (made or found at load);
// FreeAllPersonalities forgets them.
bool HasIndexTable(const char* table);
void RememberIndexTable(const char* table);
