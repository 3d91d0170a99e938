// Moving table contents between the database and the in-memory store:
// loading tables (whole, by query, as a custom view, from the load list)
// and saving their changes, each table's statements in one transaction.
#pragma once

#include <tavrix/startup.h>
