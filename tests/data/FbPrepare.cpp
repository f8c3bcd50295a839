#include "FbPrepare.h"

#include <stdexcept>
#include <vector>

#include "platform/server/DataServer.h"

#ifdef ZV_HAVE_FBCLIENT
#include <ibase.h>
#endif

// The data server's own scan, so the prepare check reads parameters as the server does.
std::string PositionalParams(const std::string& sql) {
    std::vector<AnsiString> names;
    return RewriteNamedParams(sql, names);
}

#ifdef ZV_HAVE_FBCLIENT

// The client library and the engine keep process-wide caches (character set converters,
// ICU) until the process ends; they are not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libicuuc.so\nleak:libicui18n.so\n";
}

namespace {

std::string StatusText(const ISC_STATUS* status) {
    std::string s;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!s.empty()) s += "; ";
        s += buf;
    }
    return s.empty() ? "unknown Firebird error" : s;
}

}  // namespace

struct TFbTestDb::TImpl {
    isc_db_handle Db = 0;
    ISC_STATUS_ARRAY Status{};

    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error(what + ": " + StatusText(Status));
    }
};

bool TFbTestDb::Available() {
    return true;
}

TFbTestDb::TFbTestDb(const std::string& path) : impl_(std::make_unique<TImpl>()) {
    // A path without a host goes to the embedded engine. The database is that of the
    // library's hosts: WIN1251 text with Russian collation.
    std::string sql =
        "CREATE DATABASE '" + path +
        "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251 COLLATION PXW_CYRL";
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(impl_->Status, &impl_->Db, &tr, 0, sql.c_str(), 3, nullptr))
        impl_->Fail("cannot create the test database " + path);
}

TFbTestDb::~TFbTestDb() {
    if (impl_->Db) isc_detach_database(impl_->Status, &impl_->Db);
}

void TFbTestDb::Execute(const std::string& sql) {
    isc_tr_handle tr = 0;
    if (isc_start_transaction(impl_->Status, &tr, 1, &impl_->Db, 0, nullptr)) impl_->Fail("start");
    if (isc_dsql_execute_immediate(impl_->Status, &impl_->Db, &tr, 0, sql.c_str(), 3, nullptr)) {
        std::string text = StatusText(impl_->Status);
        ISC_STATUS_ARRAY st;
        isc_rollback_transaction(st, &tr);
        throw std::runtime_error(sql + ": " + text);
    }
    if (isc_commit_transaction(impl_->Status, &tr)) impl_->Fail("commit");
}

std::string TFbTestDb::Prepare(const std::string& sql) {
    isc_tr_handle tr = 0;
    if (isc_start_transaction(impl_->Status, &tr, 1, &impl_->Db, 0, nullptr)) impl_->Fail("start");
    isc_stmt_handle stmt = 0;
    std::string result;
    if (isc_dsql_allocate_statement(impl_->Status, &impl_->Db, &stmt)) {
        result = StatusText(impl_->Status);
    } else {
        if (isc_dsql_prepare(impl_->Status, &tr, &stmt, 0, sql.c_str(), 3, nullptr))
            result = StatusText(impl_->Status);
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &stmt, DSQL_drop);
    }
    ISC_STATUS_ARRAY st;
    isc_rollback_transaction(st, &tr);
    return result;
}

#else

struct TFbTestDb::TImpl {};
bool TFbTestDb::Available() {
    return false;
}
TFbTestDb::TFbTestDb(const std::string&) {
    throw std::runtime_error("no Firebird client");
}
TFbTestDb::~TFbTestDb() = default;
void TFbTestDb::Execute(const std::string&) {}
std::string TFbTestDb::Prepare(const std::string&) {
    return "no Firebird client";
}

#endif
