// Personality files: the XML documents that define personalities, read into
// element records, added to the registry, with the index tables they mark
// made or found in the database.
#pragma once

#include <tavrix/personality.h>

#include <cstdint>
