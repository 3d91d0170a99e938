/*
 * Builds and keeps the registry of personality definitions from a flat list of parsed XML element
 * records, in which each PersonalityConfiguration element is followed by its ConstituentTable
 * elements. CreateAndAddPersonalityDefn turns each such group into a PersonalityDefn and appends
 * it to gv_personalityDefnVect, which InitPersonality creates and FreeAllPersonalities releases.
 * Lookups either return records still owned by the registry or hand out malloc'd, null-terminated
 * copies of names. A separate mutex-guarded set records which dominant tables have an index table,
 * and FreeAllPersonalities also clears it. Most entry points run inside NoThrow or NoThrowVoid,
 * which return the given fallback value instead of propagating an exception.
 */
#include "datastore/personality.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

// Null until InitPersonality runs, and set back to null by FreeAllPersonalities; each entry is a
// PersonalityDefn that the registry owns.
Vector* gv_personalityDefnVect = nullptr;

namespace {

// The dominant tables whose index table exists (made or found at load).
std::mutex gs_indexedMutex;
// std::set compares case-sensitively, so "ORDERS" and "orders" are stored as two entries; for that
// reason HasIndexTable scans every entry with a case-insensitive compare instead of calling find.
std::set<std::string> gs_indexed;

}  // namespace

bool HasIndexTable(const char* table) {
  std::lock_guard<std::mutex> guard(gs_indexedMutex);
  for (const std::string& t : gs_indexed) {
    if (CompareStringNoCase(t.c_str(), table) == 0) return true;
  }
  return false;
}

// An exact duplicate is ignored by the set, but a name that differs only in case is stored again.
void RememberIndexTable(const char* table) {
  std::lock_guard<std::mutex> guard(gs_indexedMutex);
  gs_indexed.emplace(table);
}

namespace {

// A null on either side never matches, so a record missing a name is never found by these
// comparisons.
bool SameName(const char* a, const char* b) { return a && b && CompareStringNoCase(a, b) == 0; }

// Returns nullptr both for a null input and for a failed copy; callers that treat a null result as
// out-of-memory therefore also count a null input as a failure.
char* Copy(const char* text) {
  char* copy = nullptr;
  if (text && AllocateAndCopyString(&copy, text) != kResultSuccess) return nullptr;
  return copy;
}

// --- element records -------------------------------------------------------

}  // namespace

// Releases each attribute pair's name, value and record, then the vector's nodes and the vector
// itself, and last the element's name and the element; nothing else may keep pointers into it.
void FreeXmlElement(XmlElementInfo* element) {
  NoThrowVoid("FreeXmlElement", [&]() {
    if (!element) return;
    if (element->attributes) {
      for (VectorNode* n = element->attributes->head; n; n = n->next) {
        auto* pair = static_cast<XmlAttributePair*>(n->data);
        free(pair->name);
        free(pair->value);
        free(pair);
      }
      FreeVector(element->attributes);
      free(element->attributes);
    }
    free(element->name);
    free(element);
  });
}

// The list owns its elements: every element is freed before the list's nodes and the list itself.
void FreeXmlElements(Vector* elements) {
  if (!elements) return;
  for (VectorNode* n = elements->head; n; n = n->next) {
    FreeXmlElement(static_cast<XmlElementInfo*>(n->data));
  }
  FreeVector(elements);
  free(elements);
}

namespace {

// --- personalities -----------------------------------------------------------

void FreeConstituent(ConstituentTable* c) {
  // dominantTableName is not freed here because it points at the owning personality's string (see
  // MakeConstituent); only the strings this record copied are released.
  if (!c) return;
  free(c->tableName);
  free(c->fkConstraintId);
  free(c);
}

// Also accepts half-built records from calloc, whose unset pointers are null, so every free below
// is a no-op for them.
void FreePersonality(PersonalityDefn* p) {
  if (!p) return;
  if (p->constituentTables) {
    for (VectorNode* n = p->constituentTables->head; n; n = n->next) {
      FreeConstituent(static_cast<ConstituentTable*>(n->data));
    }
    FreeVector(p->constituentTables);
    free(p->constituentTables);
  }
  free(p->name);
  free(p->dominantTableName);
  free(p->description);
  free(p);
}

// A decimal text as the index reads it: leading blanks and a sign, digits
// up to the first other character, 0 without digits (clamped to 32 bits).
int32_t ReadIndex(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  // A sign is consumed only once; a second sign ends the digits, so "--5" reads as 0.
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Saturating at INT32_MAX+1 keeps the int64 from overflowing however many digits follow, and
    // that sentinel negates to exactly INT32_MIN: "-99999999999" gives INT32_MIN, "99999999999" is
    // clamped to INT32_MAX, and " 42x" gives 42.
    if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

// A constituent from its element; none when the element is to be passed
// over (it names no table), with *failed set when memory ran out.
ConstituentTable* MakeConstituent(const XmlElementInfo* e, PersonalityDefn* p, bool* failed) {
  // calloc leaves tableIndex and mandatory at 0 and every string null unless an attribute sets it.
  auto* c = static_cast<ConstituentTable*>(calloc(1, sizeof(ConstituentTable)));
  if (!c) {
    *failed = true;
    return nullptr;
  }
  // Borrowed, not copied: the constituent is valid only while its personality keeps that string.
  c->dominantTableName = p->dominantTableName;
  // Attributes are handled in order; a repeated tableid or fkconstraint_id replaces the earlier
  // copy.
  for (VectorNode* n = e->attributes->head; n; n = n->next) {
    const auto* a = static_cast<XmlAttributePair*>(n->data);
    if (SameName(a->name, "tableid")) {
      free(c->tableName);
      c->tableName = Copy(a->value);
      if (!c->tableName) *failed = true;
    } else if (SameName(a->name, "tableindex")) {
      // A tableindex of exactly "0" stops the attribute scan with the index left at 0, so
      // attributes after it are not read.
      if (strcmp(a->value, "0") == 0) break;
      c->tableIndex = ReadIndex(a->value);
    } else if (SameName(a->name, "fkconstraint_id")) {
      free(c->fkConstraintId);
      c->fkConstraintId = Copy(a->value);
      if (!c->fkConstraintId) *failed = true;
    } else if (SameName(a->name, "mandatory")) {
      // Only "false", in any case, gives 0; any other value, such as "no", gives 1, and a missing
      // attribute leaves 0.
      c->mandatory = CompareStringNoCase(a->value, "false") == 0 ? 0 : 1;
    }
  }
  // A constituent without a tableid is dropped without setting *failed, so the caller simply skips
  // it; after a failed copy, the partial record is freed here as well.
  if (*failed || !c->tableName) {
    FreeConstituent(c);
    return nullptr;
  }
  return c;
}

}  // namespace

// Returns 1 on success, kResultOutOfMemory when a personality record or one of its texts cannot be
// allocated, and 0 when adding a constituent or a personality fails or an exception occurs;
// personalities added before a failure stay in the registry.
uint8_t CreateAndAddPersonalityDefn(Vector* elements) {
  return NoThrow<uint8_t>("CreateAndAddPersonalityDefn", 0, [&]() -> uint8_t {
    // The ConstituentTable elements used by the inner loop are visited again by this loop, but the
    // name check skips them.
    for (VectorNode* n = elements->head; n; n = n->next) {
      const auto* e = static_cast<XmlElementInfo*>(n->data);
      if (!SameName(e->name, "PersonalityConfiguration")) continue;
      auto* p = static_cast<PersonalityDefn*>(calloc(1, sizeof(PersonalityDefn)));
      // The constituent vector is created inside the condition; FreePersonality copes with a null
      // p or a null vector.
      if (!p || !(p->constituentTables = CreateVector())) {
        FreePersonality(p);
        LogError("MEMORY_ALLOCATION_FAILURE\n");
        return kResultOutOfMemory;
      }
      bool failed = false;
      for (VectorNode* a = e->attributes->head; a; a = a->next) {
        const auto* pair = static_cast<XmlAttributePair*>(a->data);
        // Only these three attributes are kept; a repeated one replaces the earlier copy, and any
        // other attribute is ignored.
        char** slot = SameName(pair->name, "personalityname")   ? &p->name
                      : SameName(pair->name, "description")     ? &p->description
                      : SameName(pair->name, "dominanttableid") ? &p->dominantTableName
                                                                : nullptr;
        if (!slot) continue;
        free(*slot);
        *slot = Copy(pair->value);
        if (!*slot) failed = true;
      }
      if (failed) {
        FreePersonality(p);
        LogError("MEMORY_ALLOCATION_FAILURE\n");
        return kResultOutOfMemory;
      }
      // The record is discarded and loading continues; its ConstituentTable elements are then
      // skipped by the outer name check.
      if (!p->name || !p->dominantTableName) {
        LogError("Personality without %s passed over.\n",
                 p->name ? "dominanttableid" : "personalityname");
        FreePersonality(p);
        continue;
      }
      // Its constituents follow it; one naming the dominant table is kept as
      // the first entry, so that every reader finds the dominant table there.
      for (VectorNode* m = n->next; m; m = m->next) {
        const auto* ce = static_cast<XmlElementInfo*>(m->data);
        // Only the consecutive ConstituentTable elements directly after the configuration belong
        // to it; the first element with another name ends the group.
        if (!SameName(ce->name, "ConstituentTable")) break;
        ConstituentTable* c = MakeConstituent(ce, p, &failed);
        if (!c && failed) {
          // The constituent was never built, so no table name is available for the message.
          LogError("Cannot Add constituent table %s into constituentTableVect.\n", "(null)");
          FreePersonality(p);
          return 0;
        }
        if (!c) continue;
        const bool dominant = SameName(c->tableName, p->dominantTableName);
        bool added = false;
        if (dominant) {
          // Only the first dominant constituent is kept. For example, constituents A, D, B, D with
          // dominant D give the list D, A, B.
          const bool already =
              p->constituentTables->head &&
              SameName(static_cast<ConstituentTable*>(p->constituentTables->head->data)->tableName,
                       p->dominantTableName);
          if (already) {
            FreeConstituent(c);
            continue;
          }
          // InsertElementAt takes a ready-made node, unlike AddElementData, so the node is
          // allocated here and freed again if the insert fails.
          auto* node = static_cast<VectorNode*>(calloc(1, sizeof(VectorNode)));
          if (node) node->data = c;
          added = node && InsertElementAt(p->constituentTables, node, 0);
          if (!added) free(node);
        } else {
          // Non-dominant constituents are appended in file order without a duplicate check.
          added = AddElementData(p->constituentTables, c) == kResultSuccess;
        }
        if (!added) {
          LogError("Cannot Add constituent table %s into constituentTableVect.\n", c->tableName);
          FreeConstituent(c);
          FreePersonality(p);
          return 0;
        }
      }
      // After this add the registry owns p and frees it in FreeAllPersonalities.
      if (AddElementData(gv_personalityDefnVect, p) != kResultSuccess) {
        LogError("Cannot Add personality %s into gv_personalityDefnVect.\n", p->name);
        FreePersonality(p);
        return 0;
      }
    }
    return 1;
  });
}

namespace {

char** CopyNames(const std::vector<const char*>& names) {
  // The extra zeroed slot is the null terminator; an empty input yields a list containing only
  // that terminator.
  auto** list = static_cast<char**>(calloc(names.size() + 1, sizeof(char*)));
  for (size_t i = 0; list && i < names.size(); ++i) {
    list[i] = Copy(names[i]);
    // A null name also ends up here because Copy returns null for it, so one unnamed entry makes
    // the whole result null; copies made so far are released.
    if (!list[i]) {
      for (size_t k = 0; k < i; ++k) free(list[k]);
      free(list);
      return nullptr;
    }
  }
  return list;
}

// Copies of one text of every personality, in load order.
char** CopyOfEach(char* PersonalityDefn::*field) {
  std::vector<const char*> texts;
  for (VectorNode* n = gv_personalityDefnVect ? gv_personalityDefnVect->head : nullptr; n;
       n = n->next) {
    texts.push_back(static_cast<PersonalityDefn*>(n->data)->*field);
  }
  return CopyNames(texts);
}

}  // namespace

// Idempotent: it returns 1 both when the registry already exists and when it has just been
// created.
uint8_t InitPersonality() {
  if (gv_personalityDefnVect) return 1;
  gv_personalityDefnVect = CreateVector();
  if (!gv_personalityDefnVect) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return kResultOutOfMemory;
  }
  return 1;
}

// The index-table set is cleared even when the registry was never created, and under its own
// mutex.
void FreeAllPersonalities() {
  NoThrowVoid("FreeAllPersonalities", [&]() {
    if (gv_personalityDefnVect) {
      for (VectorNode* n = gv_personalityDefnVect->head; n; n = n->next) {
        FreePersonality(static_cast<PersonalityDefn*>(n->data));
      }
      FreeVector(gv_personalityDefnVect);
      free(gv_personalityDefnVect);
      gv_personalityDefnVect = nullptr;
    }
    std::lock_guard<std::mutex> guard(gs_indexedMutex);
    gs_indexed.clear();
  });
}

// Matches names case-sensitively, unlike the dominant-table checks in this file; the record
// returned is still owned by the registry and is valid until FreeAllPersonalities.
PersonalityDefn* GetPersonalityDefn(const char* name) {
  return NoThrow<PersonalityDefn*>("GetPersonalityDefn", nullptr, [&]() -> PersonalityDefn* {
    if (!name) {
      LogError("Cannot get personality.  Personality name is NULL\n");
      return nullptr;
    }
    for (VectorNode* n = gv_personalityDefnVect ? gv_personalityDefnVect->head : nullptr; n;
         n = n->next) {
      auto* p = static_cast<PersonalityDefn*>(n->data);
      if (strcmp(p->name, name) == 0) return p;
    }
    LogError("Personality %s not found in gv_personalityDefnVect\n", name);
    return nullptr;
  });
}

uint8_t PrintPersonalityDefn(const char* name) {
  return NoThrow<uint8_t>("PrintPersonalityDefn", 0, [&]() -> uint8_t {
    if (!name) {
      LogError("Cannot print personality definition.  PersonalityName is NULL\n");
      return 0;
    }
    PersonalityDefn* p = GetPersonalityDefn(name);
    if (!p) {
      LogError("Cannot print PersonalityDefn.  personalityDefnPtr is NULL\n");
      return 0;
    }
    // Absent texts are printed as "(null)" so that a missing description does not stop the output.
    std::string text = "\nPersonality Name: " + std::string(p->name) + "\n";
    text += "Description: " + std::string(p->description ? p->description : "(null)") + "\n";
    text += "Dominant Table: " + std::string(p->dominantTableName) + "\n\n";
    text += "Constituent Table Information\n";
    for (VectorNode* n = p->constituentTables->head; n; n = n->next) {
      const auto* c = static_cast<ConstituentTable*>(n->data);
      text += "Constituent Table Name: " + std::string(c->tableName) + "\n";
      text += "Constituent Table Index: " + std::to_string(c->tableIndex) + "\n";
      text +=
          "Foreign Key: " + std::string(c->fkConstraintId ? c->fkConstraintId : "(null)") + "\n";
      text += "Mandatory Status: " + std::to_string(static_cast<unsigned>(c->mandatory)) + "\n\n";
    }
    LogDebug("\n%s\n", text.c_str());
    return 1;
  });
}

// The names are copies in list order, with the dominant table first when it is listed as a
// constituent; the caller frees each name and the list.
char** GetConstituentTables(const char* personalityName) {
  return NoThrow<char**>("GetConstituentTables", nullptr, [&]() -> char** {
    if (!personalityName) {
      LogError("Cannot get constituent tables list.  PersonalityName is NULL\n");
      return nullptr;
    }
    PersonalityDefn* p = GetPersonalityDefn(personalityName);
    if (!p) {
      LogError("Cannot get constituent tables list.  PersonalityDefn is NULL\n");
      return nullptr;
    }
    if (!p->constituentTables) {
      LogError("Cannot get constituent tables list.  ConstituentTableVect is NULL\n");
      return nullptr;
    }
    std::vector<const char*> names;
    for (VectorNode* n = p->constituentTables->head; n; n = n->next) {
      names.push_back(static_cast<ConstituentTable*>(n->data)->tableName);
    }
    return CopyNames(names);
  });
}

// One entry per personality in load order, so a dominant table shared by two personalities appears
// twice.
char** GetDominantTables() {
  return NoThrow<char**>("GetDominantTables", nullptr, [&]() -> char** {
    return CopyOfEach(&PersonalityDefn::dominantTableName);
  });
}

char** GetPersonalityNames() {
  return NoThrow<char**>("GetPersonalityNames", nullptr,
                         [&]() -> char** { return CopyOfEach(&PersonalityDefn::name); });
}

// Matches case-insensitively; a null tableName never matches, so the result is false.
bool IsDominantTable(const char* tableName) {
  return NoThrow<bool>("IsDominantTable", false, [&]() -> bool {
    for (VectorNode* n = gv_personalityDefnVect ? gv_personalityDefnVect->head : nullptr; n;
         n = n->next) {
      if (SameName(static_cast<PersonalityDefn*>(n->data)->dominantTableName, tableName)) {
        return true;
      }
    }
    return false;
  });
}
