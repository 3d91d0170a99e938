// Saving data objects: every change of an object, a collection or a unit
// written in one transaction per data source, in foreign-key order, with
// the personalities' index tables kept in the same transaction.
#pragma once

#include "../model/mempool.h"
#include "../runtime/vector.h"
#include "data_object.h"

// Saves every change in one transaction per data source: all of it or none
// of it, and units change state only after the commit.  Inserts and updates
// run parents first, deletes children first.
bool SaveDataObject(DataObject* object);
bool SaveRowCollection(RowCollection* collection, DataObject* object);
bool SaveRowUnit(RowUnit* unit, DataObject* object);
