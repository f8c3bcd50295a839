// RunQuery end to end on a real Firebird database (embedded engine, a throwaway file): the
// statements fail in the engine (a duplicate key), the handler's answer decides, and the
// table holds what the answers imply.
#include <memory>
#include <vector>

#include "common/FbServer.h"
#include "data/QueryMan.h"
#include "data/zvDBUtils.h"
#include "platform/server/FbClient.h"
#include "platform_db/ArrayDataSet.h"

namespace {

// A dataset over one Firebird connection: the command text with ":name" parameters, run in
// a transaction of its own; opening fetches every row into Variant columns.
class TFbDataSet : public TArrayDataSet {
public:
    ZV_CLASS(TFbDataSet, TArrayDataSet)
    explicit TFbDataSet(TFbDatabase& db) : TArrayDataSet(nullptr), db_(db) {}
    ~TFbDataSet() override { Close(); }
    Integer Runs = 0;

    void PSSetCommandText(const AnsiString& Text) override { sql_ = Text; }
    TParams* PSGetParams() override { return &params_; }
    void PSSetParams(TParams* Params) override { params_.Assign(Params); }
    void PSExecute() override {
        TFbTransaction tr(db_);
        TFbStatement st(db_);
        Run(tr, st);
        tr.Commit();
    }

protected:
    void InternalOpen() override {
        TFbTransaction tr(db_, true);
        TFbStatement st(db_);
        Run(tr, st);
        Columns.clear();
        Rows.clear();
        for (const TFbColumn& c : st.Columns()) AddColumn(c.Name, ftVariant);
        std::vector<Variant> row;
        Integer id = 0;
        while (st.Fetch(row)) {
            auto r = std::make_unique<TArrayRow>();
            r->Id = ++id;
            r->Rec.Reset(Columns.size());
            for (size_t i = 0; i < row.size(); ++i) r->Rec.Vars[i] = row[i];
            Rows.push_back(std::move(r));
        }
        tr.Commit();
        TArrayDataSet::InternalOpen();
    }

private:
    void Run(TFbTransaction& tr, TFbStatement& st) {
        ++Runs;
        TParams order;
        const AnsiString sql = ParamsParse(sql_, &order);
        std::vector<Variant> args;
        for (Integer i = 0; i < order.Count(); ++i)
            args.push_back(params_.ParamByName(order.Items(i)->Name())->Value());
        st.Prepare(tr, sql);
        st.Execute(tr, args);
    }

    TFbDatabase& db_;
    AnsiString sql_;
    TParams params_;
};

std::vector<std::vector<Variant>> Rows(TFbDatabase& db, const AnsiString& sql) {
    return FbRows(db, sql);
}

AnsiString Names(TFbDatabase& db) {
    AnsiString out;
    for (const auto& r : Rows(db, "select ID, NAME from T order by ID"))
        out += (out.empty() ? "" : ";") + VarToStr(r[0]) + "=" + VarToStr(r[1]);
    return out;
}

}  // namespace

TEST(RunQueryFirebird, HandlerAnswersOnEngineErrors) {
    TTempDir dir;
    TFbConnectParams cp;
    cp.Database = dir.File("runquery.fdb");
    TFbDatabase db;
    db.Create(cp);
    db.ExecuteImmediate("create table T (ID integer not null primary key, NAME varchar(20))");
    db.ExecuteImmediate("insert into T (ID, NAME) values (1, 'one')");

    enum TOutcome { Ran, Skipped, Failed, Aborted };
    const AnsiString insert = "insert into T (ID, NAME) values (:ID, :NAME)";
    struct {
        const char* Name;
        Integer Id;
        const char* Value;
        std::vector<TQueryAction> Answers;
        bool FreeTheKey;  // the handler deletes the row in the way before its answer
        TOutcome Outcome;
        Integer Runs;
        AnsiString Table;
    } cases[] = {
        {"a new key runs at once", 2, "two", {}, false, Ran, 1, "1=one;2=two"},
        {"a duplicate skipped", 1, "uno", {qaSkip}, false, Skipped, 1, "1=one;2=two"},
        {"a duplicate failed", 2, "dos", {qaFail}, false, Failed, 1, "1=one;2=two"},
        {"a duplicate aborted", 1, "uno", {qaAbort}, false, Aborted, 1, "1=one;2=two"},
        {"retried while in the way, then skipped",
         2,
         "dos",
         {qaRetry, qaRetry, qaSkip},
         false,
         Skipped,
         3,
         "1=one;2=two"},
        {"retried once the key is free", 1, "uno", {qaRetry}, true, Ran, 2, "1=uno;2=two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFbDataSet ds(db);
        TParams params;
        params.CreateParam(ftInteger, "ID", ptInput)->SetValue(c.Id);
        params.CreateParam(ftString, "NAME", ptInput)->SetValue(c.Value);
        size_t calls = 0;
        auto handler = [&](Exception& E) {
            EXPECT_TRUE(Is<EFbError>(&E));
            if (c.FreeTheKey) db.ExecuteImmediate("delete from T where ID = " + IntToStr(c.Id));
            return c.Answers.at(calls++);
        };
        TOutcome got = Ran;
        try {
            got = RunQuery(false, &ds, insert, handler, &params) ? Ran : Skipped;
        } catch (const EFbError& e) {
            got = Failed;
            EXPECT_EQ(e.SqlCode(), -803);  // the duplicate key itself reaches the caller
        } catch (const EAbort&) {
            got = Aborted;
        }
        EXPECT_EQ(got, c.Outcome);
        EXPECT_EQ(ds.Runs, c.Runs);
        EXPECT_EQ(calls, c.Answers.size());
        EXPECT_EQ(Names(db), c.Table);
    }

    // An opening statement with a parameter: the rows come back through the dataset.
    TFbDataSet ds(db);
    TParams params;
    params.CreateParam(ftInteger, "ID", ptInput)->SetValue(2);
    ASSERT_TRUE(RunQuery(true, &ds, "select ID, NAME from T where ID >= :ID", nullptr, &params));
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "two");
    // A statement the engine refuses, without any handler, reaches the caller.
    EXPECT_THROW(RunQuery(true, &ds, "select NOPE from T", nullptr, nullptr), EFbError);
    EXPECT_FALSE(ds.Active());
}
