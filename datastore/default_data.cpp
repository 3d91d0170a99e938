#include "datastore/default_data.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "datastore/persistence.h"
#include "datastore/xml_import.h"
#include "model/data_files.h"
#include "model/text_reader.h"
#include "model/xml_errors.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

namespace {

constexpr size_t kSaveGroup = 50;
constexpr size_t kMaxName = 255;

// Saves each table of the group; false when any save failed (the others
// are still saved, each in its own transaction).
bool SaveGroup(std::vector<std::string>* names) {
  bool all = true;
  for (const std::string& name : *names) {
    if (!SaveTable(name.c_str())) {
      LogError("The rows of %s could not be saved\n", name.c_str());
      all = false;
    }
  }
  names->clear();
  return all;
}

}  // namespace

bool SaveDataInXML(const char* path) {
  return NoThrow<bool>("SaveDataInXML", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside SaveDataInXML() @@@@@ \n");
    if (!path || !LoadTableDataFromXMLFile(path)) {
      LogError("Cannot create DO from %s.\n", path ? path : "(null)");
      return false;
    }
    XmlErrorsToLog errors(path);
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(xmlParseFile(path), xmlFreeDoc);
    xmlDoc* doc = document.get();
    if (!doc) {
      LogError("Error: could not parse file : %s\n", path);
      return false;
    }
    std::vector<std::string> seen;
    std::vector<std::string> group;
    bool saved = true;
    const xmlNode* root = xmlDocGetRootElement(doc);
    for (const xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(node->name);
      bool known = false;
      for (const std::string& s : seen)
        known = known || CompareStringNoCase(s.c_str(), name.c_str()) == 0;
      if (known) continue;
      seen.push_back(name);
      group.push_back(name);
      if (group.size() == kSaveGroup) saved = SaveGroup(&group) && saved;
    }
    saved = SaveGroup(&group) && saved;
    return saved;
  });
}

bool SaveDefaultData() {
  return NoThrow<bool>("SaveDefaultData", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside SaveDefaultData() @@@@@ \n");
    std::string directory = RelativeDataDirectory();
    FILE* list = fopen((directory + "defaultdata.txt").c_str(), "r");
    if (!list) list = OpenRootedDataFile("defaultdata.txt", &directory);
    if (!list) {
      LogError("No default data to be prepopulated.\n");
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
      if (!SaveDataInXML((directory + name).c_str())) ok = false;
    }
    fclose(list);
    return ok;
  });
}
