// Default data: the XML data files named in defaultdata.txt, imported into
// the store and saved to the database table by table.
#pragma once

#include <tavrix/startup.h>
