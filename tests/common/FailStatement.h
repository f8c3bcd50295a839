// A test fixture over the data server's statement seam (platform/db/StatementFault.h): while
// it lives, the k-th statement checked (counting from 1) raises, once; the others run.
//
//     TFailStatement fail(3);      // the third statement raises EStatementFault
//     ... operation under test ...
//     EXPECT_EQ(fail.Calls(), ...); EXPECT_TRUE(fail.Fired());
//
// Only one fixture lives at a time (the hook is process-wide): a second one raises
// std::logic_error. The destructor removes the hook. k <= 0 never fails (a counter only).
// The raise function gives the error to raise in place of EStatementFault.
#pragma once

#include <atomic>
#include <functional>

#include "platform/db/StatementFault.h"
#include "platform/rtl/Exceptions.h"

ZV_EXCEPTION(EStatementFault, Exception)

class TFailStatement {
public:
    using TRaise = std::function<void(const AnsiString& sql)>;

    explicit TFailStatement(int k, TRaise raise = TRaise());
    ~TFailStatement();
    TFailStatement(const TFailStatement&) = delete;
    TFailStatement& operator=(const TFailStatement&) = delete;

    // Statements checked so far, the failed one included.
    int Calls() const { return calls_; }
    bool Fired() const { return fired_; }
    // The text of the statement that was failed ("" before it).
    const AnsiString& FailedSql() const { return failedSql_; }

private:
    void Check(const AnsiString& sql);

    int k_;
    TRaise raise_;
    int calls_ = 0;
    bool fired_ = false;
    AnsiString failedSql_;
};
