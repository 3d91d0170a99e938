/*
 * Reads a personality file from disk or from memory with libxml2 and flattens every element under
 * the root into a vector of element records, each a name plus copied attribute pairs. That vector
 * goes first to CreateIndexTable and then to CreateAndAddPersonalityDefn. Unknown elements and
 * attributes are logged with file and line but still collected. A table name that is not an SQL
 * identifier rejects the whole file before anything reaches the database. The parsed document is
 * freed once loading ends.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "datastore/personality_file.h"

#include "datastore/personality.h"
#include "datastore/personality_index.h"
#include "model/xml_errors.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Copies the node name and each attribute into newly allocated strings, so the record does not
// point into the libxml2 document. An attribute with no text gets an empty value. On any
// allocation failure the partly built pair and element are freed and null is returned, so callers
// get either a complete record or none.
XmlElementInfo* MakeElement(xmlDoc* doc, xmlNode* node) {
  auto* element = static_cast<XmlElementInfo*>(calloc(1, sizeof(XmlElementInfo)));
  if (!element) return nullptr;
  AllocateAndCopyString(&element->name, reinterpret_cast<const char*>(node->name));
  element->attributes = CreateVector();
  if (!element->name || !element->attributes) {
    FreeXmlElement(element);
    return nullptr;
  }
  for (xmlAttr* a = node->properties; a; a = a->next) {
    auto* pair = static_cast<XmlAttributePair*>(calloc(1, sizeof(XmlAttributePair)));
    // The third argument makes libxml2 substitute entity contents while joining the attribute's
    // child nodes into one string. That string is freed right after copying, before the failure
    // check, so every path releases it.
    xmlChar* text = xmlNodeListGetString(doc, a->children, 1);
    if (pair) {
      AllocateAndCopyString(&pair->name, reinterpret_cast<const char*>(a->name));
      AllocateAndCopyString(&pair->value, text ? reinterpret_cast<const char*>(text) : "");
    }
    if (text) xmlFree(text);
    if (!pair || !pair->name || !pair->value ||
        AddElementData(element->attributes, pair) != kResultSuccess) {
      if (pair) {
        free(pair->name);
        free(pair->value);
        free(pair);
      }
      FreeXmlElement(element);
      return nullptr;
    }
  }
  return element;
}

// The elements a personality file has and the attributes each takes; any
// other is reported with its place (and left as the reader leaves it).
void ReportUnknown(xmlDoc* doc, const xmlNode* node) {
  struct Known {
    const char* element;
    std::vector<const char*> attributes;
  };
  // Element and attribute names are matched case-insensitively, so a lowercase "dominanttableid"
  // on DominantTableConfig passes. Unknown names are only reported; they stay in the collected
  // records.
  static const Known kKnown[] = {
      {"DominantTableConfig", {"DOMINANTTABLEID", "isindexed", "nonindexlimit"}},
      {"PersonalityConfiguration", {"personalityname", "description", "dominanttableid"}},
      {"ConstituentTable", {"tableid", "tableindex", "fkconstraint_id", "mandatory"}},
  };
  const char* file = doc && doc->URL ? reinterpret_cast<const char*>(doc->URL) : "(buffer)";
  const char* name = reinterpret_cast<const char*>(node->name);
  for (const Known& k : kKnown) {
    if (CompareStringNoCase(k.element, name) != 0) continue;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
      bool known = false;
      for (const char* attribute : k.attributes) {
        known =
            known || CompareStringNoCase(attribute, reinterpret_cast<const char*>(a->name)) == 0;
      }
      if (!known) {
        LogError("%s:%ld: attribute %s of element %s is not one a personality file takes\n", file,
                 xmlGetLineNo(node), reinterpret_cast<const char*>(a->name), name);
      }
    }
    // Once the element name matched, the unknown-element message below is skipped; it is reached
    // only for names outside the table.
    return;
  }
  LogError(
      "%s:%ld: element %s is not one a personality file has (DominantTableConfig, "
      "PersonalityConfiguration, ConstituentTable)\n",
      file, xmlGetLineNo(node), name);
}

// Every element below the root, depth first in document order, without
// recursion (a deeply nested file cannot exhaust the stack).
bool CollectElements(xmlDoc* doc, xmlNode* root, Vector* elements) {
  // Children are pushed last to first, so popping yields the first child next. This gives the same
  // pre-order as a recursive walk: for <a><b/></a><c/> the records come out a, b, c. The root
  // itself is never collected.
  std::vector<xmlNode*> pending;
  for (xmlNode* c = root->last; c; c = c->prev) pending.push_back(c);
  while (!pending.empty()) {
    xmlNode* node = pending.back();
    pending.pop_back();
    // Text, comment and other non-element nodes are dropped, together with anything below them.
    if (node->type != XML_ELEMENT_NODE) continue;
    ReportUnknown(doc, node);
    XmlElementInfo* element = MakeElement(doc, node);
    // On failure the records already added stay in the vector, and the caller frees them with it.
    if (!element || AddElementData(elements, element) != kResultSuccess) {
      FreeXmlElement(element);
      LogError("Cannot Add doNode into doNodeVect.\n");
      return false;
    }
    for (xmlNode* c = node->last; c; c = c->prev) pending.push_back(c);
  }
  return true;
}

// Table names of a personality file reach SQL (joins, index tables): each
// must be a plain identifier, or the file's personalities are left out.
bool TableNamesAreIdentifiers(Vector* elements, const char* source) {
  // The comparison is case-insensitive, so "dominanttableid" also matches DominantTableConfig's
  // DOMINANTTABLEID. That covers the table attribute of all three known elements. The first bad
  // name ends the scan.
  for (VectorNode* e = elements->head; e; e = e->next) {
    const auto* element = static_cast<XmlElementInfo*>(e->data);
    for (VectorNode* n = element->attributes ? element->attributes->head : nullptr; n;
         n = n->next) {
      const auto* a = static_cast<XmlAttributePair*>(n->data);
      if (!a->name || (CompareStringNoCase(a->name, "tableid") != 0 &&
                       CompareStringNoCase(a->name, "dominanttableid") != 0)) {
        continue;
      }
      if (IsSqlIdentifier(a->value)) continue;
      LogError(
          "%s: table name \"%s\" of %s is not an identifier: the file's personalities are "
          "left out\n",
          source, a->value ? a->value : "", element->name ? element->name : "(element)");
      return false;
    }
  }
  return true;
}

// Returns 0 when the vector cannot be created or the document has no root. Returns 99 when both
// exist but collecting elements failed. Otherwise it returns CreateAndAddPersonalityDefn's result.
// Index tables are made before the definitions are added, and CreateIndexTable's own result does
// not change the value returned.
uint8_t LoadPersonalityDocument(xmlDoc* doc, const char* source) {
  Vector* elements = CreateVector();
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!elements || !root || !CollectElements(doc, root, elements)) {
    FreeXmlElements(elements);
    return elements && root ? 99 : 0;
  }
  if (!TableNamesAreIdentifiers(elements, source)) {
    FreeXmlElements(elements);
    return 0;
  }
  CreateIndexTable(elements);
  const uint8_t result = CreateAndAddPersonalityDefn(elements);
  FreeXmlElements(elements);
  return result;
}

}  // namespace

// InitPersonality must succeed before anything is parsed; if it fails, the result is
// kResultOutOfMemory. XML_PARSE_NONET stops libxml2 from fetching anything over the network.
// XML_PARSE_BIG_LINES keeps line numbers past 65535 exact for ReportUnknown's messages. A null
// path or an unparsable file gives 0, the same value NoThrow is given as its fallback.
uint8_t CreatePersonalityFromXMLFile(const char* path) {
  return NoThrow<uint8_t>("CreatePersonalityFromXMLFile", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside CreatePersonalityFromXMLFile() @@@@@ \n");
    if (InitPersonality() != kResultSuccess) return kResultOutOfMemory;
    XmlErrorsToLog errors(path ? path : "");
    xmlDoc* doc =
        path ? xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES) : nullptr;
    if (!doc) {
      LogError("Could not parse file %s\n", path ? path : "(null)");
      return 0;
    }
    const uint8_t result = LoadPersonalityDocument(doc, path);
    xmlFreeDoc(doc);
    return result;
  });
}

// The source name is passed as the document URL, so ReportUnknown and the table-name check name
// it. Without a source name, both use "buffer". A null buffer or a size of zero or less is handled
// as a parse failure and returns 0.
uint8_t CreatePersonalityFromXMLBuffer(const char* buffer, int32_t size, const char* source) {
  return NoThrow<uint8_t>("CreatePersonalityFromXMLBuffer", 0, [&]() -> uint8_t {
    if (InitPersonality() != kResultSuccess) return kResultOutOfMemory;
    const char* name = source ? source : "buffer";
    XmlErrorsToLog errors(name);
    xmlDoc* doc = buffer && size > 0 ? xmlReadMemory(buffer, size, name, nullptr,
                                                     XML_PARSE_NONET | XML_PARSE_BIG_LINES)
                                     : nullptr;
    if (!doc) {
      LogError("Could not parse file %s\n", name);
      return 0;
    }
    const uint8_t result = LoadPersonalityDocument(doc, name);
    xmlFreeDoc(doc);
    return result;
  });
}
