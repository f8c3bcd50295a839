// A query manager over an embedded Firebird database for the static dataset tests: its
// source dataset holds the rows of the last opening statement in typed fields (native
// forms), its statements take "?" parameters in collection order, and it records every
// statement it was given.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "data/QueryMan.h"
#include "data/zvDBUtils.h"
#include "platform/rtl/DateTime.h"
#include "platform/server/FbClient.h"
#include "platform_db/ArrayDataSet.h"
#include "relation/Statics.h"

// Firebird's SQL type codes (ibase.h).
enum : Integer {
    kFbVarying = 448,
    kFbText = 452,
    kFbDouble = 480,
    kFbFloat = 482,
    kFbLong = 496,
    kFbShort = 500,
    kFbTimestamp = 510,
    kFbBlob = 520,
    kFbTime = 560,
    kFbDate = 570,
    kFbInt64 = 580,
    kFbBoolean = 32764
};

// The rows of one statement, read into typed columns.
class TFbSourceSet : public TArrayDataSet {
public:
    // Sets up the dataset that TFbTestManager reopens for each opening statement: Sql and Args are
    // filled in while it is closed, and opening runs them.
    ZV_CLASS(TFbSourceSet, TArrayDataSet)
    explicit TFbSourceSet(TFbDatabase& Db) : TArrayDataSet(nullptr), db_(Db) {}
    // Closes while Sql, Args and this class's overrides still exist; from a base destructor,
    // virtual calls would no longer reach them.
    ~TFbSourceSet() override {
        Destroying();
        Close();
    }
    AnsiString Sql;
    std::vector<Variant> Args;
    // When set, every field opened gets the Origin "<OriginTable>.<field name>".
    AnsiString OriginTable;

protected:
    // Copies the whole result into Columns and Rows and commits before the base class opens on
    // them, so browsing needs no open statement. Both lists are cleared first, because a reopen
    // may run other SQL with other columns.
    void InternalOpen() override {
        TFbTransaction tr(db_, true);
        TFbStatement st(db_);
        st.Prepare(tr, Sql);
        st.Execute(tr, Args);
        Columns.clear();
        Rows.clear();
        std::vector<TFieldType> types;
        for (const TFbColumn& c : st.Columns()) {
            TFieldType t = TypeOf(c);
            types.push_back(t);
            // Only strings carry a length; the other types get 0.
            AddColumn(c.Name, t, t == ftString ? c.Length : 0);
        }
        std::vector<Variant> row;
        while (st.Fetch(row)) {
            TArrayRecord rec;
            rec.Reset(Columns.size());
            // A null leaves its slot as Reset left it. An empty string is different: Native gives
            // it one byte, the terminator.
            for (size_t i = 0; i < row.size(); ++i)
                if (!VarIsNull(row[i])) rec.Bytes[i] = Native(types[i], row[i]);
            AddRowRaw(std::move(rec));
        }
        tr.Commit();
        // The base open comes after the lists are filled and before the origins are set, since the
        // loop below needs the fields to exist.
        TArrayDataSet::InternalOpen();
        if (!OriginTable.empty())
            for (Integer i = 0; i < FieldCount(); ++i) {
                TField* f = Fields()->Fields(i);
                f->SetOrigin(OriginTable + "." + f->FieldName());
            }
    }

private:
    // A negative scale means a decimal kept as a scaled integer: 12345 with scale -2 is 123.45.
    // Such a column becomes ftBCD whatever its integer width. Types not listed are read as text.
    static TFieldType TypeOf(const TFbColumn& c) {
        switch (c.SqlType) {
            case kFbShort:
                return c.Scale < 0 ? ftBCD : ftSmallint;
            case kFbLong:
                return c.Scale < 0 ? ftBCD : ftInteger;
            case kFbInt64:
                return c.Scale < 0 ? ftBCD : ftLargeint;
            case kFbFloat:
            case kFbDouble:
                return ftFloat;
            case kFbText:
            case kFbVarying:
                return ftString;
            case kFbTimestamp:
                return ftDateTime;
            case kFbDate:
                return ftDate;
            case kFbTime:
                return ftTime;
            case kFbBlob:
                // Blob subtype 1 is text in Firebird.
                return c.SubType == 1 ? ftMemo : ftBlob;
            case kFbBoolean:
                return ftBoolean;
            default:
                return ftString;
        }
    }
    template <class T>
    static std::string Bytes(T v) {
        return std::string(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // Turns a value into the bytes of the field's native form. The type must be the one TypeOf
    // chose for the column, as it decides the width: 2 bytes for ftSmallint, 4 for ftInteger, 8
    // for ftLargeint.
    static std::string Native(TFieldType t, const Variant& v) {
        switch (t) {
            case ftSmallint:
                return Bytes(int16_t(v.AsInteger()));
            case ftInteger:
                return Bytes(int32_t(v.AsInteger()));
            case ftLargeint:
                return Bytes(Int64(v.AsInt64()));
            case ftFloat:
                return Bytes(double(v.AsDouble()));
            case ftBCD:
                return Bytes(Int64(v.AsCurrencyRaw()));
            case ftBoolean:
                // True is stored as -1, all sixteen bits set, and false as 0.
                return Bytes(int16_t(v.AsBoolean() ? -1 : 0));
            case ftDateTime:
                // Date and time travel as a count of milliseconds in a double. A plain date is a
                // 32-bit day number and a plain time the milliseconds since midnight, so noon is
                // 43200000.
                return Bytes(double(TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime()))));
            case ftDate:
                return Bytes(int32_t(DateTimeToTimeStamp(v.AsDateTime()).Date));
            case ftTime:
                return Bytes(int32_t(DateTimeToTimeStamp(v.AsDateTime()).Time));
            case ftString: {
                std::string s = VarToStr(v);
                // The terminating zero belongs to the value: "abc" gives 4 bytes.
                return s + '\0';
            }
            default:
                return VarToStr(v);
        }
    }
    // Held by reference, so the database must outlive the set.
    TFbDatabase& db_;
};

class TFbTestManager : public TQueryManager {
public:
    ZV_CLASS(TFbTestManager, TQueryManager)
    explicit TFbTestManager(TFbDatabase& Db) : TQueryManager(nullptr), db_(Db), source_(Db) {}
    ~TFbTestManager() override { source_.Close(); }

    // Each statement as sent, its parameter values after " | " when it has any.
    std::vector<AnsiString> Log;
    // One entry per BeginExec call, in call order.
    std::vector<std::pair<TUpdateStatus, Integer>> Brackets;
    // Stays -1 until a statement without a result set has run; openings leave it alone.
    Integer LastRows = -1;

    TDataSet* GetSource() override { return &source_; }
    TParams* GetParams() override { return &params_; }
    // No transaction spans several statements: ProcessQueryResult commits each executed one by
    // itself, so a later failure does not undo it.
    bool StartTransaction() override { return false; }
    bool EndTransaction(bool) override { return false; }
    bool InTransaction() override { return false; }
    // One counter serves all names, so keys run 1, 2, 3 across them.
    Integer GenerateKey(const AnsiString&) override { return ++key_; }
    Integer RowsAffected() override { return LastRows; }
    // Only stores the text under a new handle, starting at 1. A syntax error therefore shows up
    // when the statement is run, not here.
    Integer PrepareQuery(const AnsiString& SQL) override {
        prepared_[++handle_] = SQL;
        return handle_;
    }
    void UnPrepareQuery(Integer Handle) override { prepared_.erase(Handle); }
    Integer PreparedCount() const { return Integer(prepared_.size()); }
    void BeginExec(TUpdateStatus Status, Integer Handle) override {
        Brackets.push_back({Status, Handle});
    }

    // SQL is either plain text or a zero byte followed by the decimal handle of a prepared
    // statement. With handle 3 the text comes from prepared_ and is logged as "#3 " plus that
    // text. An unknown handle throws from at() before the try block, so Handler does not see it.
    bool ProcessQueryResult(bool Open, const AnsiString& SQL,
                            const TErrorHandlerProc& Handler) override {
        AnsiString sql = SQL;
        if (!SQL.empty() && SQL[0] == '\0') sql = prepared_.at(StrToInt(SQL.substr(1)));
        std::vector<Variant> args;
        AnsiString entry = (!SQL.empty() && SQL[0] == '\0') ? "#" + SQL.substr(1) + " " + sql : sql;
        for (Integer i = 0; i < params_.Count(); ++i) {
            args.push_back(params_.Items(i)->Value());
            entry += (i ? ", " : " | ") + VarToStr(params_.Items(i)->Value());
        }
        // Logged before the loop, so a retried statement appears once and a failing one is still
        // recorded.
        Log.push_back(entry);
        for (;;) {
            try {
                if (Open) {
                    // Open does nothing on an active set, so it is closed first; the new Sql would
                    // otherwise not run.
                    source_.Close();
                    source_.Sql = sql;
                    source_.Args = args;
                    source_.Open();
                } else {
                    TFbTransaction tr(db_);
                    TFbStatement st(db_);
                    st.Prepare(tr, sql);
                    LastRows = Integer(st.Execute(tr, args));
                    tr.Commit();
                }
                return true;
            } catch (Exception& E) {
                // Without a handler the error counts as qaFail and is rethrown unchanged. A retry
                // goes round the loop with the same text and arguments, and a skip returns false.
                TQueryAction a = Handler ? Handler(E) : qaFail;
                if (a == qaRetry) continue;
                if (a == qaSkip) return false;
                if (a == qaAbort) throw EAbort("aborted");
                throw;
            }
        }
    }

private:
    TFbDatabase& db_;
    TFbSourceSet source_;
    TParams params_;
    Integer key_ = 0;
    Integer handle_ = 0;
    std::map<Integer, AnsiString> prepared_;
};
