// TSqlAppServer: the data server, serving IAppServer, IDBSupport (and so ITransaction) and
// IProviderControl in this process over one Firebird connection, on the caller's thread.
//
// Providers are made per name on first use and dropped by ReleaseProvider; each keeps its
// command text, its open cursor, the metadata and the table it updates. A command text that
// is a bare name means every row of that table (the name must be in the catalog). A cursor
// runs in the client's transaction when one is open, else in a read-only read-committed
// transaction of its own; when the client's transaction ends, the rest of every cursor open
// in it is read first, so later packets still arrive.
//
// Parameters: "?" markers take the packed parameters by position; ":name" markers (outside
// quotes and comments) are rewritten to "?" and take the parameter of that name, without
// case. Execute answers the affected rows in the "RowsAffected" owner-data pair and puts
// output values (RETURNING, procedure outputs) into the parameters of the same names.
//
// ApplyUpdates writes each delta row with a parameterised INSERT, UPDATE or DELETE on the
// provider's table (the one table of its SELECT; a query over several refuses), keyed by the
// primary key, else by every original non-blob value (IS NULL for nulls); a statement that
// changes other than one row fails that row with "Record not found or changed by another
// user". The apply runs in a transaction of its own, or under a savepoint of the client's
// transaction; more than MaxErrors failures (-1: no limit) undo it.
//
// Failures raise EFbDatabaseError (an EDatabaseError) with the engine's message and codes;
// through the interfaces they arrive as the COM error of the safecall, the codes kept: its
// HRESULT is FbErrorResult(SQLCODE) and its help context the engine's first error code (the
// GDS code); FbErrorCodes reads them back from the EOleSysError the caller gets. A failed
// statement leaves the transaction usable. Passwords are never logged or put into messages.
//
// A connection that broke (the server went away) is made again on the next call; what was
// open on it (cursors, the client's transaction) is gone, and a Commit or a reading of the
// rest of a cursor says so. Commit writes a token row (table ZV$COMMIT_TOKENS, made on the
// first transaction when missing) in the transaction it commits: when the connection breaks
// during the commit, the token read back over a new connection tells whether it landed.
// Known at once, Commit answers as the commit went (success, or a failure that rolled back);
// when the server cannot be reached yet, Commit fails with FB_E_COMMIT_UNKNOWN ("the outcome of
// the commit is unknown") and ICommitOutcome answers later. Either way no transaction is
// left open. The transactions the server opens for one Execute or ApplyUpdates carry no
// token: a commit of theirs cut so fails with FB_E_COMMIT_UNKNOWN, and the outcome stays -1.
#pragma once

#include <map>
#include <memory>

#include "platform/db/AppServer.h"
#include "platform/db/DBSupport.h"
#include "platform/server/FbClient.h"

class EFbDatabaseError : public EDatabaseError {
public:
    explicit EFbDatabaseError(AnsiString msg = AnsiString(), Integer sqlCode = 0,
                              Int64 errorCode = 0)
        : EDatabaseError(std::move(msg)), sqlCode_(sqlCode), errorCode_(errorCode) {}
    ZV_EXCEPTION_BODY(EFbDatabaseError, EDatabaseError)
    Integer SqlCode() const { return sqlCode_; }
    Int64 ErrorCode() const { return errorCode_; }

private:
    Integer sqlCode_;
    Int64 errorCode_;
};

// The outcome of the last commit whose connection broke before its answer.
class EFbCommitUnknown : public EFbDatabaseError {
public:
    explicit EFbCommitUnknown(AnsiString msg = "the outcome of the commit is unknown",
                              Integer sqlCode = 0, Int64 errorCode = 0)
        : EFbDatabaseError(std::move(msg), sqlCode, errorCode) {}
    ZV_EXCEPTION_BODY(EFbCommitUnknown, EFbDatabaseError)
};

// The HRESULT of an engine error with the SQLCODE: FACILITY_ITF, codes 0x1000 + -SQLCODE.
constexpr HRESULT FbErrorResult(Integer sqlCode) {
    return HRESULT(0x80041000u | (uint32_t(sqlCode < 0 && sqlCode > -4096 ? -sqlCode : 0)));
}
// A commit whose outcome the server could not tell yet.
constexpr HRESULT FB_E_COMMIT_UNKNOWN = HRESULT(0x80042001u);
// The SQLCODE and GDS code of an engine error that came through COM; false for another error.
bool FbErrorCodes(const EOleSysError& E, Integer& SqlCode, Int64& GdsCode);

// The text with every ":name" marker outside quotes ('...', "...") and comments (-- to the
// end of the line, /* ... */) replaced by "?"; Names gets one entry per marker in order, and
// an empty entry for each "?" already in the text.
AnsiString RewriteNamedParams(const AnsiString& Sql, std::vector<AnsiString>& Names);

// IsPlainIdentifier (FbClient.h) tells the names that may go into SQL text as they stand.

class TSqlAppServer : public TInterfacedObject,
                      public IAppServer,
                      public IDBSupport,
                      public IProviderControl,
                      public ICommitOutcome {
public:
    ZV_CLASS(TSqlAppServer, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    ZV_APPSERVER_NO_DISPATCH
    // Attaches to the database (embedded for a file path, a server for "host/port:path").
    explicit TSqlAppServer(const TFbConnectParams& Params);
    ~TSqlAppServer() override;

    bool GetInterface(const TIID& IID, void** Obj) override;
    int32_t SafeCallException(const TObject* ExceptObject) override;

    Integer ProviderCount() const { return Integer(providers_.size()); }
    TFbDatabase& Database() { return db_; }

    // ---- IAppServer
    HRESULT raw_AS_ApplyUpdates(const WideString& ProviderName, const Variant& Delta,
                                Integer MaxErrors, Integer* ErrorCount, Variant* OwnerData,
                                Variant* Result) override;
    HRESULT raw_AS_GetRecords(const WideString& ProviderName, Integer Count, Integer* RecsOut,
                              Integer Options, const WideString& CommandText, Variant* Params,
                              Variant* OwnerData, Variant* Result) override;
    HRESULT raw_AS_DataRequest(const WideString& ProviderName, const Variant& Data,
                               Variant* Result) override;
    HRESULT raw_AS_GetProviderNames(Variant* Result) override;
    HRESULT raw_AS_GetParams(const WideString& ProviderName, Variant* OwnerData,
                             Variant* Result) override;
    HRESULT raw_AS_RowRequest(const WideString& ProviderName, const Variant& Row,
                              Integer RequestType, Variant* OwnerData, Variant* Result) override;
    HRESULT raw_AS_Execute(const WideString& ProviderName, const WideString& CommandText,
                           Variant* Params, Variant* OwnerData) override;
    // ---- ITransaction, IDBSupport
    HRESULT raw_StartTransaction(Integer Param) override;
    HRESULT raw_Commit() override;
    HRESULT raw_RollBack() override;
    HRESULT raw_InTransaction(WordBool* Active) override;
    HRESULT raw_GenerateKey(const WideString& Generator, Integer* Key) override;
    HRESULT raw_Reserved() override { return S_OK; }
    HRESULT raw_BeginUpdates(WordBool* Result) override;
    HRESULT raw_EndUpdates(WordBool* Result) override;
    HRESULT raw_Get_UpdateError(WordBool* Value) override;
    HRESULT raw_Set_UpdateError(WordBool Value) override;
    HRESULT raw_Get_TransLock(Integer* Count) override;
    HRESULT raw_Set_TransOwner(Integer Value) override;
    // ---- IProviderControl
    HRESULT raw_ReleaseProvider(const WideString& ProviderName) override;
    // ---- ICommitOutcome
    HRESULT raw_CommitOutcome(Integer* Outcome) override;

    // The transaction lock a host raises while clients must start no transaction of their own.
    void SetTransLock(Integer Count) { transLock_ = Count; }
    Integer TransOwner() const { return transOwner_; }

private:
    struct TProvider;
    TProvider& ProviderFor(const AnsiString& Name);
    void OpenCursor(TProvider& P, const Variant& Params);
    void CloseCursor(TProvider& P);
    void DrainCursors();
    Variant GetRecords(TProvider& P, Integer Count, Integer& RecsOut);
    void Execute(const AnsiString& Sql, Variant& Params, Variant& OwnerData);
    Variant ApplyUpdates(TProvider& P, const TPacket& Delta, Integer MaxErrors,
                         Integer& ErrorCount);
    std::vector<AnsiString> PrimaryKey(const AnsiString& Table);
    AnsiString CatalogName(const AnsiString& Catalog, const AnsiString& Column,
                           const AnsiString& Name);
    void StartTransaction();
    void EndTransaction(bool Commit);
    // Makes the connection again when it broke; everything open on the old one is dropped.
    void CheckConnection();
    void EnsureTokenTable();
    Integer ResolveOutcome();
    // A commit of a transaction of the server's own cut by a lost connection.
    [[noreturn]] void CommitCut(const EFbDatabaseError& E);

    TFbConnectParams params_;
    TFbDatabase db_;
    bool broken_ = false;           // the connection is gone; the next call makes it again
    bool lostTransaction_ = false;  // the client's transaction went with a broken connection
    bool tokenTable_ = false;       // ZV$COMMIT_TOKENS is known to exist
    AnsiString lastToken_;          // the token of the last commit that landed
    AnsiString unknownToken_;       // the token of a commit whose outcome is still unknown
    Integer outcome_ = 1;
    std::unique_ptr<TFbTransaction> tr_;
    // Statements Execute prepared, by their text, so a statement sent again (one a change, in
    // an apply) is prepared once; declared after db_ so they are freed before it detaches.
    struct TCachedStatement {
        std::unique_ptr<TFbStatement> Stmt;
        Int64 LastUse = 0;
    };
    std::map<AnsiString, TCachedStatement> statements_;
    // The texts Execute ran, rewritten with their marker names (at most as many as there are
    // kept statements; then they start again).
    struct TRewrittenText {
        AnsiString Sql;
        std::vector<AnsiString> Names;
    };
    std::map<AnsiString, TRewrittenText> rewritten_;
    // The last command text Execute was sent, and its ANSI form.
    WideString lastWideText_;
    AnsiString lastAnsiText_;
    Int64 statementUses_ = 0;
    // The prepared statement for Sql: a kept one, or one held in Own for this call only.
    TFbStatement& PreparedStatement(TFbTransaction& Tr, const AnsiString& Sql,
                                    std::unique_ptr<TFbStatement>& Own);
    std::map<AnsiString, std::unique_ptr<TProvider>> providers_;
    Integer updateLevel_ = 0;
    bool updateError_ = false;
    Integer transLock_ = 0;
    Integer transOwner_ = 0;
};
