// uSqlGen: insert, update, delete and refresh statements generated from a SELECT.
//
// TSqlGen parses a SELECT into the SQL tree, finds the table that holds the key fields and
// writes the statements of that table, whose values are "~" parameter macros that the
// static dataset's macro language binds from the record: "~Name" the current value,
// "~EQ_OLD_Name" a comparison with the previous key value. A dataset, when given, decides
// which columns insert and update write (provider flags in-update and not hidden).
//
// Texts (CR LF line breaks):
//   insert into T\r\n  (C1, C2)\r\nvalues\r\n  (~N1, ~N2)
//   update T set \r\nC1 = ~N1,\r\nC2 = ~N2\r\nwhere\r\n(K ~EQ_OLD_K)
//   delete from T\r\nwhere\r\n(K = ~K)
//   refresh: the select list and FROM of the SELECT (inner joins made left outer, tables
//   that nothing uses dropped) with the WHERE (q.K = ~K), joined by " and\r\n" for more keys.
//
// The refresh statement of a list of records (multi-refresh) compares the key with
// SqlGenMultiIdCount parameter macros, "(q.K in (~_MultiID0, ~_MultiID1, ...))", so that
// every ID reaches the server as a bound value: the caller sets the macros MultiIdMacro(0)
// to MultiIdMacro(SqlGenMultiIdCount - 1) for each batch, repeating an ID of the batch in
// the slots a short batch leaves over (IN ignores repeats).
//
// Errors of the parse and FROM structures the generator cannot search are written to the
// application log at level 1, not raised; all statements are then empty. No unit state.
// The dataset is not owned and must outlive the generator (or be nil).
#pragma once

#include <memory>
#include <vector>

#include "data/cSqlParser.h"
#include "platform/classes/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Sets.h"

enum TSQLKind { skSelect, skInsert, skUpdate, skDelete, skRefresh };
using TSQLKinds = TSet<TSQLKind>;

// The number of IDs one multi-refresh statement compares with.
constexpr Integer SqlGenMultiIdCount = 100;
// The name of the Index-th ID macro of the multi-refresh statement ("_MultiID" + Index).
AnsiString MultiIdMacro(Integer Index);

class TSqlGen {
public:
    // Key fields ";"-separated; when empty, those of the dataset's provider support, else "ID".
    TSqlGen(TDataSet* DataSet, const AnsiString& KeyFields);
    ~TSqlGen();
    TSqlGen(const TSqlGen&) = delete;
    TSqlGen& operator=(const TSqlGen&) = delete;

    // Only skSelect has an effect: parses Text and finds the keys; a new start each time.
    void SetSQL(TSQLKind Kind, const AnsiString& Text);
    // Empty unless the SELECT was parsed with all keys found; other kinds are generated on
    // first request and cached.
    AnsiString GetSQL(TSQLKind Kind);

    bool MultiRefresh() const { return multiRefresh_; }
    // Stores the flag and drops the cached refresh statement.
    void SetMultiRefresh(bool Value);
    bool JoinCompletion() const { return joinCompletion_; }
    void SetJoinCompletion(bool Value) { joinCompletion_ = Value; }

    AnsiString GenInsert() const;
    AnsiString GenUpdate() const;
    AnsiString GenDelete() const;
    AnsiString GenRefresh() const;
    // Appends the WHERE of the key lines to Text.
    void GenWhere(AnsiString& Text, bool OldValues, bool Qualified, bool ListForm) const;

    TDataSet* DataSet() const { return dataSet_; }
    TSelectStatement* Statement() const { return statement_.get(); }
    const AnsiString& UpdateTable() const { return updateTable_; }
    const AnsiString& KeyQualifier() const { return keyQualifier_; }
    Integer KeyCount() const { return keyCount_; }
    // Lines OutputName=Column: the keys first, then the update table's other columns.
    const TStringList& Fields() const { return *fields_; }
    const AnsiString& KeyFields() const { return keyFields_; }
    TSQLKinds Done() const { return done_; }

private:
    void Clear();
    void ParseSelect(const AnsiString& Text);
    // The lines of the field list that insert and update write, as (Name, Column).
    std::vector<std::pair<AnsiString, AnsiString>> UpdateColumns() const;

    TDataSet* dataSet_;
    std::unique_ptr<TSelectStatement> statement_;
    AnsiString updateTable_;
    AnsiString keyQualifier_;
    Integer keyCount_ = 0;
    std::unique_ptr<TStringList> fields_;
    AnsiString keyFields_;
    TSQLKinds done_;
    AnsiString sql_[skRefresh + 1];
    bool joinCompletion_ = true;
    bool multiRefresh_ = false;
};
