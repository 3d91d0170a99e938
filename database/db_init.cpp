#include "database/db_init.h"

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

bool InitDBProvider() {
  return NoThrow<bool>("InitDBProvider", false, [&]() -> bool {
    if (GetLoadedProvider(0)) {
      LogError("InitDBProvider Failed as already initialized\n");
      return false;
    }
    ClearProviderSlots();
    RegisterODBCProvider();
    LoadProvider("ODBC");
    LoadProvider("SQLITE");
    InitConnectionLists();
    return true;
  });
}
