// The data-dictionary loader.  Stage one walks the document with libxml2's
// streaming text reader and builds, per table element, a small tag tree
// (XmlTagInfo); stage two turns a complete tree into a TableDefn.  Every
// loop consumes a node or ends, so no input can make it spin, and a table
// that is cut short is freed, never registered half-built.
#include "model/data_dictionary.h"

#include "model/xml_errors.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/column_value.h"
#include "model/table_defn.h"
#include "platform/machine.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Where each loaded table was defined, for the messages that name a second
// definition and for TableDefnOrigin.
struct Origin {
  std::string file;
  int32_t line;
};
std::map<std::string, Origin> gs_origins;  // by table name, upper case
std::mutex gs_originsMutex;

std::string OriginKey(const char* table) {
  std::string key = table ? table : "";
  for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return key;
}

// One mistake of a dictionary document at ERROR, pointing at its place:
// "FILE:LINE: text".
void Mistake(const char* source, int32_t line, const char* format, ...) HV_PRINTF_FORMAT(3, 4);
void Mistake(const char* source, int32_t line, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogError("%s:%d: %s\n", source ? source : "(dictionary)", static_cast<int>(line), text);
}

constexpr size_t kMaxListName = 127;
constexpr size_t kMaxPath = 259;
constexpr const char kListName[] = "datadictionary.txt";

// ---------------------------------------------------------------------------
// The tag tree.

struct XmlTagInfo {
  char* tagName;
  char** attributeNames;
  char** attributeValues;
  int32_t attributeCount;
  char** values;
  int32_t valueCount;
  XmlTagInfo* child;
  XmlTagInfo* sibling;
  int32_t line;  // of the element in its document; 0 when unknown
};

void FreeXmlTagInfoList(XmlTagInfo* node) {
  // Children and siblings first; siblings iteratively so long lists (many
  // columns) need no deep recursion.
  while (node) {
    XmlTagInfo* next = node->sibling;
    FreeXmlTagInfoList(node->child);
    for (int32_t i = 0; i < node->attributeCount; ++i) {
      free(node->attributeNames[i]);
      free(node->attributeValues[i]);
    }
    free(node->attributeNames);
    free(node->attributeValues);
    for (int32_t i = 0; i < node->valueCount; ++i) free(node->values[i]);
    free(node->values);
    free(node->tagName);
    free(node);
    node = next;
  }
}

struct TreeDeleter {
  void operator()(XmlTagInfo* node) const { FreeXmlTagInfoList(node); }
};

XmlTagInfo* NewTag(const char* name) {
  auto* node = static_cast<XmlTagInfo*>(calloc(1, sizeof(XmlTagInfo)));
  if (!node) return nullptr;
  if (AllocateAndCopyString(&node->tagName, name) != kResultSuccess) {
    free(node);
    return nullptr;
  }
  return node;
}

bool AddValue(XmlTagInfo* node, const char* text) {
  auto* grown = static_cast<char**>(
      realloc(node->values, sizeof(char*) * (static_cast<size_t>(node->valueCount) + 1)));
  if (!grown) return false;
  node->values = grown;
  char* copy = nullptr;
  if (AllocateAndCopyString(&copy, text) != kResultSuccess) return false;
  node->values[node->valueCount++] = copy;
  return true;
}

const char* FirstValue(const XmlTagInfo* node) {
  return node && node->valueCount > 0 ? node->values[0] : nullptr;
}

const char* FirstAttributeValue(const XmlTagInfo* node) {
  return node && node->attributeCount > 0 ? node->attributeValues[0] : nullptr;
}

const char* AttributeValue(const XmlTagInfo* node, const char* name) {
  for (int32_t i = 0; node && i < node->attributeCount; ++i) {
    if (strcmp(node->attributeNames[i], name) == 0) return node->attributeValues[i];
  }
  return nullptr;
}

bool Named(const XmlTagInfo* node, const char* name) {
  return node && strcmp(node->tagName, name) == 0;
}

// Appends children in order: the first becomes the parent's child, each
// later one the sibling of the one before.
class ChildChain {
 public:
  explicit ChildChain(XmlTagInfo* parent) : parent_(parent) {}
  void Add(XmlTagInfo* node) {
    if (last_) {
      last_->sibling = node;
    } else {
      parent_->child = node;
    }
    last_ = node;
  }
  bool Empty() const { return last_ == nullptr; }

 private:
  XmlTagInfo* parent_;
  XmlTagInfo* last_ = nullptr;
};

// ---------------------------------------------------------------------------
// The reader.

// The text reader reduced to the nodes that matter: start and end
// elements, text and CDATA.  Comments, whitespace and the like are skipped.
class Reader {
 public:
  explicit Reader(xmlTextReaderPtr reader) : reader_(reader) {}

  // 1 on a node, 0 at the end of the document, -1 on a reader error.
  int Next() {
    for (;;) {
      status_ = xmlTextReaderRead(reader_);
      if (status_ != 1) return status_;
      type_ = xmlTextReaderNodeType(reader_);
      if (type_ == XML_READER_TYPE_ELEMENT || type_ == XML_READER_TYPE_END_ELEMENT ||
          type_ == XML_READER_TYPE_TEXT || type_ == XML_READER_TYPE_CDATA) {
        depth_ = xmlTextReaderDepth(reader_);
        name_ = reinterpret_cast<const char*>(xmlTextReaderConstName(reader_));
        if (!name_) name_ = "";
        empty_ = type_ == XML_READER_TYPE_ELEMENT && xmlTextReaderIsEmptyElement(reader_) == 1;
        return 1;
      }
    }
  }

  int status() const { return status_; }
  int depth() const { return depth_; }
  const char* name() const { return name_; }
  bool empty() const { return empty_; }
  bool IsStart() const { return type_ == XML_READER_TYPE_ELEMENT; }
  bool IsText() const { return type_ == XML_READER_TYPE_TEXT || type_ == XML_READER_TYPE_CDATA; }
  bool IsStart(const char* name) const {
    return IsStart() && CompareStringNoCase(name_, name) == 0;
  }
  bool IsEndAt(int depth) const { return type_ == XML_READER_TYPE_END_ELEMENT && depth_ == depth; }
  const char* Value() const {
    return reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
  }

  // Reads on until the end tag at depth (the current node may be it).
  // 1 there, otherwise the reader's status.
  int SkipToEndAt(int depth) {
    while (!IsEndAt(depth)) {
      if (Next() != 1) return status_;
    }
    return 1;
  }
  // Past the current element's content: on its end tag, or on the element
  // itself when it is empty.
  int SkipElement() {
    if (!IsStart() || empty_) return 1;
    return SkipToEndAt(depth_);
  }

  // A node for the current element with the attributes the dictionary
  // uses, in their fixed order; any other attribute is reported.
  XmlTagInfo* NewElementTag(const char* tagName) {
    XmlTagInfo* node = NewTag(tagName);
    if (!node) return nullptr;
    xmlNodePtr current = xmlTextReaderCurrentNode(reader_);
    node->line = current ? static_cast<int32_t>(xmlGetLineNo(current)) : 0;
    const int count = xmlTextReaderAttributeCount(reader_);
    if (count <= 0) return node;
    static const char* const kKept[] = {"name", "system", "reference-table-name",
                                        "isbidirectional"};
    node->attributeNames = static_cast<char**>(calloc(4, sizeof(char*)));
    node->attributeValues = static_cast<char**>(calloc(4, sizeof(char*)));
    if (!node->attributeNames || !node->attributeValues) {
      FreeXmlTagInfoList(node);
      return nullptr;
    }
    for (const char* attribute : kKept) {
      xmlChar* value = xmlTextReaderGetAttribute(reader_, BAD_CAST attribute);
      if (!value) continue;
      const int32_t at = node->attributeCount;
      const bool copied =
          AllocateAndCopyString(&node->attributeNames[at], attribute) == kResultSuccess &&
          AllocateAndCopyString(&node->attributeValues[at], reinterpret_cast<char*>(value)) ==
              kResultSuccess;
      xmlFree(value);
      if (!copied) {
        free(node->attributeNames[at]);
        free(node->attributeValues[at]);
        node->attributeNames[at] = node->attributeValues[at] = nullptr;
        FreeXmlTagInfoList(node);
        return nullptr;
      }
      ++node->attributeCount;
    }
    if (node->attributeCount < count) LogError("\n Not all Attributes were read\n");
    return node;
  }

 private:
  xmlTextReaderPtr reader_;
  int status_ = 1;
  int type_ = 0;
  int depth_ = 0;
  const char* name_ = "";
  bool empty_ = false;
};

enum class Text { kOk, kMissingEnd, kFailed };

// The text of the current element (adjacent text and CDATA joined); none
// for an empty element.  kMissingEnd when anything but its end tag follows
// the text; kFailed when the reader fails or memory runs out.
Text ReadText(Reader& r, std::string* text, bool* present) {
  *present = false;
  text->clear();
  if (r.empty()) return Text::kOk;
  const int depth = r.depth();
  if (r.Next() != 1) return Text::kFailed;
  while (r.IsText()) {
    const char* value = r.Value();
    if (value) text->append(value);
    *present = true;
    if (r.Next() != 1) return Text::kFailed;
  }
  return r.IsEndAt(depth) ? Text::kOk : Text::kMissingEnd;
}

// A node named tagName for the current element holding its text.  On a
// missing end tag the node is still made (with the text read) and *missing
// is set.  None when the reader failed or memory ran out.
XmlTagInfo* TextTag(Reader& r, const char* tagName, bool* missing) {
  *missing = false;
  XmlTagInfo* node = r.NewElementTag(tagName);
  if (!node) return nullptr;
  std::string text;
  bool present = false;
  const Text result = ReadText(r, &text, &present);
  if (result == Text::kFailed || (present && !AddValue(node, text.c_str()))) {
    FreeXmlTagInfoList(node);
    return nullptr;
  }
  *missing = result == Text::kMissingEnd;
  return node;
}

// Outcome of reading one list: kOk (also when a list was abandoned after a
// logged missing end tag) or kFailed (the table is abandoned).
enum class Stage { kOk, kFailed };

// What a list's visitor says after one child element.
enum class Step { kNext, kDone, kFailed };

// Calls visit(depth of the list) on each element inside the current one,
// until the list's end tag; kDone ends the list early, kFailed abandons it.
template <typename Visit>
Stage ForEachChildElement(Reader& r, Visit visit) {
  if (r.empty()) return Stage::kOk;
  const int depth = r.depth();
  for (;;) {
    if (r.Next() != 1) return Stage::kFailed;
    if (r.IsEndAt(depth)) return Stage::kOk;
    if (!r.IsStart()) continue;
    const Step step = visit(depth);
    if (step == Step::kDone) return Stage::kOk;
    if (step == Step::kFailed) return Stage::kFailed;
  }
}

// Abandons the list at depth after a logged missing end tag.
Step AbandonList(Reader& r, int depth) {
  return r.SkipToEndAt(depth) == 1 ? Step::kDone : Step::kFailed;
}

Step Skip(Reader& r) { return r.SkipElement() == 1 ? Step::kNext : Step::kFailed; }

// allowed-values: one node "value" with every listed value, or the nodes
// "from" and "to" with one bound each.
Stage ParseAllowedValues(Reader& r, ChildChain& properties) {
  XmlTagInfo* values = nullptr;
  return ForEachChildElement(r, [&](int depth) {
    bool missing = false;
    const char* message = nullptr;
    if (r.IsStart("value")) {
      if (!values) {
        values = r.NewElementTag("value");
        if (!values) return Step::kFailed;
        properties.Add(values);
      }
      std::string text;
      bool present = false;
      const Text result = ReadText(r, &text, &present);
      if (result == Text::kFailed) return Step::kFailed;
      if (!AddValue(values, text.c_str())) {
        LogError("MEMORY_ALLOCATION_FAILURE\n");
        return Step::kFailed;
      }
      missing = result == Text::kMissingEnd;
      message = "\n No ending Value tag\n";
    } else if (r.IsStart("from") || r.IsStart("to")) {
      const bool from = r.IsStart("from");
      XmlTagInfo* bound = TextTag(r, from ? "from" : "to", &missing);
      if (!bound) return Step::kFailed;
      properties.Add(bound);
      message = from ? "\nNo Ending FROM tag \n" : "\nNo ending TO tag \n";
    } else {
      return Skip(r);
    }
    if (!missing) return Step::kNext;
    LogError("%s", message);
    return AbandonList(r, depth);
  });
}

// uniquevalue-generation: a node "generator-name" with the sequence name.
Stage ParseGenerator(Reader& r, ChildChain& properties) {
  return ForEachChildElement(r, [&](int depth) {
    if (!r.IsStart("generator-name")) return Skip(r);
    bool missing = false;
    XmlTagInfo* node = TextTag(r, "generator-name", &missing);
    if (!node) return Step::kFailed;
    properties.Add(node);
    return missing ? AbandonList(r, depth) : Step::kNext;
  });
}

// The property elements of one column, as children of the column node.
Stage ParseColumnProperties(Reader& r, XmlTagInfo* column) {
  ChildChain properties(column);
  return ForEachChildElement(r, [&](int depth) {
    if (r.depth() != depth + 1) return Step::kNext;
    if (r.IsStart("uniquevalue-generation")) {
      return ParseGenerator(r, properties) == Stage::kOk ? Step::kNext : Step::kFailed;
    }
    if (r.IsStart("allowed-values")) {
      return ParseAllowedValues(r, properties) == Stage::kOk ? Step::kNext : Step::kFailed;
    }
    bool missing = false;
    XmlTagInfo* node = TextTag(r, r.name(), &missing);
    if (!node) return Step::kFailed;
    properties.Add(node);
    if (missing && r.SkipToEndAt(depth + 1) != 1) return Step::kFailed;
    return Step::kNext;
  });
}

// columns: each column a node with its attributes, chained in order.  Any
// element other than column ends the list.
Stage ParseColumnsTag(Reader& r, XmlTagInfo* columns) {
  ChildChain chain(columns);
  return ForEachChildElement(r, [&](int) {
    if (!r.IsStart("column")) return Step::kDone;
    XmlTagInfo* column = r.NewElementTag(r.name());
    if (!column) return Step::kFailed;
    chain.Add(column);
    return ParseColumnProperties(r, column) == Stage::kOk ? Step::kNext : Step::kFailed;
  });
}

// A node for a text element of a key list; a missing end tag is logged
// with message and abandons the list at listDepth.
Step KeyText(Reader& r, ChildChain& chain, const char* message, int listDepth) {
  bool missing = false;
  XmlTagInfo* node = TextTag(r, r.name(), &missing);
  if (!node) return Step::kFailed;
  chain.Add(node);
  if (!missing) return Step::kNext;
  LogError("%s", message);
  return AbandonList(r, listDepth);
}

// primary-key: one node per primary-key-column holding its text.
Stage ParsePrimaryKey(Reader& r, XmlTagInfo* key) {
  ChildChain chain(key);
  return ForEachChildElement(r, [&](int depth) {
    if (!r.IsStart("primary-key-column")) return Skip(r);
    return KeyText(r, chain, "\nMissing primary-key-column end tag\n", depth);
  });
}

// fk-columns: the fk-column pairs, each a node fk-local-column and its
// sibling fk-reference-column.  A missing end tag abandons the pairs.
Stage ParseFkColumns(Reader& r, XmlTagInfo* columns) {
  ChildChain pairs(columns);
  return ForEachChildElement(r, [&](int listDepth) {
    if (!r.IsStart("fk-column")) {
      LogError("\nMissing end FK-COLUMNS\n");
      return AbandonList(r, listDepth);
    }
    XmlTagInfo* pair = r.NewElementTag(r.name());
    if (!pair) return Step::kFailed;
    pairs.Add(pair);
    ChildChain chain(pair);
    bool abandoned = false;
    const Stage stage = ForEachChildElement(r, [&](int) {
      const bool local = r.IsStart("fk-local-column");
      if (!local && !r.IsStart("fk-reference-column")) return Skip(r);
      const Step step = KeyText(r, chain,
                                local ? "\n Missing endof FK-LOCAL-COLUMN tag\n"
                                      : "\nMissing endof FK-REFERENCE-COLUMN\n",
                                listDepth);
      abandoned = step == Step::kDone;
      return step;
    });
    if (stage != Stage::kOk) return Step::kFailed;
    return abandoned ? Step::kDone : Step::kNext;
  });
}

// foreign-key: its first child a node named after the element that comes
// first (fk-columns when well formed), then fk-constraints.
Stage ParseForeignKey(Reader& r, XmlTagInfo* key) {
  ChildChain chain(key);
  return ForEachChildElement(r, [&](int depth) {
    if (r.IsStart("fk-constraints") && !chain.Empty()) {
      return KeyText(r, chain, "\nMissing endof FK-CONSTRAINTS tag\n", depth);
    }
    if (!chain.Empty()) return Skip(r);
    XmlTagInfo* first = r.NewElementTag(r.name());
    if (!first) return Step::kFailed;
    chain.Add(first);
    if (!r.IsStart("fk-columns")) return Skip(r);
    return ParseFkColumns(r, first) == Stage::kOk ? Step::kNext : Step::kFailed;
  });
}

Stage ParseForeignKeys(Reader& r, XmlTagInfo* keys) {
  ChildChain chain(keys);
  return ForEachChildElement(r, [&](int) {
    if (!r.IsStart("foreign-key")) return Skip(r);
    XmlTagInfo* key = r.NewElementTag(r.name());
    if (!key) return Step::kFailed;
    chain.Add(key);
    return ParseForeignKey(r, key) == Stage::kOk ? Step::kNext : Step::kFailed;
  });
}

bool EndsTable(const Reader& r) {
  return xmlStrcmp(BAD_CAST r.name(), BAD_CAST "table") == 0 ||
         xmlStrcmp(BAD_CAST r.name(), BAD_CAST "data-dictionary") == 0;
}

// Stage one for the table element under the reader: its tag tree, or none
// when the table was cut short (reader failure or no memory).
XmlTagInfo* ParseTableTag(Reader& r) {
  std::unique_ptr<XmlTagInfo, TreeDeleter> table(r.NewElementTag(r.name()));
  if (!table) return nullptr;
  if (const char* name = FirstAttributeValue(table.get())) LogTrace("Parsing table %s\n", name);
  if (r.empty()) return table.release();
  const int depth = r.depth();
  if (r.Next() != 1) {
    LogError("\nxmlTextReaderRead returned error \n");
    return nullptr;
  }
  ChildChain chain(table.get());
  for (;; r.Next()) {
    if (r.status() != 1) return nullptr;
    // Its own end tag, or another table or data-dictionary tag, ends it.
    if (r.IsEndAt(depth) || EndsTable(r)) break;
    if (!r.IsStart() || r.depth() != depth + 1) continue;
    if (r.IsStart("description")) {
      bool missing = false;
      XmlTagInfo* node = TextTag(r, r.name(), &missing);
      if (!node) return nullptr;
      if (!chain.Empty()) LogError("\nDescription tag ambiguity \n");
      chain.Add(node);
      if (missing && r.SkipToEndAt(depth + 1) != 1) return nullptr;
      continue;
    }
    const bool columns = r.IsStart("columns");
    const bool primary = r.IsStart("primary-key");
    const bool foreign = r.IsStart("foreign-keys");
    if (!columns && !primary && !foreign) {
      if (r.SkipElement() != 1) return nullptr;
      continue;
    }
    XmlTagInfo* node = r.NewElementTag(r.name());
    if (!node) return nullptr;
    chain.Add(node);
    const Stage stage = columns   ? ParseColumnsTag(r, node)
                        : primary ? ParsePrimaryKey(r, node)
                                  : ParseForeignKeys(r, node);
    if (stage != Stage::kOk) return nullptr;
  }
  return table.release();
}

// ---------------------------------------------------------------------------
// Stage two.

struct ColumnProperties {
  int32_t dataTypeLine = 0;
  int32_t maxSizeLine = 0;
  int32_t defaultLine = 0;
  const char* maxSizeText = nullptr;
  const char* dataType = nullptr;
  bool hasDataType = false;
  uint8_t nullable = 1;
  int32_t maxSize = 0;
  const char* description = nullptr;
  const char* defaultText = nullptr;
  const char* generatorName = nullptr;
  uint8_t unique = 0;
  AllowedValues* allowed = nullptr;
  int32_t allowedLine = 0;
  bool rowVersion = false;
  int32_t rowVersionLine = 0;
};

// Reads one column's property nodes; false drops the table (logged).
bool ReadColumnProperties(const XmlTagInfo* column, ColumnProperties* p) {
  for (const XmlTagInfo* prop = column->child; prop; prop = prop->sibling) {
    const char* text = FirstValue(prop);
    if (Named(prop, "data-type")) {
      p->dataType = text;
      p->hasDataType = true;
      p->dataTypeLine = prop->line;
    } else if (Named(prop, "nullable")) {
      p->nullable = text && CompareStringNoCase(text, "true") == 0 ? 1 : 0;
    } else if (Named(prop, "max-size")) {
      p->maxSize = text ? ConvertStringToInt(text) : 0;
      p->maxSizeText = text;
      p->maxSizeLine = prop->line;
    } else if (Named(prop, "description")) {
      p->description = text;
    } else if (Named(prop, "default-value")) {
      p->defaultText = text;
      p->defaultLine = prop->line;
    } else if (Named(prop, "generator-name")) {
      p->generatorName = text;
    } else if (Named(prop, "unique")) {
      p->unique = text && strcmp(text, "true") == 0 ? 1 : 0;
    } else if (Named(prop, "row-version")) {
      p->rowVersion = text && CompareStringNoCase(text, "true") == 0;
      p->rowVersionLine = prop->line;
    } else if (Named(prop, "value") || Named(prop, "from")) {
      const bool range = Named(prop, "from");
      if (range && !Named(prop->sibling, "to")) {
        LogError("In the allowed values attribute, 'to' tag is missing.\n");
        return false;
      }
      const char* bounds[2] = {text, range ? FirstValue(prop->sibling) : nullptr};
      AllowedValues* allowed = range ? CreateAllowedValues(bounds, 2, 1)
                                     : CreateAllowedValues(prop->values, prop->valueCount, 0);
      if (!allowed) {
        LogError("Cannot copy allowed values.\n");
        return false;
      }
      FreeAllowedValues(p->allowed);
      p->allowed = allowed;
      p->allowedLine = prop->line;
      if (range) prop = prop->sibling;
    }
  }
  return true;
}

// The entries of one foreign-key node, appended to constraints; a key that
// names no table or lacks its column list is dropped with an error line.
bool AddForeignKeys(const char* table, const XmlTagInfo* key, ConstraintDefn* constraints) {
  const char* referenceTable = AttributeValue(key, "reference-table-name");
  const char* bidirectional = AttributeValue(key, "isbidirectional");
  const XmlTagInfo* columns = key->child;
  if (!Named(columns, "fk-columns")) {
    LogDebug("fk-columns tag not found \n");
    LogError("Foreign key of table %s without fk-columns: the foreign key is dropped\n", table);
    return true;
  }
  if (!referenceTable) {
    LogError("Foreign key of table %s without reference-table-name: the foreign key is dropped\n",
             table);
    return true;
  }
  const XmlTagInfo* constraint = columns->sibling;
  const uint8_t cascade = Named(constraint, "fk-constraints") && FirstValue(constraint) &&
                                  strcmp(FirstValue(constraint), "ON-DELETE-CASCADE") == 0
                              ? 1
                              : 0;
  bool first = true;
  for (const XmlTagInfo* pair = columns->child; pair; pair = pair->sibling) {
    const XmlTagInfo* local = pair->child;
    const XmlTagInfo* reference = local ? local->sibling : nullptr;
    const char* localName = Named(local, "fk-local-column") ? FirstValue(local) : nullptr;
    const char* referenceName =
        Named(reference, "fk-reference-column") ? FirstValue(reference) : nullptr;
    if (!localName || !referenceName) {
      LogError("Foreign key of table %s to %s: a column pair without both names is dropped\n",
               table, referenceTable);
      continue;
    }
    const uint8_t bidi = first && bidirectional && strcmp(bidirectional, "true") == 0 ? 1 : 0;
    first = false;
    ForeignKeyEntry* entry =
        CreateForeignKeyEntry(localName, referenceName, referenceTable, cascade, 0, bidi);
    if (!entry || AddForeignKeyEntry(constraints, entry) != kResultSuccess) {
      FreeForeignKeyEntry(entry);
      return false;
    }
  }
  return true;
}

// A name from the dictionary that reaches SQL must be a plain identifier;
// any other is refused with its file, and the table it belongs to is left
// out.
bool IdentifierOrRefused(const char* name, const char* what, const char* table, const char* source,
                         int32_t line) {
  if (!name || IsSqlIdentifier(name)) return true;
  LogError(
      "%s:%d: %s name \"%s\" of table %s is not an identifier (a letter or underscore, then "
      "letters, digits or underscores, at most %zu): the table is left out\n",
      source ? source : "(dictionary)", static_cast<int>(line), what, name,
      table ? table : "(unnamed)", kMaxIdentifier);
  return false;
}

bool HasColumn(Vector* columns, const char* name) {
  for (VectorNode* n = columns ? columns->head : nullptr; n; n = n->next) {
    if (CompareStringNoCase(static_cast<ColumnDefnEntry*>(n->data)->name, name) == 0) return true;
  }
  return false;
}

// The local columns of a foreign key must be columns of its table.
void CheckForeignKeyColumns(const XmlTagInfo* key, Vector* columns, const char* table,
                            const char* source) {
  const XmlTagInfo* list = key->child;
  if (!Named(list, "fk-columns")) return;
  for (const XmlTagInfo* pair = list->child; pair; pair = pair->sibling) {
    const XmlTagInfo* local = pair->child;
    if (local && FirstValue(local) && !HasColumn(columns, FirstValue(local))) {
      Mistake(source, local->line, "foreign-key column %s of table %s is not a column of the table",
              FirstValue(local), table);
    }
  }
}

// After a whole dictionary: every foreign key must lead to a defined table
// and column.
void CheckForeignKeyTargets() {
  std::lock_guard<std::mutex> guard(gs_originsMutex);
  Vector* tables = GetTableDefnList();
  for (VectorNode* t = tables ? tables->head : nullptr; t; t = t->next) {
    const auto* defn = static_cast<TableDefn*>(t->data);
    Vector* keys = defn->constraints ? defn->constraints->foreignKeys : nullptr;
    for (VectorNode* k = keys ? keys->head : nullptr; k; k = k->next) {
      const auto* fk = static_cast<ForeignKeyEntry*>(k->data);
      const auto origin =
          gs_origins.find(OriginKey(defn->name) + "/" + OriginKey(fk->referenceTable));
      const char* file = origin != gs_origins.end() ? origin->second.file.c_str() : "(dictionary)";
      const int32_t line = origin != gs_origins.end() ? origin->second.line : 0;
      if (!GetTableDefn(fk->referenceTable)) {
        Mistake(file, line, "foreign key of table %s refers to table %s, which is not defined",
                defn->name, fk->referenceTable ? fk->referenceTable : "(none)");
      } else if (fk->referenceColumn &&
                 !GetColumnDefnEntry(fk->referenceTable, fk->referenceColumn)) {
        Mistake(file, line, "foreign key of table %s refers to column %s, which table %s lacks",
                defn->name, fk->referenceColumn, fk->referenceTable);
      }
    }
  }
}

// Stage two: registers the table a complete tree describes.
void CreateTableDefnFromTagInfo(const XmlTagInfo* table, const char* source) {
  const char* tableName = FirstAttributeValue(table);
  const XmlTagInfo* node = table->child;
  if (!node) return;
  const char* description = nullptr;
  if (Named(node, "description")) {
    description = FirstValue(node);
    node = node->sibling;
    if (!node) return;
  }
  if (!Named(node, "columns") || !node->child) return;
  if (!tableName) {
    LogError("A table without a name attribute is dropped\n");
    return;
  }
  if (!IdentifierOrRefused(tableName, "table", tableName, source, table->line)) return;
  const XmlTagInfo* columnsNode = node;
  const bool definedBefore = GetTableDefn(tableName) != nullptr;
  if (definedBefore) {
    std::lock_guard<std::mutex> guard(gs_originsMutex);
    const auto first = gs_origins.find(OriginKey(tableName));
    if (first != gs_origins.end()) {
      Mistake(source, table->line, "table %s is defined again (first at %s:%d)", tableName,
              first->second.file.c_str(), static_cast<int>(first->second.line));
    }
  }
  // Every name below the table: columns, keys, foreign keys.
  for (const XmlTagInfo* column = columnsNode->child; column; column = column->sibling) {
    if (!IdentifierOrRefused(FirstAttributeValue(column), "column", tableName, source,
                             column->line))
      return;
  }
  for (const XmlTagInfo* n = columnsNode->sibling; n; n = n->sibling) {
    if (Named(n, "primary-key")) {
      for (const XmlTagInfo* key = n->child; key; key = key->sibling) {
        if (!IdentifierOrRefused(FirstValue(key), "primary-key column", tableName, source,
                                 key->line))
          return;
      }
    } else if (Named(n, "foreign-keys")) {
      for (const XmlTagInfo* key = n->child; key; key = key->sibling) {
        if (!IdentifierOrRefused(AttributeValue(key, "reference-table-name"), "reference table",
                                 tableName, source, key->line)) {
          return;
        }
        const XmlTagInfo* columns = key->child;
        for (const XmlTagInfo* pair = columns ? columns->child : nullptr; pair;
             pair = pair->sibling) {
          for (const XmlTagInfo* c = pair->child; c; c = c->sibling) {
            if (!IdentifierOrRefused(FirstValue(c), "foreign-key column", tableName, source,
                                     c->line)) {
              return;
            }
          }
        }
      }
    }
  }

  Vector* columns = CreateVector();
  if (!columns) return;
  ColumnDefnEntry* versionColumn = nullptr;
  int32_t versionLine = 0;
  for (const XmlTagInfo* column = columnsNode->child; column; column = column->sibling) {
    const char* columnName = FirstAttributeValue(column);
    if (!columnName) {
      LogError("A column without a name attribute in table %s: the table is dropped\n", tableName);
      FreeColumnDefnList(columns);
      return;
    }
    ColumnProperties p;
    if (!ReadColumnProperties(column, &p)) {
      FreeAllowedValues(p.allowed);
      FreeColumnDefnList(columns);
      return;
    }
    uint8_t type = GetDataTypeFromName(p.dataType);
    if (!p.dataType) {
      LogError("Column data type not supported - Error while creating column definition.\n");
      type = KES_SQL_NOT_SUPPORTED_TYPE;
    } else if (type == KES_SQL_NOT_SUPPORTED_TYPE) {
      Mistake(source, p.dataTypeLine ? p.dataTypeLine : column->line,
              "unknown type name \"%s\" of column %s in table %s (nearest accepted name: %s)",
              p.dataType, columnName, tableName, NearestDataTypeName(p.dataType));
    }
    if (p.maxSizeText && p.maxSize == -1) {
      Mistake(source, p.maxSizeLine, "max-size \"%s\" of column %s in table %s is not a number",
              p.maxSizeText, columnName, tableName);
    }
    for (VectorNode* n = columns->head; n; n = n->next) {
      if (CompareStringNoCase(static_cast<ColumnDefnEntry*>(n->data)->name, columnName) == 0) {
        Mistake(source, column->line, "column %s of table %s is defined twice", columnName,
                tableName);
        break;
      }
    }
    const int32_t defaultLength =
        p.defaultText ? static_cast<int32_t>(strnlen(p.defaultText, INT32_MAX - 1)) : 0;
    ColumnDefnEntry* entry =
        CreateColumnDefn(columnName, type, p.defaultText, defaultLength, p.unique, p.generatorName,
                         p.description, p.maxSize, p.nullable, p.allowed);
    if (!entry || !AddElementData(columns, entry)) {
      FreeColumnDefn(entry);
      FreeColumnDefnList(columns);
      return;
    }
    // A row version counts whole numbers, one per table; the key check
    // waits for the keys below.
    if (p.rowVersion) {
      if (type < KES_SQL_TINYINT || type > KES_SQL_UNSIGNED_LONG_INT) {
        Mistake(source, p.rowVersionLine,
                "row-version column %s of table %s is not of an integer type", columnName,
                tableName);
      } else if (versionColumn) {
        Mistake(source, p.rowVersionLine,
                "table %s has a second row-version column %s (the first is %s)", tableName,
                columnName, versionColumn->name);
      } else {
        entry->rowVersion = 1;
        versionColumn = entry;
        versionLine = p.rowVersionLine;
      }
    }
    // The definition converted the default; none means it did not convert,
    // and a text the strict rules read as another value ("zero" as 0) is as
    // wrong.
    if (p.defaultText && type != KES_SQL_NOT_SUPPORTED_TYPE &&
        (!entry->defaultValue || !TextKeepsItsValue(p.defaultText, type))) {
      Mistake(source, p.defaultLine,
              "default value \"%s\" of column %s in table %s does not convert to %s", p.defaultText,
              columnName, tableName, GetDataTypeName(type));
    }
    const AllowedValues* allowed = entry->allowedValues;
    for (int32_t i = 0;
         allowed && allowed->values && (allowed->isRange ? i < 2 : !!allowed->values[i]); ++i) {
      const char* v = allowed->values[i];
      if (!v || TextKeepsItsValue(v, type)) continue;
      Mistake(source, p.allowedLine,
              "allowed value \"%s\" of column %s in table %s does not convert to %s", v, columnName,
              tableName, GetDataTypeName(type));
    }
  }

  ConstraintDefn* constraints = CreateConstraintDefn(nullptr, 0);
  if (!constraints) {
    FreeColumnDefnList(columns);
    return;
  }
  node = columnsNode->sibling;
  bool complete = true;
  if (Named(node, "primary-key")) {
    std::vector<const char*> keys;
    for (const XmlTagInfo* key = node->child; key; key = key->sibling) {
      keys.push_back(FirstValue(key));
      if (FirstValue(key) && !HasColumn(columns, FirstValue(key))) {
        Mistake(source, key->line, "primary-key column %s of table %s is not a column of the table",
                FirstValue(key), tableName);
      }
    }
    if (versionColumn) {
      for (const char* key : keys) {
        if (key && CompareStringNoCase(key, versionColumn->name) == 0) {
          Mistake(source, versionLine, "row-version column %s of table %s is a key column",
                  versionColumn->name, tableName);
          versionColumn->rowVersion = 0;
        }
      }
    }
    ConstraintDefn* withKeys = CreateConstraintDefn(keys.data(), static_cast<int32_t>(keys.size()));
    if (withKeys) {
      FreeConstraintDefn(constraints);
      constraints = withKeys;
    } else {
      complete = false;
    }
    node = node->sibling;
  }
  if (complete && Named(node, "foreign-keys")) {
    for (const XmlTagInfo* key = node->child; key && complete; key = key->sibling) {
      complete = AddForeignKeys(tableName, key, constraints);
      CheckForeignKeyColumns(key, columns, tableName, source);
    }
  }
  TableDefn* defn =
      complete ? CreateTableDefn(tableName, description, columns, constraints) : nullptr;
  if (!defn) {
    FreeColumnDefnList(columns);
    FreeConstraintDefn(constraints);
    return;
  }
  if (AddTableDefn(defn) != kResultSuccess) {
    FreeTableDefn(defn);
    return;
  }
  if (!definedBefore) {
    std::lock_guard<std::mutex> guard(gs_originsMutex);
    const std::string key = OriginKey(tableName);
    gs_origins.insert_or_assign(key, Origin{source ? source : "", table->line});
    for (const XmlTagInfo* n = columnsNode->sibling; n; n = n->sibling) {
      if (!Named(n, "foreign-keys")) continue;
      for (const XmlTagInfo* fk = n->child; fk; fk = fk->sibling) {
        const char* target = AttributeValue(fk, "reference-table-name");
        gs_origins.insert_or_assign(key + "/" + OriginKey(target),
                                    Origin{source ? source : "", fk->line});
      }
    }
  }
  LogTrace("Table definition %s loaded\n", tableName);
}

// ---------------------------------------------------------------------------
// The walk over one document.

void WalkDictionary(xmlTextReaderPtr handle, const char* source) {
  Reader r(handle);
  // Past the root element, whatever its name.
  if (r.Next() == 1) {
    while (r.Next() == 1) {
      if (r.IsStart() && xmlStrcmp(BAD_CAST r.name(), BAD_CAST "table") == 0) {
        std::unique_ptr<XmlTagInfo, TreeDeleter> tree(ParseTableTag(r));
        if (tree) CreateTableDefnFromTagInfo(tree.get(), source);
        if (r.status() != 1) break;
      } else if (r.IsStart() && xmlStrcmp(BAD_CAST r.name(), BAD_CAST "description") == 0) {
        // The dictionary's own description: its text and its end tag are
        // read and dropped.
        if (!r.empty() && (r.Next() != 1 || (r.IsText() && r.Next() != 1))) {
          LogError("\nNo Description end tag\n");
          break;
        }
      }
    }
  }
  if (r.status() < 0) LogError("%s : failed to parse\n", source);
}

// A name from a list file, refused when it is longer than the list allows.
bool AcceptListName(const std::string& name) {
  if (name.size() <= kMaxListName) return true;
  LogError("Data dictionary name longer than %zu characters refused: %.40s...\n", kMaxListName,
           name.c_str());
  return false;
}

bool AcceptPath(const std::string& path) {
  if (path.size() <= kMaxPath) return true;
  LogError("Path longer than %zu characters refused: %.40s...\n", kMaxPath, path.c_str());
  return false;
}

// Reads whitespace-separated names from the list and loads each one from
// prefix + name; the list is closed afterwards.
void LoadListedFiles(FILE* list, const std::string& prefix) {
  std::string name;
  for (;;) {
    int c = fgetc(list);
    const bool end = c == EOF;
    if (end || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!name.empty() && AcceptListName(name)) {
        const std::string path = prefix + name;
        if (AcceptPath(path)) {
          LogDebug("Opening %s\n", path.c_str());
          LoadDataDictFromXMLFile(path.c_str());
        }
      }
      name.clear();
      if (end) break;
      continue;
    }
    name.push_back(static_cast<char>(c));
  }
  fclose(list);
}

std::string Separator() { return std::string(1, plat::kPathSeparator); }

}  // namespace

bool XmlDataParser(const char* path) {
  return NoThrow<bool>("XmlDataParser", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside XmlDataParser() @@@@@ \n");
    if (!path) return true;
    xmlInitParser();
    XmlErrorsToLog errors(path);
    xmlTextReaderPtr reader =
        xmlReaderForFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES);
    if (!reader) {
      LogError("Unable to open %s\n", path);
      return true;
    }
    WalkDictionary(reader, path);
    xmlFreeTextReader(reader);
    return true;
  });
}

bool LoadDataDictFromXMLFile(const char* path) {
  LogTrace("\n\t@@@@@ Inside LoadDataDictFromXMLFile() @@@@@ \n");
  if (!path) return false;
  XmlDataParser(path);
  return true;
}

bool LoadDataDictFromXMLMemory(const char* bytes, int32_t length, const char* name) {
  return NoThrow<bool>("LoadDataDictFromXMLMemory", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside LoadDataDictFromXMLMemory() @@@@@ \n");
    if (!bytes || length < 0) return false;
    const char* source = name ? name : "(memory)";
    xmlInitParser();
    XmlErrorsToLog errors(source);
    xmlTextReaderPtr reader =
        xmlReaderForMemory(bytes, length, source, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES);
    if (!reader) {
      LogError("Unable to open %s\n", source);
      return true;
    }
    WalkDictionary(reader, source);
    xmlFreeTextReader(reader);
    return true;
  });
}

bool LoadAllDataDictFiles() {
  return NoThrow<bool>("LoadAllDataDictFiles", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside LoadAllDataDictFiles() @@@@@ \n");
    const std::string sep = Separator();
    const std::string directory = ".." + sep + "data" + sep;
    FILE* list = fopen((directory + kListName).c_str(), "r");
    std::string prefix = directory;
    if (!list && gv_tavrixRoot) {
      const std::string rootData = std::string(gv_tavrixRoot) + "/data/";
      const std::string rooted = rootData + kListName;
      if (AcceptPath(rooted)) {
        LogDebug("Opening %s\n", rooted.c_str());
        list = fopen(rooted.c_str(), "r");
        prefix = rootData;
      }
    }
    if (!list) {
      LogError("Cannot open DataDictionary File.\n");
      return false;
    }
    LoadListedFiles(list, prefix);
    CheckForeignKeyTargets();
    return true;
  });
}

bool LoadDataDictFiles(const char* directory) {
  return NoThrow<bool>("LoadDataDictFiles", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside LoadDataDictFiles() @@@@@ \n");
    if (!directory) return false;
    const std::string prefix = std::string(directory) + Separator();
    const std::string listPath = prefix + kListName;
    if (listPath.size() > kMaxPath) {
      AcceptPath(listPath);
      return false;
    }
    FILE* list = fopen(listPath.c_str(), "r");
    if (!list) return false;
    LoadListedFiles(list, prefix);
    CheckForeignKeyTargets();
    return true;
  });
}

bool GetTableDefnOrigin(const char* tableName, char** file, int32_t* line) {
  return NoThrow<bool>("GetTableDefnOrigin", false, [&]() -> bool {
    if (!tableName || !file || !line) return false;
    std::lock_guard<std::mutex> guard(gs_originsMutex);
    const auto found = gs_origins.find(OriginKey(tableName));
    if (found == gs_origins.end()) return false;
    *file = CopyOrNull(found->second.file.c_str());
    if (!*file) return false;
    *line = found->second.line;
    return true;
  });
}
