// A throwaway embedded Firebird database in a temp folder, for the static dataset tests.
#pragma once

#include "relation/StaticsFbSupport.h"

// A throwaway embedded database in a temp folder.
struct TFbTestDb {
    TTempDir Dir;
    TFbDatabase Db;
    explicit TFbTestDb(const char* File) {
        TFbConnectParams cp;
        cp.Database = Dir.File(File);
        Db.Create(cp);
    }
};
