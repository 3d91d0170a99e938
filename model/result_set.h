// Query result sets: the rows a database query delivers, self-describing
// (column names and types) with values already in their column type's
// binary form, read through a cursor.  A result set owns everything in it
// and belongs to one thread at a time.
#pragma once

#include <tavrix/result_set.h>

#include <cstdint>

// A row whose values and their bytes are one allocation with it (each value
// marked inRow): count values in the binary form of their types, none for
// NULL.  None when out of memory.
ResultRow* CreatePackedResultRow(const char* const* values, const int32_t* lengths, int32_t count);

// Builds a result set from the rows a QueryRowSink receives: the columns are
// copied, each row is one packed allocation appended at the end.
class ResultSetCollector {
 public:
  ResultSetCollector() = default;
  ResultSetCollector(const ResultSetCollector&) = delete;
  ResultSetCollector& operator=(const ResultSetCollector&) = delete;
  ~ResultSetCollector();

  // The sink that fills this collector.
  QueryRowSink Sink();
  // The result set built so far, handed over; none when out of memory or
  // when the columns never came.
  ResultSet* Take();

 private:
  static bool OnColumns(ColumnInfo* const* columns, int32_t count, void* context);
  static bool OnRow(const char* const* values, const int32_t* lengths, void* context);

  ResultSet* set_ = nullptr;
};

// Hands a result set's columns and rows to a sink, as a provider without a
// row stream of its own delivers them; false when the sink stops.
bool FeedResultSet(ResultSet* set, const QueryRowSink* sink);
