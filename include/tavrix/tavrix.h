/**
@file
@brief The whole public interface of libtavrix.

An in-memory relational store whose tables come from XML data dictionaries,
persisted through ODBC.  One include gives every public operation:

    #include <tavrix/tavrix.h>

It compiles as C11 and as C++17.  Texts and records the library hands over
are malloc'ed; the caller frees them with free or the named free
operation.  Operations return their results (kResultSuccess,
kResultFailure, kResultOutOfMemory, a flag, a record or none) and never
throw.
*/
#ifndef TAVRIX_TAVRIX_H
#define TAVRIX_TAVRIX_H

#include "tavrix/base.h"
#include "tavrix/data_object.h"
#include "tavrix/database.h"
#include "tavrix/datetime.h"
#include "tavrix/dictionary.h"
#include "tavrix/log.h"
#include "tavrix/mempool.h"
#include "tavrix/notification.h"
#include "tavrix/odbc.h"
#include "tavrix/personality.h"
#include "tavrix/query.h"
#include "tavrix/result_set.h"
#include "tavrix/row.h"
#include "tavrix/sql.h"
#include "tavrix/startup.h"
#include "tavrix/stored_query.h"
#include "tavrix/tables.h"
#include "tavrix/text.h"
#include "tavrix/values.h"
#include "tavrix/vector.h"
#include "tavrix/xml_import.h"

#endif /* TAVRIX_TAVRIX_H */
