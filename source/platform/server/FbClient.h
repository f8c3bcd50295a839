// The data server's connection to Firebird 3 through the engine's client library.
//
// A database name without a host is opened by the embedded engine in this process; a name of
// the form "host/port:path" (or "host:path") reaches a Firebird server. Text crosses in
// WIN1251, the character set of the library's databases, so 1251 bytes travel unchanged.
//
// Values are Variants: CHAR/VARCHAR and text BLOBs as String, SMALLINT/INTEGER as Integer,
// BIGINT as Int64, NUMERIC/DECIMAL with a scale of 1 to 4 as Currency and wider scales as
// Double, FLOAT/DOUBLE as Double, DATE/TIME/TIMESTAMP as Date, BOOLEAN as Boolean, binary
// BLOBs as a byte array, NULL as Null. Parameters are converted to the type the statement
// declares for them.
//
// Every failure raises EFbError with the engine's text and codes. A failed statement leaves
// its transaction usable. Objects belong to the caller; a statement or transaction must not
// outlive its database. Not thread-safe: one thread uses a connection at a time.
#pragma once

#include <memory>
#include <vector>

#include "platform/variant/Variant.h"

class EFbError : public Exception {
public:
    explicit EFbError(AnsiString msg = AnsiString(), Integer sqlCode = 0, Int64 errorCode = 0)
        : Exception(std::move(msg)), sqlCode_(sqlCode), errorCode_(errorCode) {}
    ZV_EXCEPTION_BODY(EFbError, Exception)
    Integer SqlCode() const { return sqlCode_; }    // the SQLCODE, e.g. -803 for a duplicate key
    Int64 ErrorCode() const { return errorCode_; }  // the engine's first error code (isc_...)

private:
    Integer sqlCode_;
    Int64 errorCode_;
};

// The engine's error codes (EFbError::ErrorCode) that mean the connection to the server is
// gone: what ran on it has an outcome the client cannot see, and the connection must be
// made again.
bool IsConnectionLost(Int64 ErrorCode);

// What opens a database. Password is never logged or put into messages.
struct TFbConnectParams {
    AnsiString Database;  // a file path (embedded) or "host/port:path"
    AnsiString User = "SYSDBA";
    AnsiString Password;
    AnsiString Role;
};

class TFbTransaction;
class TFbStatement;

class TFbDatabase {
public:
    TFbDatabase();
    ~TFbDatabase();  // detaches; an open transaction is rolled back
    TFbDatabase(const TFbDatabase&) = delete;
    TFbDatabase& operator=(const TFbDatabase&) = delete;

    // Creates a new database (DEFAULT CHARACTER SET WIN1251 COLLATION PXW_CYRL) and stays
    // attached to it.
    void Create(const TFbConnectParams& params, Integer pageSize = 8192);
    void Open(const TFbConnectParams& params);
    void Close();
    bool Connected() const;

    // Runs one statement without parameters in a transaction of its own and commits.
    void ExecuteImmediate(const AnsiString& sql);

    struct TImpl;
    TImpl& Impl() { return *impl_; }

private:
    std::unique_ptr<TImpl> impl_;
};

enum TFbIsolation { fbReadCommitted, fbSnapshot };

class TFbTransaction {
public:
    // Starts at once. A read-only read-committed transaction is what cursors of their own use.
    TFbTransaction(TFbDatabase& db, bool readOnly = false, TFbIsolation isolation = fbReadCommitted,
                   bool wait = true);
    ~TFbTransaction();  // rolls back when still active
    TFbTransaction(const TFbTransaction&) = delete;
    TFbTransaction& operator=(const TFbTransaction&) = delete;

    void Commit();
    void Rollback();
    void CommitRetaining();
    bool Active() const;
    // Savepoints by name (names are the caller's identifiers; they are validated, never
    // pasted as given).
    void Savepoint(const AnsiString& name);
    void RollbackToSavepoint(const AnsiString& name);
    void ReleaseSavepoint(const AnsiString& name);

    TFbDatabase& Database() const { return db_; }
    struct TImpl;
    TImpl& Impl() { return *impl_; }

private:
    TFbDatabase& db_;
    std::unique_ptr<TImpl> impl_;
};

struct TFbColumn {
    AnsiString Name;      // the alias the statement gives the column
    AnsiString Field;     // the column of the table behind it ("" for an expression)
    AnsiString Relation;  // that table ("" for an expression)
    Integer SqlType;      // SQL_TEXT, SQL_VARYING, ... without the null flag
    Integer SubType;      // for BLOBs: 1 text, 0 binary
    Integer Scale;        // 0 or negative
    Integer Length;       // bytes of the value (characters for WIN1251 text)
    bool Nullable;
};

enum TFbStatementType { fbSelect, fbInsert, fbUpdate, fbDelete, fbProcedure, fbDDL, fbOther };

class TFbStatement {
public:
    TFbStatement(TFbDatabase& db);
    ~TFbStatement();
    TFbStatement(const TFbStatement&) = delete;
    TFbStatement& operator=(const TFbStatement&) = delete;

    // Prepares sql (dialect 3; parameters are "?").
    void Prepare(TFbTransaction& tr, const AnsiString& sql);
    TFbStatementType Type() const;
    Integer ParamCount() const;
    const std::vector<TFbColumn>& Params() const;   // what each "?" expects
    const std::vector<TFbColumn>& Columns() const;  // what a row holds

    // Runs the statement with params (one per "?", converted to the declared types). A SELECT
    // opens its cursor; other statements give their output values (RETURNING, procedures) in
    // Output(). Answers the rows affected (inserted + updated + deleted).
    Int64 Execute(TFbTransaction& tr, const std::vector<Variant>& params = {});
    // The next row of the open cursor; false at its end (the cursor closes then).
    bool Fetch(std::vector<Variant>& row);
    bool CursorOpen() const;
    void CloseCursor();
    const std::vector<Variant>& Output() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

// A name the library may put into SQL text as it stands (savepoints, generators, tables):
// ASCII letters, digits, '_' and '$', starting with a letter, at most 63 bytes.
bool IsPlainIdentifier(const AnsiString& Name);

// Days between the engine's day 0 (17 November 1858) and TDateTime's (30 December 1899).
constexpr Integer kFbDateOffset = 15018;
