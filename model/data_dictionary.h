// The data dictionary: XML files, listed in "datadictionary.txt", that
// define every table of the library.  Each table element becomes a
// TableDefn in the registry; a bad table is left out with log lines and
// the rest of the file still loads.
#pragma once

#include <tavrix/dictionary.h>

#include <cstdint>
// A dictionary held in memory (name is used in log lines); false only for
// no bytes or a negative length.
bool LoadDataDictFromXMLMemory(const char* bytes, int32_t length, const char* name);
