// The assignments of the state file scripts/db-servers.sh writes
// (HV_DB_STATE_DIR/env): where the tests' servers listen.  Empty when they
// are not running.
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace hvbench {

inline std::map<std::string, std::string> ServerState() {
  std::map<std::string, std::string> values;
  std::ifstream in(std::string(HV_DB_STATE_DIR) + "/env");
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace hvbench
