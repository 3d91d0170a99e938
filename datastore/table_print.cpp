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

void AppendFormat(std::string* out, const char* format, ...) HV_PRINTF_FORMAT(2, 3);
void AppendFormat(std::string* out, const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n > 0) out->append(buffer, static_cast<size_t>(std::min(n, 63)));
}

// One value and its tab, in the text form of its type.
void AppendValue(std::string* out, const char* value, int32_t length, uint8_t type) {
  if (!value) {
    out->append("NULL\t");
    return;
  }
  switch (type) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
      AppendFormat(out, "%d\t", static_cast<int>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT:
      AppendFormat(out, "%u\t", static_cast<unsigned>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_BIGINT:
      AppendFormat(out, "%lld\t", static_cast<long long>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_UNSIGNED_LONG_INT:
      AppendFormat(out, "%llu\t",
                   static_cast<unsigned long long>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_FLOAT:
    case KES_SQL_REAL: {
      float f = 0;
      if (length >= 4) memcpy(&f, value, sizeof(f));
      AppendFormat(out, "%f\t", static_cast<double>(f));
      return;
    }
    case KES_SQL_DOUBLE: {
      double d = 0;
      if (length >= 8) memcpy(&d, value, sizeof(d));
      AppendFormat(out, "%f\t", d);
      return;
    }
    case KES_SQL_DATE:
    case KES_SQL_TIME:
    case KES_SQL_DATETIME: {
      KesDateTime* parts = UnpackDateValue(value, length);
      char* text = ConvertKesDateTimeToString(parts);
      FreeKesDateTime(parts);
      out->append(text ? text : "");
      out->append("\t");
      free(text);
      return;
    }
    case KES_SQL_BOOLEAN:
      AppendFormat(out, "%d\t", length > 0 ? static_cast<unsigned char>(value[0]) : 0);
      return;
    default:
      out->append(value, strnlen(value, static_cast<size_t>(std::max(length, 0))));
      out->append("\t");
      return;
  }
}

struct Layout {
  uint8_t kind;
  Vector* columns;
};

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

std::string RowLine(const Layout& layout, const RowObject* row) {
  std::string line;
  int32_t i = 0;
  for (VectorNode* node = layout.columns ? layout.columns->head : nullptr; node;
       node = node->next, ++i) {
    AppendValue(&line, row->values[i], row->lengths[i], ColumnType(layout.kind, node->data));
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

void LogTable(const TableData* table) {
  const Layout layout{table->kind, ColumnList(table)};
  LogDebug("%s\n", HeaderLine(layout).c_str());
  for (const RowObject* row = table->firstRow; row; row = row->next) {
    LogDebug("%s\n", RowLine(layout, row).c_str());
  }
}

char* TextCopy(const std::string& text) {
  char* copy = nullptr;
  if (AllocateAndCopyBytes(&copy, text.data(), static_cast<int32_t>(text.size())) != 1) {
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
      if (node->row->state & kRowDeleted) continue;
      LogDebug("%s\n", RowLine(layout, node->row).c_str());
    }
  });
}

char* ToStringTableData(const char* name) {
  return NoThrow<char*>("ToStringTableData", nullptr, [&]() -> char* {
    LogTrace("\n\t@@@@@ Inside ToStringTableData() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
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
