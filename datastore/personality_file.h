// Personality files: the XML documents that define personalities, read into
// element records, added to the registry, with the index tables they mark
// made or found in the database.
#pragma once

#include <cstdint>

// 1 when the file was read and its personalities added, 0 or 99 otherwise.
uint8_t CreatePersonalityFromXMLFile(const char* path);
// The same for a document in memory (source names it in the log).
uint8_t CreatePersonalityFromXMLBuffer(const char* buffer, int32_t size, const char* source);
