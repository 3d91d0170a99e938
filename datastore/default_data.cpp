/*
 * Imports the XML data files listed in defaultdata.txt and saves each file's tables to the
 * database. SaveDefaultData reads the names one token at a time, puts the list's own directory in
 * front of each, and hands the path to SaveDataInXML. SaveDataInXML first loads the file into the
 * in-memory tables, then parses it a second time only to learn which tables it names, and saves
 * those tables in a single call. Both functions carry on past a failed file or table and report
 * false only at the end.
 */
#include "datastore/default_data.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "datastore/persistence.h"
#include "datastore/table_data.h"
#include "datastore/xml_import.h"
#include "model/data_files.h"
#include "model/text_reader.h"
#include "model/xml_errors.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

namespace {

// Longest name accepted from defaultdata.txt; ReadFileToken reports a longer token as kTooLong and
// that name is skipped.
constexpr size_t kMaxName = 255;

}  // namespace

bool SaveDataInXML(const char* path) {
  return NoThrow<bool>("SaveDataInXML", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside SaveDataInXML() @@@@@ \n");
    if (!path || !LoadTableDataFromXMLFile(path)) {
      LogError("Cannot create DO from %s.\n", path ? path : "(null)");
      return false;
    }
    XmlErrorsToLog errors(path);
    // The deleter is xmlFreeDoc, so the parsed tree is freed on every return from the lambda.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(xmlParseFile(path), xmlFreeDoc);
    xmlDoc* doc = document.get();
    if (!doc) {
      LogError("Error: could not parse file : %s\n", path);
      return false;
    }
    // The file's tables are saved together, referenced tables first.
    std::vector<std::string> seen;
    const xmlNode* root = xmlDocGetRootElement(doc);
    // Only the root's direct children are looked at, and non-element nodes such as text and
    // comments are skipped.
    for (const xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(node->name);
      bool known = false;
      // Duplicates are dropped without regard to case, keeping the first spelling in document
      // order: elements Car, CAR, Owner give Car, Owner.
      for (const std::string& s : seen)
        known = known || CompareStringNoCase(s.c_str(), name.c_str()) == 0;
      if (!known) seen.push_back(name);
    }
    // These pointers borrow the strings held in seen, so seen must not change again while names is
    // in use.
    std::vector<const char*> names;
    bool saved = true;
    for (const std::string& name : seen) {
      // A table the import did not create is reported, but the other tables are still saved.
      if (GetTableDataByName(name.c_str())) {
        names.push_back(name.c_str());
      } else {
        LogError("The rows of %s could not be saved\n", name.c_str());
        saved = false;
      }
    }
    TavrixSaveFailure failure{};
    if (!SaveTablesTogether(names.data(), static_cast<int32_t>(names.size()))) {
      if (GetLastSaveFailure(&failure))
        LogError("The rows of %s could not be saved\n", failure.table);
      saved = false;
    }
    return saved;
  });
}

bool SaveDefaultData() {
  return NoThrow<bool>("SaveDefaultData", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside SaveDefaultData() @@@@@ \n");
    std::string directory = RelativeDataDirectory();
    FILE* list = fopen((directory + "defaultdata.txt").c_str(), "r");
    // OpenRootedDataFile may also set directory, and every listed name is then taken from that
    // directory.
    if (!list) list = OpenRootedDataFile("defaultdata.txt", &directory);
    if (!list) {
      LogError("No default data to be prepopulated.\n");
      // A missing list is not a failure; there is simply nothing to prepopulate.
      return true;
    }
    bool ok = true;
    std::string name;
    for (;;) {
      const TextRead read = ReadFileToken(list, &name, kMaxName);
      if (read == TextRead::kEnd) break;
      if (read == TextRead::kTooLong) {
        LogError("defaultdata.txt: a name longer than %zu characters is left out\n", kMaxName);
        ok = false;
        continue;
      }
      // One failed file does not stop the rest of the list from being imported.
      if (!SaveDataInXML((directory + name).c_str())) ok = false;
    }
    fclose(list);
    return ok;
  });
}
