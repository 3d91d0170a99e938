// The sequence generator: unique integer identifiers for generated columns,
// reserved from the database in batches of 300 through the table
// SeqGenState (SEQNAME, CURRENTBATCHEND), so that they stay unique across
// runs and across processes sharing the database.  A reservation is one
// transaction that moves the batch end and reads it back, so two holders
// never get the same batch.
#pragma once

#include <tavrix/notification.h>

#include <cstdint>

#include "../model/table_defn.h"
#include "hash_table.h"

inline constexpr int32_t kSequenceBatch = 300;

// The state of one sequence: the next identifier to hand out and the last
// one of the reserved batch.
struct SequenceState {
  int32_t next;
  int32_t end;
};

// The process-wide state, keyed by sequence name ("INSTANCE_ID" for the
// instance sequence).
bool InitSequenceState();
void FreeSequenceState();
StringHashTable* GetSequenceState();

// Creates the sequence table SeqGenState (as the dictionary defines it, when
// it does) on the table's data source, for a database that has none; false
// when that fails (another process may have created it first).
bool CreateSequenceTable(const char* tableName);

// Waits before attempt (from 1) of an operation that met a concurrent
// writer: 10 ms, doubled each time up to one second, plus a little spread.
void WaitBeforeRetry(int attempt);
