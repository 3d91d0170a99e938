// Retrieval of personalities: a whole business entity fetched as one data
// object by personality name, by a row of the dominant table, or by
// criteria, and the deep retrieval through the index table.
#pragma once

#include "../model/query_model.h"
#include "../runtime/vector.h"
#include "data_object.h"

// Retrieval.  The objects carry no select query.
DataObject* GetDOFromPersonality(const char* personalityName);
DataObject* GetDOFromPersonalities(Vector* personalityNames);
DataObject* GetDOFromPersonalityByRowUnit(const char* personalityName, RowUnit* unit);
DataObject* GetDOFromPersonalitiesByRowUnit(Vector* personalityNames, RowUnit* unit);
// The condition is borrowed (it may live in any pool).
DataObject* GetDOFromPersonalityByCriteria(const char* personalityName,
                                           QueryCriteriaNode* condition);
DataObject* GetDOFromPersonalitiesByCriteria(Vector* personalityNames,
                                             QueryCriteriaNode* condition);
DataObject* DeepRetrieveDO(const char* dominantTableName, RowUnit* unit);
DataObject* GetDataObjectByRowUnit(Vector* tableNames, RowUnit* unit);
DataObject* GetDataObjectByCriteria(Vector* tableNames, QueryCriteriaNode* condition);
