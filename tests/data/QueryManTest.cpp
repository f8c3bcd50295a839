// The query manager core: RunQuery's retry loop against a dataset that fails a given number
// of times, the update brackets, the parameter forms, the factory registry and the log
// setting read from the components ini.
#include <fstream>
#include <memory>
#include <vector>

#include "core/zvLog.h"
#include "core/zvSysFile.h"
#include "core/zvUtils.h"
#include "data/QueryMan.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/ScopeExit.h"
#include "platform_db/ArrayDataSet.h"

namespace {

// A type of its own lets the tests tell the dataset's failure from EAbort and from exceptions of
// the standard library.
ZV_EXCEPTION(EStatementFailed, Exception)

// A dataset whose first Fails runs (opens or executes) raise EStatementFailed("fail <n>").
class TFlakyDataSet : public TArrayDataSet {
public:
    ZV_CLASS(TFlakyDataSet, TArrayDataSet)
    explicit TFlakyDataSet(TComponent* AOwner = nullptr) : TArrayDataSet(AOwner) {
        AddColumn("ID", ftInteger);
    }
    // Closing here, while this class still exists, lets virtual calls made by Close reach its
    // overrides; in the base destructor they no longer would.
    ~TFlakyDataSet() override { Close(); }

    // Compared with Runs: with Fails = 2, runs 1 and 2 raise and run 3 succeeds, while 0 lets the
    // first run through.
    Integer Fails = 0;
    // Counts failed runs too, and opens and executes together. Setting it back to 0 arms the
    // failures again.
    Integer Runs = 0;
    AnsiString CommandText;
    // Counts the calls, since setting the same text twice would not show in CommandText.
    Integer TextSets = 0;
    bool HasParams = true;  // PSGetParams answers Own
    TParams Own;
    // Tells a replaced parameter list from values written straight into Own, which do not pass
    // through PSSetParams.
    Integer ParamSets = 0;

    void PSSetCommandText(const AnsiString& Text) override {
        CommandText = Text;
        ++TextSets;
    }
    void PSExecute() override { Run(); }
    // Hands out Own itself, so a caller that writes through the pointer changes the dataset's
    // parameters without a call of PSSetParams.
    TParams* PSGetParams() override { return HasParams ? &Own : nullptr; }
    void PSSetParams(TParams* Params) override {
        ++ParamSets;
        Own.Assign(Params);
    }

protected:
    void InternalOpen() override {
        // The run comes before the inherited open, so a failure leaves the dataset unopened and a
        // retry starts from the beginning.
        Run();
        TArrayDataSet::InternalOpen();
    }

private:
    void Run() {
        ++Runs;
        // Runs is already raised at this point, so the first failure reads "fail 1" and the number
        // in a message names the run it came from.
        if (Runs <= Fails) throw EStatementFailed("fail " + std::to_string(Runs));
    }
};

// Records what AppLog writes while it lives.
class TCaptureLog : public TCustomLog {
public:
    struct TLine {
        Integer Level;
        AnsiString Text;
    };
    std::vector<TLine> Lines;
    bool LogRec(TLogMessage* msg) override {
        // The text is taken by its length, not up to a terminator, and kept as a string of the
        // line's own.
        Lines.push_back({msg->Level, AnsiString(msg->Text, size_t(msg->TextLen))});
        return true;
    }
};

// Ties a TCaptureLog to a scope: it listens to AppLog from construction to destruction, so the
// lines it holds are those written in between.
class TLogCapture {
public:
    // Two views of one object: log_ gives access to Lines, and hold_ keeps a counted reference.
    // AddLog comes last, when both are set.
    TLogCapture() : log_(new TCaptureLog()), hold_(static_cast<ILog*>(log_)) {
        AppLog->AddLog(log_);
    }
    // The destructor body runs before the members go, so the log is still held by hold_ while
    // AppLog lets go of it.
    ~TLogCapture() { AppLog->RemoveLog(log_); }
    const std::vector<TCaptureLog::TLine>& Lines() const { return log_->Lines; }

private:
    // Must stay declared before hold_, which is initialised from it; members are set up in order
    // of declaration.
    TCaptureLog* log_;
    ComPtr<ILog> hold_;
};

// SQLLogFlags and RunQueryHandler are process-wide: each test puts them back.
class TGlobalsGuard {
public:
    // The values are taken here, so the guard has to be created before the test changes either of
    // them.
    TGlobalsGuard() : flags_(SQLLogFlags), handler_(RunQueryHandler) {}
    // Runs on every way out of the test, including the early return of a failed ASSERT.
    ~TGlobalsGuard() {
        SQLLogFlags = flags_;
        RunQueryHandler = handler_;
    }

private:
    Byte flags_;
    TQueryErrorEvent handler_;
};

// A handler that answers from a list, one answer per call, and counts the calls.
struct TAnswers {
    std::vector<TQueryAction> List;
    size_t Calls = 0;
    // The returned function keeps a pointer to this object, so the TAnswers must outlive each call
    // that uses it.
    TErrorHandlerProc Proc() {
        // at() throws std::out_of_range when the list is used up, so one retry too many ends the
        // loop instead of reading past the end.
        return [this](Exception&) { return List.at(Calls++); };
    }
};

}  // namespace

// Runs each of the ten cases four times, as open and as execute, with the log off and on, because
// the answers must mean the same in all of them.
TEST(RunQuery, HandlerAnswersDecideTheRetryLoop) {
    // How RunQuery reports its end: Ran is a true result, Skipped a false one, Failed the
    // dataset's own exception and Aborted an EAbort.
    enum TOutcome { Ran, Skipped, Failed, Aborted };
    struct {
        const char* Name;
        Integer Fails;
        std::vector<TQueryAction> Answers;
        TOutcome Outcome;
        // Runs expected in all, the failed ones included. For "retry twice then skip", runs 1 and
        // 2 are answered with retry and run 3 with skip, which makes 3 although Fails is 5.
        Integer Runs;
    } cases[] = {
        {"runs at once", 0, {}, Ran, 1},
        {"skip", 1, {qaSkip}, Skipped, 1},
        {"fail", 1, {qaFail}, Failed, 1},
        {"abort", 1, {qaAbort}, Aborted, 1},
        {"an unknown answer aborts", 1, {TQueryAction(7)}, Aborted, 1},
        {"retry once then it runs", 1, {qaRetry}, Ran, 2},
        {"retry twice then skip", 5, {qaRetry, qaRetry, qaSkip}, Skipped, 3},
        {"retry then fail", 5, {qaRetry, qaFail}, Failed, 2},
        {"retry then abort", 5, {qaRetry, qaAbort}, Aborted, 2},
        {"retries until it runs", 9, std::vector<TQueryAction>(9, qaRetry), Ran, 10},
    };
    TGlobalsGuard globals;
    // Each call below passes a handler of its own, so the process-wide one must not be asked, even
    // when the call's handler gives an unknown answer.
    RunQueryHandler = [](TDataSet*, Exception&) -> TQueryAction {
        ADD_FAILURE() << "the call's handler comes first";
        return qaFail;
    };
    for (bool open : {true, false}) {
        for (Byte flags : {Byte(0), Byte(1)}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.Name) + (open ? ", open" : ", exec") +
                             (flags ? ", logged" : ""));
                SQLLogFlags = flags;
                // Created anew for each case, so the line count below covers this one call.
                TLogCapture log;
                TFlakyDataSet ds;
                ds.Fails = c.Fails;
                TAnswers answers;
                answers.List = c.Answers;
                TOutcome got = Ran;
                try {
                    got = RunQuery(open, &ds, "select 1", answers.Proc(), nullptr) ? Ran : Skipped;
                } catch (const EStatementFailed& e) {
                    got = Failed;
                    // What comes out is the failure of the last run, not the first: "retry then
                    // fail" ends after two runs with "fail 2".
                    EXPECT_EQ(e.Message(), "fail " + std::to_string(c.Runs));
                } catch (const EAbort&) {
                    got = Aborted;
                }
                EXPECT_EQ(got, c.Outcome);
                EXPECT_EQ(ds.Runs, c.Runs);
                // Both directions count: no answer may be left over and none may be asked for
                // beyond the list, so "runs at once" must not ask at all.
                EXPECT_EQ(answers.Calls, c.Answers.size());
                // An execute leaves the dataset closed, and so does an open that was skipped,
                // failed or aborted.
                EXPECT_EQ(ds.Active(), open && got == Ran);
                EXPECT_EQ(ds.CommandText, "select 1");
                EXPECT_EQ(ds.TextSets, 1);  // a retry keeps the command text
                // A case ends either by an answer or by a run that succeeds. With 5 failures and 3
                // runs all 3 failed; with 9 failures and 10 runs the last one succeeded, which
                // gives 9.
                const size_t failures = size_t(std::min(c.Fails, c.Runs));
                // Each failed run writes a line, also when the answer is to retry, and with flags
                // 0 nothing is written.
                ASSERT_EQ(log.Lines().size(), flags ? failures : 0u);
                for (size_t i = 0; i < log.Lines().size(); ++i) {
                    EXPECT_EQ(log.Lines()[i].Level, LogLevelError);
                    // The index starts at 0 and the dataset's run numbers at 1, hence i + 1. The
                    // lines must come in the order of the runs.
                    EXPECT_EQ(log.Lines()[i].Text, "RunQuery error: fail " + std::to_string(i + 1) +
                                                       "\r\n[SQL]\r\nselect 1");
                }
            }
        }
    }
}

TEST(RunQuery, FallbackHandlerAndNoHandler) {
    TGlobalsGuard globals;
    SQLLogFlags = 0;
    TFlakyDataSet ds;
    ds.Fails = 1;
    TDataSet* seen = nullptr;
    AnsiString message;
    // Unlike the handler of a call, the process-wide one is also given the dataset, so the test
    // keeps both arguments to check them.
    RunQueryHandler = [&](TDataSet* DataSet, Exception& E) {
        seen = DataSet;
        message = E.Message();
        return qaSkip;
    };
    // No handler is passed, so RunQueryHandler decides, and its skip turns the failure into a
    // false result.
    EXPECT_FALSE(RunQuery(true, &ds, "select 1", nullptr, nullptr));
    EXPECT_EQ(seen, &ds);
    EXPECT_EQ(message, "fail 1");

    // With neither handler set there is nobody to ask, and the failure goes to the caller.
    RunQueryHandler = nullptr;
    // Runs stands at 1 after the call above. Without the reset the next run would be number 2,
    // past Fails = 1, and would succeed.
    ds.Runs = 0;
    try {
        RunQuery(false, &ds, "update t", nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EStatementFailed& e) {
        EXPECT_EQ(e.Message(), "fail 1");  // the caught exception itself
    }

    // Anything that is not an exception of the object model passes untouched.
    bool asked = false;
    // Answers skip, so if it were asked the call would return false instead of throwing, and asked
    // would show it.
    auto handler = [&](Exception&) {
        asked = true;
        return qaSkip;
    };
    // The event lets a foreign exception arise inside the open itself, where Run could raise
    // nothing but EStatementFailed.
    ds.BeforeOpen = [](TDataSet*) { throw std::runtime_error("outside"); };
    EXPECT_THROW(RunQuery(true, &ds, "select 1", handler, nullptr), std::runtime_error);
    EXPECT_FALSE(asked);
}

TEST(RunQuery, NothingToRunLeavesTheDatasetAsItWas) {
    TFlakyDataSet ds;
    // Opened beforehand, so that closing or reopening by RunQuery would show in Active or in Runs.
    ds.Open();
    EXPECT_FALSE(RunQuery(true, nullptr, "select 1", nullptr, nullptr));
    EXPECT_FALSE(RunQuery(true, &ds, "", nullptr, nullptr));
    EXPECT_FALSE(RunQuery(false, &ds, "", nullptr, nullptr));
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.TextSets, 0);
    // The one run is the Open at the top of the test; the three refused calls add none.
    EXPECT_EQ(ds.Runs, 1);
}

TEST(RunQuery, PreparedStatementKeepsTheCommandText) {
    TFlakyDataSet ds;
    EXPECT_TRUE(RunQuery(false, &ds, "insert into t values (1)", nullptr, nullptr));
    // A text that begins with a zero byte runs the statement already set. The length 3 is given
    // because the literal would otherwise end at that byte, and the literal is split because
    // "\012" in one piece would be read as a single line feed.
    EXPECT_TRUE(RunQuery(false, &ds,
                         AnsiString("\0"
                                    "12",
                                    3),
                         nullptr, nullptr));
    EXPECT_EQ(ds.CommandText, "insert into t values (1)");
    // Two runs but one setting of the text: the second call went past PSSetCommandText.
    EXPECT_EQ(ds.TextSets, 1);
    EXPECT_EQ(ds.Runs, 2);
}

TEST(RunQuery, ParametersByNameOrReplaced) {
    TParams given;
    // Written in upper case against "id" in the dataset below, so the match has to ignore case.
    given.CreateParam(ftInteger, "ID", ptInput)->SetValue(5);
    given.CreateParam(ftString, "EXTRA", ptInput)->SetValue("x");

    TFlakyDataSet holding;
    holding.Own.CreateParam(ftInteger, "id", ptInput)->SetValue(1);
    // Has no counterpart among the given parameters and must keep its value.
    holding.Own.CreateParam(ftString, "NAME", ptInput)->SetValue("kept");
    EXPECT_TRUE(RunQuery(false, &holding, "update t", nullptr, &given));
    ASSERT_EQ(holding.Own.Count(), 2);  // the extra one is ignored
    // The value 5 replaced the 1 that "id" held before.
    EXPECT_EQ(holding.Own.Items(0)->AsInteger(), 5);
    EXPECT_EQ(holding.Own.Items(1)->Name(), "NAME");
    EXPECT_EQ(holding.Own.Items(1)->AsString(), "kept");
    // Existing parameters are filled in through the list PSGetParams returns; the list as a whole
    // is not replaced.
    EXPECT_EQ(holding.ParamSets, 0);

    // Its parameter list exists but is empty, so there is nothing to match by name and the given
    // list is taken over whole, EXTRA included.
    TFlakyDataSet empty;
    EXPECT_TRUE(RunQuery(false, &empty, "update t", nullptr, &given));
    EXPECT_EQ(empty.ParamSets, 1);
    ASSERT_EQ(empty.Own.Count(), 2);
    EXPECT_EQ(empty.Own.Items(1)->Name(), "EXTRA");

    TFlakyDataSet none;
    // PSGetParams now answers nullptr, which must lead to the same replacement and not to a use of
    // the pointer.
    none.HasParams = false;
    EXPECT_TRUE(RunQuery(false, &none, "update t", nullptr, &given));
    EXPECT_EQ(none.ParamSets, 1);
}

// ---- TQueryManager -------------------------------------------------------------------------

namespace {

// A manager over a TFlakyDataSet, with a transaction that is either open or not; it starts
// none while one is open, as a server manager does.
class TTestManager : public TQueryManager {
public:
    ZV_CLASS(TTestManager, TQueryManager)
    explicit TTestManager(TComponent* AOwner = nullptr) : TQueryManager(AOwner) {}
    TFlakyDataSet Source;
    TParams Params;
    bool InTrans = false;
    // Holds only the starts and ends that took place; a refused call returns false before it is
    // recorded.
    std::vector<std::string> Calls;
    bool LastHandlerSet = false;
    // Starts as an answer the tests do not expect, so a qaFail found here must come from the
    // handler.
    TQueryAction LastHandlerAnswer = qaAbort;

    TDataSet* GetSource() override { return &Source; }
    TParams* GetParams() override { return &Params; }
    bool StartTransaction() override {
        // A refusal tells BeginUpdates that the transaction belongs to someone else, which decides
        // whether the end of the bracket may close it.
        if (InTrans) return false;
        InTrans = true;
        Calls.push_back("start");
        return true;
    }
    bool EndTransaction(bool Commit) override {
        if (!InTrans) return false;
        InTrans = false;
        Calls.push_back(Commit ? "commit" : "rollback");
        return true;
    }
    bool InTransaction() override { return InTrans; }
    bool ProcessQueryResult(bool Open, const AnsiString& SQL,
                            const TErrorHandlerProc& Handler) override {
        LastHandlerSet = bool(Handler);
        if (Handler) {
            // Asks the handler once ahead of the run, with an exception made up for it, so its
            // answer is known even when the statement succeeds.
            EStatementFailed probe("probe");
            LastHandlerAnswer = Handler(probe);
        }
        // The manager's own parameters go along with each run, also when the list is empty.
        return RunQuery(Open, &Source, SQL, Handler, &Params);
    }
    Integer GenerateKey(const AnsiString&) override { return 0; }
};

}  // namespace

TEST(QueryManager, UpdateBrackets) {
    // Each step: 'B' BeginUpdates, 'E' EndUpdates, 'x' flag an update error, 'S' the
    // caller starts a transaction; Answers: what each B and E answered ('1' / '0').
    struct {
        const char* Name;
        const char* Steps;
        // A begin answers whether it started the transaction, an end whether no update error is
        // flagged. "BBxEE" gives 1 and 0 for the begins, then 0 for both ends, because the flag
        // outlives the inner end and makes the outer one roll back.
        const char* Answers;
        std::vector<std::string> Calls;
        // The depth left at the end: "BBE" goes 1, 2, 1, and "BEE" goes 1, 0 and stays at 0
        // instead of falling below it.
        Integer Level;
        bool InTrans;
    } cases[] = {
        {"one bracket commits", "BE", "11", {"start", "commit"}, 0, false},
        {"an error rolls back", "BxE", "10", {"start", "rollback"}, 0, false},
        {"nested: the outermost ends it", "BBEE", "1011", {"start", "commit"}, 0, false},
        {"an error inside nesting rolls back", "BBxEE", "1000", {"start", "rollback"}, 0, false},
        {"still open after the inner end", "BBE", "101", {"start"}, 1, true},
        {"an end without a begin", "xE", "0", {}, 0, false},
        {"an end without a begin, no error", "E", "1", {}, 0, false},
        {"two ends after one begin", "BEE", "111", {"start", "commit"}, 0, false},
        {"the caller's transaction is left alone", "SBE", "01", {"start"}, 0, true},
        {"the caller's transaction survives an error", "SBxE", "00", {"start"}, 0, true},
        {"a new bracket clears the error", "xBE", "11", {"start", "commit"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A manager for each case, since the level, the error flag and the open transaction would
        // carry over.
        TTestManager m;
        std::string answers;
        for (const char* s = c.Steps; *s; ++s) {
            switch (*s) {
                case 'B':
                    answers += m.BeginUpdates() ? '1' : '0';
                    break;
                case 'E':
                    answers += m.EndUpdates() ? '1' : '0';
                    break;
                case 'x':
                    m.SetUpdateError(true);
                    break;
                case 'S':
                    // The result is not added to answers, which is why "SBE" has three steps but
                    // two answers.
                    m.StartTransaction();
                    break;
            }
        }
        EXPECT_EQ(answers, c.Answers);
        EXPECT_EQ(m.Calls, c.Calls);
        EXPECT_EQ(m.UpdateLevel(), c.Level);
        EXPECT_EQ(m.InTransaction(), c.InTrans);
    }
}

TEST(QueryManager, AssignedValuesCrossTheParameterStream) {
    TTestManager m;
    // Left over on purpose: the values passed to OpenQuery must replace it, which the count of 2
    // below proves.
    m.Params.CreateParam(ftString, "old", ptInput);
    // The values get their names by position, p0 for the 1 and p1 for the "a".
    EXPECT_TRUE(m.OpenQuery("select :p0, :p1", {1, "a"}));
    ASSERT_EQ(m.Params.Count(), 2);
    const struct {
        const char* Name;
        Variant Value;
        TFieldType Implied;
    } want[] = {{"p0", Variant(1), ftInteger}, {"p1", Variant("a"), ftString}};
    for (Integer i = 0; i < 2; ++i) {
        SCOPED_TRACE(want[i].Name);
        TParam* p = m.Params.Items(i);
        EXPECT_EQ(p->Name(), want[i].Name);
        // The declared type stays open when a parameter is made from a bare value; EffectiveType
        // derives one from that value, such as ftInteger from 1.
        EXPECT_EQ(p->DataType(), ftUnknown);
        EXPECT_EQ(p->ParamType(), ptInput);
        EXPECT_TRUE(VarSameValue(p->Value(), want[i].Value));
        EXPECT_EQ(p->EffectiveType(), want[i].Implied);
    }
    EXPECT_EQ(m.Source.CommandText, "select :p0, :p1");
    EXPECT_TRUE(m.Source.Active());

    // Across the stream the values keep their values and get the types they imply.
    std::unique_ptr<TStream> s(StmWriteParams(&m.Params, nullptr));
    // Reading begins at the current position, so the stream is set to its start whatever position
    // the writing left.
    s->SetPosition(0);
    TTestManager other;
    other.ReadParams(s.get());
    ASSERT_EQ(other.Params.Count(), 2);
    // The reader finds a definite type where the sender had ftUnknown, because the implied type is
    // what travels.
    EXPECT_EQ(other.Params.Items(0)->DataType(), ftInteger);
    EXPECT_EQ(other.Params.Items(0)->AsInteger(), 1);
    EXPECT_EQ(other.Params.Items(1)->DataType(), ftString);
    EXPECT_EQ(other.Params.Items(1)->AsString(), "a");

    // One value now replaces the two of the call before, so p1 must not survive.
    EXPECT_TRUE(m.ExecQuery("update t set a = :p0", {2.5}));
    ASSERT_EQ(m.Params.Count(), 1);
    EXPECT_EQ(m.Params.Items(0)->AsFloat(), 2.5);
    // The type is spelled out to choose the form that takes a list of values; an empty list clears
    // p0 from the call before.
    EXPECT_TRUE(m.ExecQuery("update t", TVarRecs{}));
    EXPECT_EQ(m.Params.Count(), 0);
}

TEST(QueryManager, ParametersOfTheManager) {
    TTestManager m;
    TParams given;
    given.CreateParam(ftInteger, "a", ptInput)->SetValue(3);
    EXPECT_TRUE(m.ExecQuery("update t", &given));
    ASSERT_EQ(m.Params.Count(), 1);
    EXPECT_EQ(m.Params.Items(0)->AsInteger(), 3);
    // A null list is allowed and empties the manager's parameters.
    m.SetParams(nullptr);
    EXPECT_EQ(m.Params.Count(), 0);

    // Without a field there is neither type nor value to take over, so what comes out is an
    // untyped input parameter.
    TParam* bare = m.NewParam(nullptr, "x");
    EXPECT_EQ(bare->Name(), "x");
    EXPECT_EQ(bare->DataType(), ftUnknown);
    EXPECT_EQ(bare->ParamType(), ptInput);

    TArrayDataSet ds;
    ds.AddColumn("AMOUNT", ftFloat);
    ds.Open();
    ds.AppendRecord({Variant(1.5)});
    // The field supplies type and value while the given name wins over the field's own.
    TParam* renamed = m.NewParam(ds.FieldByName("AMOUNT"), "OLD_AMOUNT");
    EXPECT_EQ(renamed->Name(), "OLD_AMOUNT");
    EXPECT_EQ(renamed->DataType(), ftFloat);
    EXPECT_EQ(renamed->AsFloat(), 1.5);
    TParam* named = m.NewParam(ds.FieldByName("AMOUNT"), "");
    EXPECT_EQ(named->Name(), "AMOUNT");

    const Integer v = 42;
    // The 4 is the size in bytes of the Integer behind the pointer.
    m.CheckParamData("k", ftInteger, 4, &v);
    TParam* k = m.Params.FindParam("k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->DataType(), ftInteger);
    EXPECT_EQ(k->AsInteger(), 42);
    // Size 0 means null, even though the pointer leads to a value.
    m.CheckParamData("n", ftInteger, 0, &v);
    EXPECT_TRUE(m.Params.FindParam("n")->IsNull());

    // Each NewParam and CheckParamData call above added one to the list emptied before: x,
    // OLD_AMOUNT, AMOUNT, k and n.
    EXPECT_EQ(m.Params.Count(), 5);
    m.ResetParams();
    EXPECT_EQ(m.Params.Count(), 0);
}

TEST(QueryManager, BaseOperationsAndForms) {
    TTestManager m;
    // TTestManager overrides none of the calls up to GetUpdateError, so these are the answers of
    // the base class, with handle 0 for a statement that was not prepared.
    EXPECT_EQ(m.PrepareQuery("select 1"), 0);
    m.UnPrepareQuery(0);
    m.BeginExec(usInserted, 0);
    m.EndExec(usInserted, 0);
    // Here -1 stands for a count that is not known, as opposed to 0 rows.
    EXPECT_EQ(m.RowsAffected(), -1);
    EXPECT_FALSE(m.CheckRowsAffected());
    EXPECT_FALSE(m.FailOnError());
    EXPECT_FALSE(m.GetUpdateError());

    EXPECT_TRUE(m.StartTransaction());
    EXPECT_TRUE(m.Commit());
    EXPECT_TRUE(m.StartTransaction());
    EXPECT_TRUE(m.RollBack());
    // The transaction has ended already, so this answers false and adds no fifth entry to Calls.
    EXPECT_FALSE(m.RollBack());
    EXPECT_EQ(m.Calls, (std::vector<std::string>{"start", "commit", "start", "rollback"}));

    // Without FailOnError ProcessQuery passes no handler; with it FailProc.
    EXPECT_TRUE(m.ProcessQuery(true, "select 1"));
    EXPECT_FALSE(m.LastHandlerSet);
    m.SetFailOnError(true);
    // Set relative to the runs so far: after one run Fails becomes 2, so run 2 fails. A plain 1
    // would let it pass.
    m.Source.Fails = m.Source.Runs + 1;
    EXPECT_THROW(m.ExecQuery("update t"), EStatementFailed);
    EXPECT_TRUE(m.LastHandlerSet);
    // This answer was given to the probe in ProcessQueryResult; the exception that came out shows
    // that the real failure was answered alike.
    EXPECT_EQ(m.LastHandlerAnswer, qaFail);
    EStatementFailed e("x");
    EXPECT_EQ(m.FailProc(e), qaFail);
}

// ---- the factory registry ----------------------------------------------------------------

namespace {

struct ITestConnection : IUnknown {
    ZV_INTERFACE_IID("{5A0C2E71-3B4D-4F6E-9A8B-1C2D3E4F5A6B}")
};

class TTestConnection : public TInterfacedObject, public ITestConnection {
public:
    ZV_CLASS(TTestConnection, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        // Both ids get the same pointer, as COM requires a stable IUnknown to compare objects by.
        if (iid == ITestConnection::IID() || iid == IUnknown::IID()) {
            *obj = static_cast<ITestConnection*>(this);
            // The pointer handed out carries a reference, which the receiver has to release.
            AddRef();
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
};

// Shared by the three factories, which add their name on being asked. It has to be cleared before
// each lookup whose order is checked.
std::vector<std::string> gAsked;

// Refuses everything, which shows that a null answer sends the lookup on to the next factory.
TQueryManager* NilFactory(const Variant&, TComponent*) {
    gAsked.push_back("nil");
    return nullptr;
}

TQueryManager* ConnectionFactory(const Variant& Connection, TComponent* Owner) {
    gAsked.push_back("connection");
    const TVarType t = Connection.VType();
    // The type is checked first, so AsUnknown is not reached for an empty, string or number
    // variant.
    if (t != varUnknown && t != varDispatch) return nullptr;
    // The reference obtained here serves as a test and is released at once; the manager made below
    // does not keep the connection.
    if (!QueryTo<ITestConnection>(Connection.AsUnknown())) return nullptr;
    return new TTestManager(Owner);
}

TQueryManager* SecondFactory(const Variant& Connection, TComponent* Owner) {
    gAsked.push_back("second");
    // Takes varUnknown without looking at the interface but refuses varDispatch, so the two
    // interface cases end at different factories.
    return Connection.VType() == varUnknown ? new TTestManager(Owner) : nullptr;
}

}  // namespace

TEST(QueryManagerFactories, FirstAnswerInRegistrationOrder) {
    // The registry outlives the test, so the entries are taken out on every exit. Removing one
    // that is no longer there does nothing.
    TScopeExit drop([] {
        UnRegQMInit(&NilFactory);
        UnRegQMInit(&ConnectionFactory);
        UnRegQMInit(&SecondFactory);
        UnRegQMInit(nullptr);
    });
    TComponent owner(nullptr);
    gAsked.clear();
    EXPECT_EQ(NewQueryManager(Variant(1), &owner), nullptr);  // nothing registered
    EXPECT_TRUE(gAsked.empty());

    RegQMInit(&ConnectionFactory);
    RegQMInit(&NilFactory);
    RegQMInit(&SecondFactory);
    RegQMInit(&ConnectionFactory);  // a second registration moves it to the end
    RegQMInit(nullptr);             // an empty entry is skipped

    ComPtr<ITestConnection> conn(new TTestConnection());
    struct {
        const char* Name;
        Variant Connection;
        bool Made;
        // After the registrations above the order is nil, second, connection. The list ends at the
        // factory that answered: second for a plain interface, connection for a dispatch, which
        // second refuses.
        std::vector<std::string> Asked;
    } cases[] = {
        {"nothing", Variant(), false, {"nil", "second", "connection"}},
        {"a string", Variant("db"), false, {"nil", "second", "connection"}},
        {"a number", Variant(3), false, {"nil", "second", "connection"}},
        {"an interface", Variant(conn), true, {"nil", "second"}},
        {"an interface as dispatch",
         Variant::OfDispatch(conn.Get()),
         true,
         {"nil", "second", "connection"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        gAsked.clear();
        TQueryManager* m = NewQueryManager(c.Connection, &owner);
        EXPECT_EQ(m != nullptr, c.Made);
        EXPECT_EQ(gAsked, c.Asked);
        if (m) {
            EXPECT_EQ(m->Owner(), &owner);
        }
    }

    UnRegQMInit(&SecondFactory);
    UnRegQMInit(&SecondFactory);  // not there: nothing
    gAsked.clear();
    // The same kind of variant that SecondFactory answered before now gets through to
    // ConnectionFactory.
    EXPECT_NE(NewQueryManager(Variant(conn), &owner), nullptr);
    EXPECT_EQ(gAsked, (std::vector<std::string>{"nil", "connection"}));
}

// ---- the log setting -----------------------------------------------------------------------

TEST(SQLLogFlags, ReadOnceFromTheComponentsIni) {
    struct {
        const char* Name;
        const char* Ini;  // nullptr: no file
        // The setting is cut to one byte: 257 is 256 + 1, so 1 remains, while 255 still fits
        // whole.
        Byte Flags;
    } cases[] = {
        {"no file", nullptr, 0},
        {"no key", "[SQLForm]\nOther=1\n", 0},
        {"logging on", "[SQLForm]\nLog=1\n", 1},
        {"other bits", "[SQLForm]\nLog=6\n", 6},
        {"the low 8 bits", "[SQLForm]\nLog=257\n", 1},
        {"the highest byte value", "[SQLForm]\nLog=255\n", 255},
        {"not a number", "[SQLForm]\nLog=yes\n", 0},
        {"another section", "[Other]\nLog=1\n", 0},
    };
    // Declared before restore and so destroyed after it: the saved flags go back last, over
    // whatever QueryMan_Init reads there.
    TGlobalsGuard globals;
    const AnsiString savedPath = AppPath;
    // The path has to be back before the ini is dropped and QueryMan starts again, or the setting
    // would be read from the folder of the last case.
    TScopeExit restore([&] {
        AppPath = savedPath;
        zvUtils_Done();
        QueryMan_Done();
        QueryMan_Init();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A folder for each case, so "no file" and the others cannot find an ini written earlier.
        TTempDir dir;
        AppPath = dir.Path().string() + "/";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before QueryMan_Init reads it.
        if (c.Ini) std::ofstream(dir.File("Zelvan.ini")) << c.Ini;
        zvUtils_Done();  // the components ini is read again from the new folder
        QueryMan_Done();
        // A value no case expects, so an expected 0 must have been written by QueryMan_Init and
        // not left from before.
        SQLLogFlags = 77;
        QueryMan_Init();
        EXPECT_EQ(SQLLogFlags, c.Flags);
    }
}
