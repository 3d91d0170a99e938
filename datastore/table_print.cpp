/*
 * Renders a table, a view or a selection as tab-separated text, either to the debug log or into a
 * newly allocated string. Layout pairs a record's kind with its column list, so HeaderLine and
 * RowLine can ask ColumnName and ColumnType about each element whichever kind it is. The public
 * entry points find the table by name and run inside NoThrow or NoThrowVoid, so any failure ends
 * in nullptr or nothing.
 */
#include "datastore/table_data.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "datastore/notification.h"
#include "datastore/sequence.h"
#include "datastore/table_registry.h"
#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// The kind decides whether the column list holds ColumnDefnEntry* or ViewColumnDefn* elements;
// with no list, the header and every row come out as empty lines.
struct Layout {
  uint8_t kind;
  Vector* columns;
};

// Every name is followed by a tab, the last one too, so two columns give "A\tB\t"; an element
// without a name gives an empty field.
std::string HeaderLine(const Layout& layout) {
  std::string line;
  for (VectorNode* node = layout.columns ? layout.columns->head : nullptr; node;
       node = node->next) {
    const char* name = ColumnName(layout.kind, node->data);
    line += name ? name : "";
    line += "\t";
  }
  return line;
}

// The i-th column node describes value i of the row, so the row must hold at least as many values
// as the list has columns; how each value is written, separator included, is left to
// AppendTableListingValue.
std::string RowLine(const Layout& layout, const RowObject* row) {
  std::string line;
  int32_t i = 0;
  for (VectorNode* node = layout.columns ? layout.columns->head : nullptr; node;
       node = node->next, ++i) {
    AppendTableListingValue(&line, row->values[i], row->lengths[i],
                            ColumnType(layout.kind, node->data));
  }
  return line;
}

// The table as text: the header line, then one line per row.
std::string TableText(const TableData* table) {
  const Layout layout{table->kind, ColumnList(table)};
  std::string text = HeaderLine(layout) + "\n";
  for (const RowObject* row = table->firstRow; row; row = row->next) {
    text += RowLine(layout, row) + "\n";
  }
  return text;
}

// Gives the same lines as TableText, but logs each line on its own instead of building the whole
// text.
void LogTable(const TableData* table) {
  const Layout layout{table->kind, ColumnList(table)};
  LogDebug("%s\n", HeaderLine(layout).c_str());
  for (const RowObject* row = table->firstRow; row; row = row->next) {
    LogDebug("%s\n", RowLine(layout, row).c_str());
  }
}

// Returns nullptr when the copy cannot be allocated; the trace line logs the copy that is
// returned.
char* TextCopy(const std::string& text) {
  char* copy = nullptr;
  if (AllocateAndCopyBytes(&copy, text.data(), static_cast<int32_t>(text.size())) !=
      kResultSuccess) {
    return nullptr;
  }
  LogTrace("String Value of Relvar Data\n %s\n", copy);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Diagnostics

void PrintTableData(const char* name) {
  NoThrowVoid("PrintTableData", [&]() {
    LogTrace("\n\t@@@@@ Inside PrintTableData() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    if (table) LogTable(table);
  });
}

void PrintCustomViewData(const char* name) {
  NoThrowVoid("PrintCustomViewData", [&]() {
    LogTrace("\n\t@@@@@ Inside PrintCustomViewData() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    // Only a record of view kind is listed; a plain table with that name gives nothing.
    if (table && table->kind == kViewKind) LogTable(table);
  });
}

void PrintResultData(ResultData* result) {
  NoThrowVoid("PrintResultData", [&]() {
    LogTrace("\n\t@@@@@ Inside PrintResultData() @@@@@ \n");
    if (!result) return;
    const Layout layout{result->kind, ColumnList(result)};
    LogDebug("%s\n", HeaderLine(layout).c_str());
    for (ResultNode* node = result->first; node; node = node->next) {
      // Rows marked deleted stay in the selection but are left out of the listing.
      if (node->row->state & kRowDeleted) continue;
      LogDebug("%s\n", RowLine(layout, node->row).c_str());
    }
  });
}

char* ToStringTableData(const char* name) {
  return NoThrow<char*>("ToStringTableData", nullptr, [&]() -> char* {
    LogTrace("\n\t@@@@@ Inside ToStringTableData() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    // nullptr for an unknown name or a copy that could not be made.
    return table ? TextCopy(TableText(table)) : nullptr;
  });
}

char* ToStringCustomViewData(const char* name) {
  return NoThrow<char*>("ToStringCustomViewData", nullptr, [&]() -> char* {
    LogTrace("\n\t@@@@@ Inside ToStringCustomViewData() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    return table && table->kind == kViewKind ? TextCopy(TableText(table)) : nullptr;
  });
}
