#include "common/FailStatement.h"

#include <stdexcept>

namespace {
std::atomic<bool> fixtureAlive{false};
}  // namespace

TFailStatement::TFailStatement(int k, TRaise raise) : k_(k), raise_(std::move(raise)) {
    if (fixtureAlive.exchange(true))
        throw std::logic_error("TFailStatement: one fixture at a time");
    SetStatementFaultHook([this](const AnsiString& sql) { Check(sql); });
}

TFailStatement::~TFailStatement() {
    SetStatementFaultHook(TStatementFaultHook());
    fixtureAlive.store(false);
}

// Runs under the seam's lock, so the counts need no lock of their own.
void TFailStatement::Check(const AnsiString& sql) {
    ++calls_;
    if (calls_ != k_) return;
    fired_ = true;
    failedSql_ = sql;
    if (raise_) raise_(sql);
    throw EStatementFault("Statement " + std::to_string(k_) + " failed by the test: " + sql);
}
