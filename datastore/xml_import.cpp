/*
 * Imports rows into the in-memory tables from an XML document. Each element names a table, its
 * attributes name columns, and nesting gives the context that supplies key values. ImportChildren
 * walks the tree depth first, adding a parent's row before its children's. ImportElement builds
 * each row from its attribute values, then column defaults, then, for columns without an
 * attribute, values inherited through key slots that FillForeign fills from ancestors or a nested
 * element. SymbolValue turns symbols of the form Table:Column:n into identifiers and records them
 * in a StringHashTable, so each later use of the same symbol gets the same number; the map's
 * values are malloc'd int32_t.
 */
#include "datastore/xml_import.h"

#include "model/xml_errors.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "datastore/sequence.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Foreign-key chains followed for a symbol end after this many steps.
constexpr int kMaxChain = 64;

struct Attribute {
  std::string name;
  std::string value;
};

// A key column still looking for a value; a primary-key slot has only localColumn. Once hasValue
// is set, later searches skip the slot, so the first value found stays.
struct KeySlot {
  std::string referenceTable;
  std::string referenceColumn;
  std::string localColumn;
  bool hasValue = false;
  std::string value;
};

// A missing b never matches.
bool Same(const std::string& a, const char* b) {
  return b && CompareStringNoCase(a.c_str(), b) == 0;
}

std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::vector<Attribute> Attributes(xmlDoc* doc, const xmlNode* node) {
  std::vector<Attribute> out;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    // With inLine 1, entity references are replaced in the text; an attribute without text gives
    // "".
    xmlChar* text = xmlNodeListGetString(doc, a->children, 1);
    out.push_back(
        {reinterpret_cast<const char*>(a->name), text ? reinterpret_cast<const char*>(text) : ""});
    xmlFree(text);
  }
  return out;
}

// The first match, case ignored, wins.
const Attribute* Find(const std::vector<Attribute>& attributes, const std::string& name) {
  for (const Attribute& a : attributes) {
    if (CompareStringNoCase(a.name.c_str(), name.c_str()) == 0) return &a;
  }
  return nullptr;
}

// One unfilled slot per foreign key, in declaration order; missing names become empty strings.
std::vector<KeySlot> ForeignSlots(const TableDefn* defn) {
  std::vector<KeySlot> slots;
  if (!defn || !defn->constraints || !defn->constraints->foreignKeys) return slots;
  LogTrace("Foreign key Constraints\n");
  LogTrace("********************************\n");
  for (VectorNode* n = defn->constraints->foreignKeys->head; n; n = n->next) {
    const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
    LogTrace("Column Name : %s\n", fk->localColumn ? fk->localColumn : "");
    LogTrace("Ref Column  : %s\n", fk->referenceColumn ? fk->referenceColumn : "");
    LogTrace("Tablename : %s\n", fk->referenceTable ? fk->referenceTable : "");
    KeySlot slot;
    slot.referenceTable = fk->referenceTable ? fk->referenceTable : "";
    slot.referenceColumn = fk->referenceColumn ? fk->referenceColumn : "";
    slot.localColumn = fk->localColumn ? fk->localColumn : "";
    slots.push_back(slot);
  }
  return slots;
}

void FillForeign(xmlDoc* doc, const xmlNode* element, std::vector<KeySlot>* slots,
                 std::set<std::string> visited);

// The value an element of a table gives for its column: its attribute, or
// else its own foreign-key slot of that local column.
bool ValueFromElement(xmlDoc* doc, const xmlNode* source, const xmlNode* importing,
                      const KeySlot& slot, const std::set<std::string>& visited,
                      std::string* value) {
  const std::vector<Attribute> attributes = Attributes(doc, source);
  // The source element's own attribute named like the referenced column wins over any further
  // search.
  if (const Attribute* a = Find(attributes, slot.referenceColumn)) {
    *value = a->value;
    return true;
  }
  std::string table = slot.referenceTable;
  // Visited keys are lower-cased table names, so a change of case cannot get past the cycle guard.
  for (char& c : table) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (visited.count(table)) return false;  // each table once per search
  // A copy, so each branch of the search carries only its own path.
  std::set<std::string> deeper = visited;
  deeper.insert(table);
  // The referenced table's own foreign keys are resolved from the importing element's context; the
  // one whose local column is the referenced column supplies the value. Example: Line.ORDER_ID
  // refers to Order.ID, which in turn refers to Party.ID, so a Party ancestor's ID answers.
  std::vector<KeySlot> theirs = ForeignSlots(GetTableDefn(slot.referenceTable.c_str()));
  FillForeign(doc, importing, &theirs, deeper);
  for (const KeySlot& s : theirs) {
    if (s.hasValue &&
        CompareStringNoCase(s.localColumn.c_str(), slot.referenceColumn.c_str()) == 0) {
      *value = s.value;
      return true;
    }
  }
  return false;
}

// Foreign-key slots from the element's context: its ancestors first, then
// the first element of the referenced table below it.
void FillForeign(xmlDoc* doc, const xmlNode* element, std::vector<KeySlot>* slots,
                 std::set<std::string> visited) {
  // Nearest ancestor first, and filled slots are skipped, so the closest value wins; the walk
  // stops at the document node.
  for (const xmlNode* up = element->parent; up && up->type == XML_ELEMENT_NODE; up = up->parent) {
    const std::vector<Attribute> attributes = Attributes(doc, up);
    for (KeySlot& slot : *slots) {
      if (slot.hasValue) continue;
      if (const Attribute* a = Find(attributes, slot.referenceColumn)) {
        slot.value = a->value;
        slot.hasValue = true;
      } else if (Same(slot.referenceTable, reinterpret_cast<const char*>(up->name))) {
        slot.hasValue = ValueFromElement(doc, up, element, slot, visited, &slot.value);
      }
    }
  }
  for (KeySlot& slot : *slots) {
    if (slot.hasValue) continue;
    // Descends only through each node's second child, stopping at a node with fewer than two
    // children; the first such child that is an element of the referenced table is the only one
    // used.
    for (const xmlNode* at = element; at && at->children;) {
      const xmlNode* second = at->children->next;
      if (!second) break;
      if (second->type == XML_ELEMENT_NODE &&
          Same(slot.referenceTable, reinterpret_cast<const char*>(second->name))) {
        slot.hasValue = ValueFromElement(doc, second, second, slot, visited, &slot.value);
        break;
      }
      at = second;
    }
  }
}

// "A:B:3" gives {"A","B","3"}, text without a colon gives one part, and "A::" gives {"A","",""}.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(
        text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return parts;
}

// Replaces the slot with the number's four bytes in host order; if allocation fails the slot is
// left null.
bool StoreInteger(int32_t v, char** value, int32_t* length) {
  free(*value);
  *value = nullptr;
  if (AllocateAndCopyBytes(value, reinterpret_cast<const char*>(&v), 4) != kResultSuccess)
    return false;
  *length = 4;
  return true;
}

// An existing key has its int overwritten in place, so each key keeps one heap int; if
// PutHashEntry fails, the new int is freed.
bool Record(StringHashTable* symbols, const std::string& key, int32_t id) {
  if (auto* old = static_cast<int32_t*>(GetHashValue(symbols, key.c_str()))) {
    *old = id;
    return true;
  }
  auto* stored = static_cast<int32_t*>(malloc(sizeof(int32_t)));
  if (!stored) return false;
  *stored = id;
  if (PutHashEntry(symbols, key.c_str(), stored)) return true;
  free(stored);
  return false;
}

// Text that does not convert gives 0; "12" gives 12.
int32_t StrictInteger(const std::string& text) {
  int32_t length = static_cast<int32_t>(text.size());
  char scratch[kValueScratchSize];
  const char* bytes = nullptr;
  if (!ConvertStringToValueBytes(text.c_str(), &length, KES_SQL_INT, scratch, &bytes)) return 0;
  return static_cast<int32_t>(ReadIntegerValue(bytes, length, KES_SQL_INT));
}

// A symbol Table:Column:n as the identifier it names in this import.
bool SymbolValue(const char* table, ColumnDefnEntry* column, const std::string& text,
                 StringHashTable* symbols, int32_t* id) {
  const std::vector<std::string> parts = Split(text);
  // Only a symbol with a third part records aliases under other table and column keys.
  const bool hasN = parts.size() > 2;
  const std::string n = hasN ? parts[2] : "";
  // A symbol already seen gets the same id, which is also recorded under this table's own column
  // with the same n.
  if (auto* known = static_cast<int32_t*>(GetHashValue(symbols, text.c_str()))) {
    *id = *known;
    if (hasN) Record(symbols, std::string(table) + ":" + column->name + ":" + n, *id);
    return true;
  }
  // A column with its own generator draws from it, whatever table the symbol names.
  if (column->generatorName) {
    *id = GenerateID(table, column);
  } else {
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) {
      LogError("Unable to get Column details for AutoID generation \n");
      return false;
    }
    // Otherwise the symbol's own table and column draw. While that gives -1, the foreign key from
    // the last column is followed to what it references, up to kMaxChain pairs.
    std::vector<std::pair<std::string, std::string>> chain = {{parts[0], parts[1]}};
    ColumnDefnEntry* entry = GetColumnDefnEntry(parts[0].c_str(), parts[1].c_str());
    int32_t drawn = entry ? GenerateID(parts[0].c_str(), entry) : -1;
    while (drawn == -1 && static_cast<int>(chain.size()) < kMaxChain) {
      TableDefn* defn = GetTableDefn(chain.back().first.c_str());
      ForeignKeyEntry* fk = defn ? GetForeignKeyEntry(defn, chain.back().second.c_str()) : nullptr;
      if (!fk || !fk->referenceTable || !fk->referenceColumn) break;
      chain.emplace_back(fk->referenceTable, fk->referenceColumn);
      entry = GetColumnDefnEntry(fk->referenceTable, fk->referenceColumn);
      drawn = entry ? GenerateID(fk->referenceTable, entry) : -1;
    }
    // With no generator anywhere along the chain, the number n itself is used: "T:C:5" gives 5.
    if (drawn == -1) {
      drawn = StrictInteger(n);
    } else if (hasN) {
      // The first key along the chain that is already known replaces the drawn number; the keys
      // before it are recorded with the drawn number.
      for (const auto& [t, c] : chain) {
        const std::string key = t + ":" + c + ":" + n;
        if (auto* known = static_cast<int32_t*>(GetHashValue(symbols, key.c_str()))) {
          drawn = *known;
          break;
        }
        Record(symbols, key, drawn);
      }
    }
    *id = drawn;
    if (hasN) Record(symbols, std::string(table) + ":" + column->name + ":" + n, *id);
  }
  // The full symbol text is recorded last, so the same text maps straight to the id.
  return Record(symbols, text, *id);
}

bool IsTextish(uint8_t t) {
  return t == KES_SQL_CHAR || t == KES_SQL_VARCHAR || t == KES_SQL_BLOB || t == KES_SQL_CLOB ||
         t == KES_SQL_TEXT;
}

// An attribute's text into the column's slot; true when the column counts
// as given.  *named is cleared where the column then counts as having had no
// attribute at all (a NEXT_STATEMENT_ID of 0).
bool AttributeValue(const char* table, ColumnDefnEntry* column, const std::string& text,
                    StringHashTable* symbols, char** value, int32_t* length, bool* named) {
  // Fewer than two colons means a plain value, not a symbol.
  const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
  auto store = [&](const std::string& t) {
    free(*value);
    *value = nullptr;
    *length = 0;
    // The column counts as given only if a value was produced; text that does not convert leaves
    // the slot null.
    AllocateAndCopyColumnValue(value, length, column->dataType, t.c_str());
    return *value != nullptr;
  };
  if (colons < 2) return store(text);
  if (CompareStringNoCase(table, "Workflow_Statements") == 0 &&
      CompareStringNoCase(column->name, "NEXT_STATEMENT_ID") == 0 && Split(text)[2] == "0") {
    StoreInteger(0, value, length);
    *named = false;
    return false;
  }
  if (IsTextish(column->dataType)) {
    // "A:B:x" stores "x"; with more colons, everything after the second one: "A:B:x:y" stores
    // "x:y".
    const size_t second = text.find(':', text.find(':') + 1);
    return store(colons == 2 ? Split(text)[2] : text.substr(second + 1));
  }
  // Date and time columns keep the whole text, because their colons belong to the value.
  if (column->dataType >= KES_SQL_DATE && column->dataType <= KES_SQL_DATETIME) return store(text);
  int32_t id = 0;
  if (!SymbolValue(table, column, text, symbols, &id)) return false;
  return StoreInteger(id, value, length);
}

// A mistake of a data file at ERROR, pointing at the element:
// "FILE:LINE: text".
void Mistake(xmlDoc* doc, const xmlNode* node, const std::string& text) {
  const char* file = doc && doc->URL ? reinterpret_cast<const char*>(doc->URL) : "(buffer)";
  LogError("%s:%ld: %s\n", file, xmlGetLineNo(node), text.c_str());
}

bool ImportElement(xmlDoc* doc, const xmlNode* node, StringHashTable* symbols) {
  const std::string name = Name(node);
  const std::vector<Attribute> attributes = Attributes(doc, node);
  // For an unknown name a table is created from the data dictionary; CreateTable fails when there
  // is no definition.
  TableData* table = GetTableDataByName(name.c_str());
  if (!table) {
    CreateTable(name.c_str());
    table = GetTableDataByName(name.c_str());
  }
  if (!table || table->kind != kTableKind) {
    // An element whose name contains "List" adds no row but is accepted, and ImportChildren still
    // imports its children.
    const bool list = name.find("List") != std::string::npos;
    if (!list) Mistake(doc, node, "element " + name + " is not a table of the data dictionary");
    return list;
  }
  const TableDefn* defn = table->tableDefn;
  // Unknown attributes are only logged: the import goes on and they are ignored.
  for (const Attribute& a : attributes) {
    bool known = false;
    for (VectorNode* n = defn->columns ? defn->columns->head : nullptr; n && !known; n = n->next) {
      known = Same(static_cast<ColumnDefnEntry*>(n->data)->name, a.name.c_str());
    }
    if (!known) {
      Mistake(doc, node,
              "attribute " + a.name + " of element " + name + " is not a column of table " + name);
    }
  }

  std::vector<KeySlot> foreign = ForeignSlots(defn);
  std::vector<KeySlot> primary;
  // Primary-key columns that are also foreign-key local columns are left to their foreign slots.
  for (int32_t k = 0; defn->constraints && k < defn->constraints->primaryKeyCount; ++k) {
    const char* key = defn->constraints->primaryKeyColumns[k];
    if (!key) continue;
    bool isForeign = false;
    for (const KeySlot& s : foreign) isForeign = isForeign || Same(s.localColumn, key);
    if (isForeign) continue;
    LogTrace("Primary key : %s\n\n", key);
    KeySlot slot;
    slot.localColumn = key;
    primary.push_back(slot);
  }
  std::string tableKey = name;
  for (char& c : tableKey) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The element's own table counts as visited, so a chain leading back to it stops.
  FillForeign(doc, node, &foreign, {tableKey});
  // Primary-key values come from the nearest ancestor with an attribute of the same column name.
  for (const xmlNode* up = node->parent; up && up->type == XML_ELEMENT_NODE; up = up->parent) {
    const std::vector<Attribute> theirs = Attributes(doc, up);
    for (KeySlot& slot : primary) {
      if (slot.hasValue) continue;
      if (const Attribute* a = Find(theirs, slot.localColumn)) {
        slot.value = a->value;
        slot.hasValue = true;
      }
    }
  }

  const int32_t count = table->columnCount;
  // At least one element is asked for, so a table without columns does not make calloc's result
  // look like a failure.
  auto** values = static_cast<char**>(calloc(count > 0 ? count : 1, sizeof(char*)));
  auto* lengths = static_cast<int32_t*>(calloc(count > 0 ? count : 1, sizeof(int32_t)));
  if (!values || !lengths) {
    free(values);
    free(lengths);
    return false;
  }
  int32_t i = 0;
  // Columns are visited in definition order, so index i is that column's slot in the row.
  for (VectorNode* n = defn->columns->head; n && i < count; n = n->next, ++i) {
    auto* column = static_cast<ColumnDefnEntry*>(n->data);
    const Attribute* attribute = Find(attributes, column->name);
    bool named = attribute != nullptr;
    bool given = false;
    if (attribute) {
      given = AttributeValue(name.c_str(), column, attribute->value, symbols, &values[i],
                             &lengths[i], &named);
      // Only a plain, non-empty value that fails to convert is reported; symbol failures and empty
      // text pass silently.
      if (!given && !attribute->value.empty() &&
          std::count(attribute->value.begin(), attribute->value.end(), ':') < 2) {
        Mistake(doc, node,
                "value \"" + attribute->value + "\" of column " + column->name + " in table " +
                    name + " does not convert to " + GetDataTypeName(column->dataType));
      }
    }
    // The default replaces whatever the attribute left; if copying it fails, the slot is null.
    if (!given && column->defaultValue) {
      free(values[i]);
      values[i] = nullptr;
      if (AllocateAndCopyBytes(&values[i], column->defaultValue, column->defaultValueLength) ==
          kResultSuccess) {
        lengths[i] = column->defaultValueLength;
      }
    }
    // Only columns without an attribute, or cleared by the NEXT_STATEMENT_ID case, inherit; a
    // foreign slot wins over a primary slot for the same column.
    if (!named) {
      const KeySlot* slot = nullptr;
      for (const KeySlot& s : foreign) {
        if (!slot && Same(s.localColumn, column->name)) slot = &s;
      }
      for (const KeySlot& s : primary) {
        if (!slot && Same(s.localColumn, column->name)) slot = &s;
      }
      if (slot && slot->hasValue) {
        char* inherited = nullptr;
        int32_t inheritedLength = 0;
        // A parent's key written as a symbol names the identifier the parent
        // drew (the parent is imported first), not the number 0.
        const auto* known = static_cast<int32_t*>(GetHashValue(symbols, slot->value.c_str()));
        // Text columns keep the slot's text even when it is a known symbol.
        if (known && !IsTextish(column->dataType)) {
          StoreInteger(*known, &inherited, &inheritedLength);
        } else {
          AllocateAndCopyColumnValue(&inherited, &inheritedLength, column->dataType,
                                     slot->value.c_str());
        }
        if (inherited) {
          free(values[i]);
          values[i] = inherited;
          lengths[i] = inheritedLength;
        }
      }
    }
  }
  // On success the row takes over values and lengths; on failure they are freed through the row if
  // it was created, else one by one.
  RowObject* row = CreateNewRowObject(values, lengths);
  if (!row || !AddNewRow(name.c_str(), row)) {
    if (row) {
      FreeRowObject(row, count);
    } else {
      for (int32_t k = 0; k < count; ++k) free(values[k]);
      free(values);
      free(lengths);
    }
    return false;
  }
  return true;
}

// The node's children, each element a row followed by its own children.
bool ImportChildren(xmlDoc* doc, const xmlNode* parent, StringHashTable* symbols) {
  // Text and comment nodes are skipped; the first failure stops the import, and rows already added
  // stay.
  for (const xmlNode* node = parent->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (!ImportElement(doc, node, symbols)) {
      LogError("Cannot create and add a new row while constructing tabledata from XML file.\n");
      return false;
    }
    if (!ImportChildren(doc, node, symbols)) return false;
  }
  return true;
}

bool ImportDocument(xmlDoc* doc, const char* failure) {
  StringHashTable symbols{};
  if (!InitHashTable(&symbols, 50)) {
    xmlFreeDoc(doc);
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  const bool ok = root && ImportChildren(doc, root, &symbols);
  // The failure is only logged; the document is freed either way.
  if (!ok) LogError("%s", failure);
  xmlFreeDoc(doc);
  // Each value is a heap int from Record.
  for (int32_t b = 0; b < symbols.bucketCount; ++b) {
    for (HashEntry* e = symbols.buckets[b]; e; e = e->next) free(e->value);
  }
  FreeHashTable(&symbols);
  return ok;
}

}  // namespace

// Returns 0 only for missing text and kResultOutOfMemory when allocation fails. Text that does not
// convert, and unsupported types, also return 1 with the value left unset, so callers check
// *value.
uint8_t AllocateAndCopyColumnValue(char** value, int32_t* length, uint8_t type, const char* text) {
  return NoThrow<uint8_t>("AllocateAndCopyColumnValue", 0, [&]() -> uint8_t {
    if (!text) {
      LogTrace("value parameter in AllocateAndCopyColumnValue is NULL \n");
      return 0;
    }
    char scratch[kValueScratchSize];
    const char* bytes = nullptr;
    int32_t n = static_cast<int32_t>(strlen(text));
    switch (type) {
      case KES_SQL_TINYINT:
      case KES_SQL_UNSIGNED_TINYINT:
      case KES_SQL_SMALLINT:
      case KES_SQL_UNSIGNED_SMALLINT:
      case KES_SQL_INT:
      case KES_SQL_UNSIGNED_INT: {
        // Four bytes whatever the width; readers take the low-order end.
        // The number must fit the column's own type (an unsigned column
        // takes numbers above the signed range, a narrow one refuses what
        // its readers would cut short).
        if (!ConvertStringToValueBytes(text, &n, type, scratch, &bytes)) return 1;
        const uint64_t number = ReadIntegerValue(bytes, n, type);
        char four[4];
        // Low byte first: 258 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i) four[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
        if (AllocateAndCopyBytes(value, four, 4) != kResultSuccess) return kResultOutOfMemory;
        *length = 4;
        return 1;
      }
      case KES_SQL_BOOLEAN: {
        // Only "false", in any case, gives 0; any other text, "0" included, gives 1.
        const char b = CompareStringNoCase(text, "false") == 0 ? 0 : 1;
        if (AllocateAndCopyBytes(value, &b, 1) != kResultSuccess) return kResultOutOfMemory;
        *length = 1;
        return 1;
      }
      case KES_SQL_DATE:
      case KES_SQL_TIME:
      case KES_SQL_DATETIME: {
        int32_t packed = 0;
        *value = ConvertDateTextToValue(text, &packed, type);
        if (!*value) return kResultOutOfMemory;
        *length = packed;
        return 1;
      }
      case KES_SQL_NOT_SUPPORTED_TYPE:
        return 1;
      default: {
        // Integers of 64 bits, floats, texts; and (our choice) the unsigned
        // small, real, decimal, numeric and large-object types by their text.
        if (!ConvertStringToValueBytes(text, &n, type, scratch, &bytes)) return 1;
        if (AllocateAndCopyBytes(value, bytes, n) != kResultSuccess) return kResultOutOfMemory;
        *length = n;
        return 1;
      }
    }
  });
}

bool LoadTableDataFromXMLFile(const char* path) {
  return NoThrow<bool>("LoadTableDataFromXMLFile", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside LoadTableDataFromXMLFile() @@@@@ \n");
    XmlErrorsToLog errors(path ? path : "");
    // XML_PARSE_NONET forbids network fetches; XML_PARSE_BIG_LINES keeps line numbers above 65535
    // correct for Mistake.
    xmlDoc* doc =
        path ? xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES) : nullptr;
    if (!doc) {
      LogError("error: could not parse file file.xml\n");
      return false;
    }
    // ImportDocument frees the document on every path.
    return ImportDocument(doc, "Cannot construct table data from XML file.\n");
  });
}

bool LoadTableDataFromXMLBuffer(const char* buffer, int32_t size) {
  return NoThrow<bool>("LoadTableDataFromXMLBuffer", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside LoadTableDataFromXMLBuffer() @@@@@ \n");
    XmlErrorsToLog errors("buffer");
    xmlDoc* doc = buffer && size > 0 ? xmlReadMemory(buffer, size, nullptr, nullptr,
                                                     XML_PARSE_NONET | XML_PARSE_BIG_LINES)
                                     : nullptr;
    if (!doc) {
      LogError("error: could not parse file file.xml\n");
      return false;
    }
    return ImportDocument(doc, "Cannot construct table data from XML buffer.\n");
  });
}

StringHashTable* LoadTableDataFromXMLNode(_xmlDoc* document, _xmlNode* node) {
  return NoThrow<StringHashTable*>("LoadTableDataFromXMLNode", nullptr, [&]() -> StringHashTable* {
    // The caller's document and node are not freed; on success the caller gets the symbol map and
    // frees it with FreeXmlSymbolMap.
    if (!document || !node) return nullptr;
    auto* symbols = static_cast<StringHashTable*>(calloc(1, sizeof(StringHashTable)));
    if (!symbols || !InitHashTable(symbols, 50)) {
      free(symbols);
      return nullptr;
    }
    if (!ImportChildren(document, node, symbols)) {
      LogError("Cannot construct table data from buffer node.\n");
      FreeXmlSymbolMap(symbols);
      return nullptr;
    }
    return symbols;
  });
}

void FreeXmlSymbolMap(StringHashTable* symbols) {
  NoThrowVoid("FreeXmlSymbolMap", [&]() {
    if (!symbols) return;
    // Frees each heap int before the table itself.
    for (int32_t b = 0; symbols->buckets && b < symbols->bucketCount; ++b) {
      for (HashEntry* e = symbols->buckets[b]; e; e = e->next) free(e->value);
    }
    FreeHashTable(symbols);
    free(symbols);
  });
}
