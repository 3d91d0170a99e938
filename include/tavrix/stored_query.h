/**
@file
@brief Stored queries.

Stored queries: select queries kept in the database's own tables, read,
turned into statement texts and run.
*/
#ifndef TAVRIX_STORED_QUERY_H
#define TAVRIX_STORED_QUERY_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/// The select text of a stored query (the caller frees it), or none.
TAVRIX_API char* BuildStoredQuery(int32_t queryId);
/// Sets the library up from its data files, then builds and runs every
/// stored query of QueryDetails; false when the query list cannot be read.
TAVRIX_API bool RunAllStoredQueries(void);

TAVRIX_END_DECLS

#endif /* TAVRIX_STORED_QUERY_H */
