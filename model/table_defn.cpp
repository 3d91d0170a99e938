// Table definitions: construction, the registry and the lookups.
#include "model/table_defn.h"

#include <cstdlib>
#include <cstring>

#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// The registry: definitions in load order.  A zeroed vector is a valid empty
// one, so lookups work before InitTableDefnList.
Vector gv_tableDefnList{};

// A copy of an optional text: false only when a present text cannot be
// copied.
bool CopyOptional(char** out, const char* text) {
  *out = nullptr;
  // A null text succeeds with *out left null, so a caller can free every such field
  // unconditionally after any later failure.
  return !text || AllocateAndCopyString(out, text) == kResultSuccess;
}

// Frees the first count entries and then the array itself; a null array is ignored.
void FreeTexts(char** texts, int32_t count) {
  if (!texts) return;
  for (int32_t i = 0; i < count; ++i) free(texts[i]);
  free(texts);
}

// The first column of the definition with exactly this name.
ColumnDefnEntry* FindColumn(const TableDefn* defn, const char* columnName) {
  // Column names match case-sensitively here, unlike table names in GetTableDefn. A definition
  // without a column list has no columns.
  if (!defn->columns) return nullptr;
  for (VectorNode* node = defn->columns->head; node; node = node->next) {
    auto* column = static_cast<ColumnDefnEntry*>(node->data);
    if (column && column->name && strcmp(column->name, columnName) == 0) return column;
  }
  return nullptr;
}

// The column for the lookups, with their shared messages.
ColumnDefnEntry* LookUpColumn(const char* tableName, const char* columnName) {
  // Null names and an unregistered table are logged and give none; a registered table that lacks
  // the column gives none without a message.
  if (!tableName || !columnName) {
    LogError("Cannot fetch default value;\n");
    return nullptr;
  }
  TableDefn* defn = GetTableDefn(tableName);
  if (!defn) {
    LogError("No definition found for table %s\n", tableName);
    return nullptr;
  }
  return FindColumn(defn, columnName);
}

// Each node's data goes to freeData before FreeVector releases the nodes, and then the vector
// itself is freed, so it must be a heap allocation.
void FreeVectorOf(Vector* vector, void (*freeData)(void*)) {
  if (!vector) return;
  for (VectorNode* node = vector->head; node; node = node->next) freeData(node->data);
  FreeVector(vector);
  free(vector);
}

}  // namespace

// Initialising is a reset: any definitions already registered are freed, so a call after loading
// discards them.
void InitTableDefnList() {
  LogTrace("\n\t@@@@@ Inside InitTableDefnList() @@@@@ \n");
  FreeAllTableDefns();
}

// Appends without checking names, and the registry then owns defn. Since GetTableDefn returns the
// first match, a later definition with the same name is never found by name.
uint8_t AddTableDefn(TableDefn* defn) {
  LogTrace("\n\t@@@@@ Inside AddTableDefn() @@@@@ \n");
  if (!defn) return kResultFailure;
  return AddElementData(&gv_tableDefnList, defn) ? kResultSuccess : kResultFailure;
}

TableDefn* GetTableDefn(const char* tableName) {
  return NoThrow<TableDefn*>("GetTableDefn", nullptr, [&]() -> TableDefn* {
    LogTrace("\n\t@@@@@ Inside GetTableDefn() @@@@@ \n");
    // An empty registry returns none before the null-name check, so a null name is only logged
    // once definitions exist. Names match without regard to case, so "orders" finds "ORDERS".
    if (!gv_tableDefnList.head) return nullptr;
    if (!tableName) {
      LogError("Table Name is NULL.\n");
      return nullptr;
    }
    for (VectorNode* node = gv_tableDefnList.head; node; node = node->next) {
      auto* defn = static_cast<TableDefn*>(node->data);
      if (defn && defn->name && CompareStringNoCase(defn->name, tableName) == 0) return defn;
    }
    return nullptr;
  });
}

// The registry itself is returned, not a copy: callers see the definitions in load order and must
// not free the vector or its data.
Vector* GetTableDefnList() {
  return NoThrow<Vector*>("GetTableDefnList", nullptr,
                          [&]() -> Vector* { return &gv_tableDefnList; });
}

void RemoveTableDefn(const char* tableName) {
  LogTrace("\n\t@@@@@ Inside RemoveTableDefn() @@@@@ \n");
  // The definition is found by name, then its node by pointer identity, so only that first match
  // is unlinked before it is freed.
  TableDefn* defn = tableName && gv_tableDefnList.head ? GetTableDefn(tableName) : nullptr;
  if (!defn) return;
  for (VectorNode* node = gv_tableDefnList.head; node; node = node->next) {
    if (node->data == defn) {
      DeleteElement(&gv_tableDefnList, node);
      break;
    }
  }
  FreeTableDefn(defn);
}

void FreeAllTableDefns() {
  LogTrace("\n\t@@@@@ Inside FreeAllTableDefns() @@@@@ \n");
  // Each definition is freed before FreeVector releases the nodes; the static vector itself is not
  // freed.
  for (VectorNode* node = gv_tableDefnList.head; node; node = node->next) {
    FreeTableDefn(static_cast<TableDefn*>(node->data));
  }
  FreeVector(&gv_tableDefnList);
}

ColumnDefnEntry* GetColumnDefnEntry(const char* tableName, const char* columnName) {
  return NoThrow<ColumnDefnEntry*>("GetColumnDefnEntry", nullptr, [&]() -> ColumnDefnEntry* {
    LogTrace("\n\t@@@@@ Inside GetColumnDefnEntry() @@@@@ \n");
    // The entry returned points into the registered definition and is not a copy.
    return LookUpColumn(tableName, columnName);
  });
}

uint8_t GetColumnDataType(const char* tableName, const char* columnName) {
  return NoThrow<uint8_t>("GetColumnDataType", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside GetColumnDefnEntry() @@@@@ \n");
    const ColumnDefnEntry* column = LookUpColumn(tableName, columnName);
    // An unknown table or column gives KES_SQL_NOT_SUPPORTED_TYPE; the value handed to NoThrow as
    // its fallback is 0.
    return column ? column->dataType : uint8_t{KES_SQL_NOT_SUPPORTED_TYPE};
  });
}

char* GetDefaultValue(const char* tableName, const char* columnName, int32_t* found) {
  return NoThrow<char*>("GetDefaultValue", nullptr, [&]() -> char* {
    LogTrace("\n\t@@@@@ Inside GetDefaultValue() @@@@@ \n");
    ColumnDefnEntry* column = LookUpColumn(tableName, columnName);
    if (!column) return nullptr;
    // found is only ever set, never cleared, so the caller must start it at 0. A column without a
    // default then gives null with *found 1, while a missing column leaves it 0. The value is the
    // stored binary default, not a copy, and its length is defaultValueLength.
    if (found) *found = 1;
    return column->defaultValue;
  });
}

ForeignKeyEntry* GetForeignKeyEntry(TableDefn* defn, const char* localColumn) {
  return NoThrow<ForeignKeyEntry*>("GetForeignKeyEntry", nullptr, [&]() -> ForeignKeyEntry* {
    LogTrace("\n\t@@@@@ Inside GetForeignKeyEntry() @@@@@ \n");
    // Missing constraints or a missing foreign-key list are logged, but a null column name is not.
    // The local column matches without regard to case, and the first match wins.
    if (!defn || !defn->constraints) {
      LogError("No constraint Definition \n");
      return nullptr;
    }
    if (!defn->constraints->foreignKeys) {
      LogError("No Foreignkey Entries in Definition \n");
      return nullptr;
    }
    if (!localColumn) return nullptr;
    for (VectorNode* node = defn->constraints->foreignKeys->head; node; node = node->next) {
      auto* entry = static_cast<ForeignKeyEntry*>(node->data);
      if (entry && entry->localColumn &&
          CompareStringNoCase(entry->localColumn, localColumn) == 0) {
        return entry;
      }
    }
    return nullptr;
  });
}

void PrintTableDefn(TableDefn* defn) {
  NoThrowVoid("PrintTableDefn", [&]() {
    LogTrace("\n\t@@@@@ Inside PrintTableDefn() @@@@@ \n");
    // A definition without columns prints nothing, not even its keys.
    if (!defn || !defn->columns || !defn->columns->head) return;
    static const char kDashes[] = "---------------------------------------\n\n";
    static const char kStars[] = "********************************\n";
    LogDebug("Table Name : %s\n", defn->name ? defn->name : "");
    LogDebug("Description: %s\n", defn->description ? defn->description : "");
    LogDebug("%s", kDashes);
    for (VectorNode* node = defn->columns->head; node; node = node->next) {
      const auto* column = static_cast<const ColumnDefnEntry*>(node->data);
      if (!column) continue;
      LogDebug("Column Name : %s\n", column->name ? column->name : "");
      LogDebug("Column Type : %d\n", column->dataType);
      LogDebug("Unique Flag : %s\n", column->unique ? "TRUE" : "FALSE");
      LogDebug("Description : %s\n", column->description ? column->description : "");
      LogDebug("%s", kDashes);
    }
    const ConstraintDefn* constraints = defn->constraints;
    if (!constraints) return;
    for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
      const char* key = constraints->primaryKeyColumns[i];
      LogDebug("Primary key : %s\n\n", key ? key : "");
    }
    // The foreign-key block, framed by star lines, appears only when at least one key exists.
    if (!constraints->foreignKeys || !constraints->foreignKeys->head) return;
    LogDebug("Foreign key Constraints\n");
    LogDebug("%s", kStars);
    for (VectorNode* node = constraints->foreignKeys->head; node; node = node->next) {
      const auto* entry = static_cast<const ForeignKeyEntry*>(node->data);
      LogDebug("Column Name : %s\n", entry->localColumn ? entry->localColumn : "");
      LogDebug("Ref Column  : %s\n", entry->referenceColumn ? entry->referenceColumn : "");
      LogDebug("Tablename : %s\n", entry->referenceTable ? entry->referenceTable : "");
    }
    LogDebug("%s", kStars);
  });
}

void PrintAllTableDefns() {
  LogTrace("\n\t@@@@@ Inside PrintAllTableDefns() @@@@@ \n");
  for (VectorNode* node = gv_tableDefnList.head; node; node = node->next) {
    PrintTableDefn(static_cast<TableDefn*>(node->data));
  }
}

ColumnDefnEntry* CreateColumnDefn(const char* name, uint8_t dataType, const char* defaultText,
                                  int32_t defaultTextLength, uint8_t unique,
                                  const char* generatorName, const char* description,
                                  int32_t maxSize, uint8_t nullable, AllowedValues* allowedValues) {
  return NoThrow<ColumnDefnEntry*>("CreateColumnDefn", nullptr, [&]() -> ColumnDefnEntry* {
    LogTrace("\n\t@@@@@ Inside CreateColumnDefn() @@@@@ \n");
    // The column takes over allowedValues at once, so it is released on every failure: directly
    // here, and afterwards through FreeColumnDefn.
    auto* column = static_cast<ColumnDefnEntry*>(calloc(1, sizeof(ColumnDefnEntry)));
    if (!column) {
      FreeAllowedValues(allowedValues);
      return nullptr;
    }
    column->allowedValues = allowedValues;
    // Any failed copy frees the partly built column together with the texts already copied.
    if (!CopyOptional(&column->name, name) ||
        !CopyOptional(&column->generatorName, generatorName) ||
        !CopyOptional(&column->description, description)) {
      FreeColumnDefn(column);
      return nullptr;
    }
    column->dataType = dataType;
    if (defaultText) {
      // The length is passed by address. Whatever the conversion leaves there becomes
      // defaultValueLength, but only when a value came back. A failed conversion still creates the
      // column, with no default.
      int32_t length = defaultTextLength;
      column->defaultValue = ConvertStringToValue(defaultText, &length, dataType);
      column->defaultValueLength = column->defaultValue ? length : 0;
    }
    // The promotion comes after the default was converted with the declared type. For example,
    // VARCHAR with maxSize 300 becomes TEXT, while maxSize 255 stays VARCHAR.
    if ((dataType == KES_SQL_CHAR || dataType == KES_SQL_VARCHAR) && maxSize >= 256) {
      column->dataType = KES_SQL_TEXT;
    }
    column->unique = unique;
    column->maxSize = maxSize;
    column->nullable = nullable;
    return column;
  });
}

TableDefn* CreateTableDefn(const char* name, const char* description, Vector* columns,
                           ConstraintDefn* constraints) {
  return NoThrow<TableDefn*>("CreateTableDefn", nullptr, [&]() -> TableDefn* {
    LogTrace("\n\t@@@@@ Inside CreateTableDefn() @@@@@ \n");
    auto* defn = static_cast<TableDefn*>(calloc(1, sizeof(TableDefn)));
    if (!defn) return nullptr;
    // On failure only the copied name is freed; columns and constraints stay with the caller. On
    // success the definition owns both, and FreeTableDefn releases them.
    if (!CopyOptional(&defn->name, name) || !CopyOptional(&defn->description, description)) {
      free(defn->name);
      free(defn);
      return nullptr;
    }
    defn->columns = columns;
    defn->constraints = constraints;
    return defn;
  });
}

ForeignKeyEntry* CreateForeignKeyEntry(const char* localColumn, const char* referenceColumn,
                                       const char* referenceTable, uint8_t cascade,
                                       uint8_t reserved, uint8_t bidirectional) {
  return NoThrow<ForeignKeyEntry*>("CreateForeignKeyEntry", nullptr, [&]() -> ForeignKeyEntry* {
    LogTrace("\n\t@@@@@ Inside CreateForeignKeyEntry() @@@@@ \n");
    auto* entry = static_cast<ForeignKeyEntry*>(calloc(1, sizeof(ForeignKeyEntry)));
    if (!entry) return nullptr;
    // A failed copy frees the entry with whichever names were already copied.
    if (!CopyOptional(&entry->localColumn, localColumn) ||
        !CopyOptional(&entry->referenceColumn, referenceColumn) ||
        !CopyOptional(&entry->referenceTable, referenceTable)) {
      FreeForeignKeyEntry(entry);
      return nullptr;
    }
    entry->cascade = cascade;
    entry->reserved = reserved;
    entry->bidirectional = bidirectional;
    return entry;
  });
}

uint8_t AddForeignKeyEntry(ConstraintDefn* constraints, ForeignKeyEntry* entry) {
  return NoThrow<uint8_t>("AddForeignKeyEntry", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside AddForeignKeyEntry() @@@@@ \n");
    if (!constraints || !entry) return kResultFailure;
    // The key list is created on first use. If creating or appending fails, the entry is not added
    // and stays with the caller. Null arguments give kResultFailure, allocation failures
    // kResultOutOfMemory.
    if (!constraints->foreignKeys) {
      constraints->foreignKeys = CreateVector();
      if (!constraints->foreignKeys) return kResultOutOfMemory;
    }
    return AddElementData(constraints->foreignKeys, entry) ? kResultSuccess : kResultOutOfMemory;
  });
}

ConstraintDefn* CreateConstraintDefn(const char* const* primaryKeyColumns, int32_t count) {
  return NoThrow<ConstraintDefn*>("CreateConstraintDefn", nullptr, [&]() -> ConstraintDefn* {
    auto* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
    if (!constraints) return nullptr;
    // No count or no array gives constraints with no primary key rather than a failure.
    if (count <= 0 || !primaryKeyColumns) return constraints;
    constraints->primaryKeyColumns =
        static_cast<char**>(calloc(static_cast<size_t>(count), sizeof(char*)));
    if (!constraints->primaryKeyColumns) {
      free(constraints);
      return nullptr;
    }
    // The count is set before copying, so a failure part way through lets FreeConstraintDefn free
    // the copied entries and the still-null ones.
    constraints->primaryKeyCount = count;
    for (int32_t i = 0; i < count; ++i) {
      if (!CopyOptional(&constraints->primaryKeyColumns[i], primaryKeyColumns[i])) {
        FreeConstraintDefn(constraints);
        return nullptr;
      }
    }
    return constraints;
  });
}

AllowedValues* CreateAllowedValues(const char* const* values, int32_t count, uint8_t isRange) {
  return NoThrow<AllowedValues*>("CreateAllowedValues", nullptr, [&]() -> AllowedValues* {
    // A range needs exactly two values. The array gets count+1 zeroed slots, so lists end in a
    // null that FreeAllowedValues walks: count 3 allocates 4 slots.
    if (count < 0 || (count > 0 && !values) || (isRange && count != 2)) return nullptr;
    auto* allowed = static_cast<AllowedValues*>(calloc(1, sizeof(AllowedValues)));
    if (!allowed) return nullptr;
    allowed->isRange = isRange ? 1 : 0;
    allowed->values = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    if (!allowed->values) {
      free(allowed);
      return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
      if (!CopyOptional(&allowed->values[i], values[i])) {
        FreeAllowedValues(allowed);
        return nullptr;
      }
    }
    return allowed;
  });
}

void FreeAllowedValues(AllowedValues* values) {
  if (!values) return;
  if (values->values) {
    // A range's bounds are freed by position, since a null input copies as a null bound and would
    // end the walk used for lists.
    if (values->isRange) {
      free(values->values[0]);
      free(values->values[1]);
    } else {
      for (char** at = values->values; *at; ++at) free(*at);
    }
  }
  free(values->values);
  free(values);
}

void FreeColumnDefn(ColumnDefnEntry* column) {
  if (!column) return;
  free(column->name);
  free(column->defaultValue);
  free(column->generatorName);
  free(column->description);
  FreeAllowedValues(column->allowedValues);
  free(column);
}

void FreeForeignKeyEntry(ForeignKeyEntry* entry) {
  NoThrowVoid("FreeForeignKeyEntry", [&]() {
    if (!entry) return;
    free(entry->localColumn);
    free(entry->referenceColumn);
    free(entry->referenceTable);
    free(entry);
  });
}

void FreeConstraintDefn(ConstraintDefn* constraints) {
  NoThrowVoid("FreeConstraintDefn", [&]() {
    if (!constraints) return;
    // Primary-key names are freed by count; each foreign-key entry is freed through its own
    // release before the list goes.
    FreeTexts(constraints->primaryKeyColumns, constraints->primaryKeyCount);
    FreeVectorOf(constraints->foreignKeys,
                 [](void* entry) { FreeForeignKeyEntry(static_cast<ForeignKeyEntry*>(entry)); });
    free(constraints);
  });
}

void FreeColumnDefnList(Vector* columns) {
  NoThrowVoid("FreeColumnDefnList", [&]() {
    FreeVectorOf(columns,
                 [](void* column) { FreeColumnDefn(static_cast<ColumnDefnEntry*>(column)); });
  });
}

void FreeTableDefn(TableDefn* defn) {
  if (!defn) return;
  free(defn->name);
  free(defn->description);
  // A definition owns its column list and constraints, so both are released with it.
  FreeColumnDefnList(defn->columns);
  FreeConstraintDefn(defn->constraints);
  free(defn);
}

int32_t RowVersionIndex(const TableDefn* defn) {
  int32_t i = 0;
  // Gives the zero-based position of the first column flagged rowVersion. With columns id, name
  // and ver, where ver is flagged, the result is 2. Every node must hold a column.
  for (VectorNode* n = defn && defn->columns ? defn->columns->head : nullptr; n; n = n->next, ++i) {
    if (static_cast<const ColumnDefnEntry*>(n->data)->rowVersion) return i;
  }
  return -1;
}

const ColumnDefnEntry* ColumnAtPosition(const TableDefn* defn, int32_t position) {
  int32_t i = 0;
  // A negative position or one past the end gives none; the list is walked from the head on each
  // call.
  for (VectorNode* n = defn && defn->columns ? defn->columns->head : nullptr; n; n = n->next, ++i) {
    if (i == position) return static_cast<const ColumnDefnEntry*>(n->data);
  }
  return nullptr;
}

bool IsPrimaryKeyColumn(const TableDefn* defn, const char* column) {
  // Key names match without regard to case; missing constraints or keys mean no primary key.
  if (!defn || !column || !defn->constraints || !defn->constraints->primaryKeyColumns) return false;
  for (int32_t i = 0; i < defn->constraints->primaryKeyCount; ++i) {
    const char* key = defn->constraints->primaryKeyColumns[i];
    if (key && CompareStringNoCase(key, column) == 0) return true;
  }
  return false;
}

namespace {

// The distinct other tables a definition's foreign keys reference, as
// positions in names (compared without regard to case).
std::vector<size_t> ReferencedPositions(const TableDefn* defn,
                                        const std::vector<const char*>& names) {
  std::vector<size_t> out;
  const Vector* keys = defn && defn->constraints ? defn->constraints->foreignKeys : nullptr;
  // Self-references and tables absent from names are skipped, only the first matching position
  // counts, and repeats are dropped. With names A, B, C and keys to B, A, B, the result is 1, 0.
  for (const VectorNode* n = keys ? keys->head : nullptr; n; n = n->next) {
    const auto* fk = static_cast<const ForeignKeyEntry*>(n->data);
    if (!fk || !fk->referenceTable || CompareStringNoCase(fk->referenceTable, defn->name) == 0)
      continue;
    for (size_t i = 0; i < names.size(); ++i) {
      if (CompareStringNoCase(names[i], fk->referenceTable) != 0) continue;
      bool seen = false;
      for (size_t o : out) seen = seen || o == i;
      if (!seen) out.push_back(i);
      break;
    }
  }
  return out;
}

}  // namespace

std::vector<const char*> ReferenceOrder(const std::vector<const char*>& names,
                                        std::vector<ClosingReference>* closing) {
  // kPlacing marks tables on the current depth-first path, so meeting one again means a cycle.
  // Names without a definition get no references and are placed where they are reached.
  enum : uint8_t { kUnplaced, kPlacing, kPlaced };
  std::vector<uint8_t> state(names.size(), kUnplaced);
  std::vector<std::vector<size_t>> references(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    references[i] = ReferencedPositions(names[i] ? GetTableDefn(names[i]) : nullptr, names);
  }
  std::vector<const char*> order;
  order.reserve(names.size());
  // Depth first without recursion: a chain of thousands of tables must not
  // exhaust the stack.
  struct Step {
    size_t table;
    size_t next;
  };
  std::vector<Step> stack;
  // Each table is placed after everything it references. With A referencing B, A starts, B is
  // pushed and placed first, and the order is B, A. If B also references A, B meets A while A is
  // still placing, so (B, A) is recorded as closing and the order is still B, A.
  for (size_t start = 0; start < names.size(); ++start) {
    if (state[start] != kUnplaced) continue;
    state[start] = kPlacing;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      // top is fetched again on each pass because push_back may reallocate the stack and
      // invalidate the reference.
      Step& top = stack.back();
      if (top.next == references[top.table].size()) {
        state[top.table] = kPlaced;
        order.push_back(names[top.table]);
        stack.pop_back();
        continue;
      }
      // next advances before any push, so the frame resumes with its following reference once the
      // pushed table is placed.
      const size_t referenced = references[top.table][top.next++];
      // References to already placed tables need nothing: those tables are earlier in the order.
      if (state[referenced] == kPlacing) {
        if (closing) closing->push_back({names[top.table], names[referenced]});
      } else if (state[referenced] == kUnplaced) {
        state[referenced] = kPlacing;
        stack.push_back({referenced, 0});
      }
    }
  }
  return order;
}

// The whole order is rebuilt on every call, and the answer follows load order. With A and B
// referencing each other and A loaded first, B's key to A closes the cycle while A's key to B does
// not.
bool ClosesReferenceCycle(const char* table, const char* referenced) {
  if (!table || !referenced) return false;
  std::vector<const char*> names;
  const Vector* list = GetTableDefnList();
  for (const VectorNode* n = list ? list->head : nullptr; n; n = n->next) {
    names.push_back(static_cast<const TableDefn*>(n->data)->name);
  }
  std::vector<ClosingReference> closing;
  ReferenceOrder(names, &closing);
  for (const ClosingReference& c : closing) {
    if (CompareStringNoCase(c.table, table) == 0 &&
        CompareStringNoCase(c.referenced, referenced) == 0)
      return true;
  }
  return false;
}

void OrderTablesByReferences(const char** names, int32_t count) {
  NoThrowVoid("OrderTablesByReferences", [&] {
    if (!names || count <= 0) return;
    // Each given position is placed exactly once, so the order has count entries and overwrites
    // names in place.
    const std::vector<const char*> given(names, names + count);
    const std::vector<const char*> order = ReferenceOrder(given, nullptr);
    for (size_t i = 0; i < order.size(); ++i) names[i] = order[i];
  });
}
