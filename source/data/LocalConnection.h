// LocalConnection: the library's classes on the road to a host's application server:
// TLocalConnection (a remote server holding an application server it was given, or asking
// OnGetServer for one, and running transactions through the server's IDBSupport), TCDSExt
// (the library's client dataset) with TMidasQuery (SQL text with ":name" parameters) and
// TMidasTable (a table name as the command text), and TCDSUtil, the dataset adapter of the
// platform's client dataset.
//
// TCDSExt:
// - Provider names are unique: with UniqueName (the default) the name sent to the server is
//   ProviderName followed by the dataset's address in decimal; ProviderName reads the name
//   without that suffix (cut at the first occurrence of the address digits).
// - Closing, and destroying, asks the server for IProviderControl and releases the
//   provider of that name.
// - With CachedUpdates False (the default) every Post and Delete is applied to the server
//   at once (ApplyUpdates(0)) before AfterPost / AfterDelete; a dataset without an
//   application server keeps the change.
// - CheckRowsAffected installs its own BeforeExecute and AfterExecute handlers (replacing
//   the events; switching it off removes both): executing sends the owner data
//   [["RowsAffected", 0]] and RowsAffected reads item 1 of the first pair named so (without
//   case) in the answer, 0 when there is none or it is no integer.
// - UniDirectional keeps only the rows of the packet last received.
// - A reconcile error cancels the change of that record (raCancel) and shows the error text
//   captioned "Ошибка" through ReconcileMessageProc; in unattended mode (application flag 2),
//   or when no procedure is set, the text goes to the log at the error level instead.
#pragma once

#include <functional>

#include "data/zvDBUtils.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DBSupport.h"

using TOnGetServer = std::function<ComPtr<IUnknown>()>;

class TLocalConnection : public TCustomRemoteServer {
public:
    ZV_COMPONENT(TLocalConnection, TCustomRemoteServer)
    explicit TLocalConnection(TComponent* AOwner) : TCustomRemoteServer(AOwner) {}

    // The held server, replaced by the IAppServer of OnGetServer's answer when that is not
    // nil (nil when the answer has none).
    ComPtr<IAppServer> GetServer() override;
    // The IDBSupport of GetServer; nil without a server or the interface.
    ComPtr<IDBSupport> DBSupport();
    // Through DBSupport (StartTransaction(0), Commit, RollBack); nothing without it.
    void StartTransaction();
    void Commit();
    void RollBack();
    // False without IDBSupport.
    bool InTransaction();
    // Clears the held server and OnGetServer.
    void Done();

    // The application server the module framework hands over.
    ComPtr<IUnknown> Server;
    TOnGetServer OnGetServer;
};

// The message of a reconcile error (text, caption); set by hosts that show it.
using TReconcileMessageProc =
    std::function<void(const AnsiString& Text, const AnsiString& Caption)>;
extern TReconcileMessageProc ReconcileMessageProc;

class TCDSExt : public TClientDataSet {
public:
    ZV_COMPONENT(TCDSExt, TClientDataSet)
    explicit TCDSExt(TComponent* AOwner = nullptr);
    ~TCDSExt() override;

    bool CachedUpdates() const { return CachedUpdates_; }
    void SetCachedUpdates(bool Value) { CachedUpdates_ = Value; }
    bool UniqueName() const { return UniqueName_; }
    void SetUniqueName(bool Value);
    // The provider name as the user sees it; TClientDataSet::ProviderName is the one sent.
    AnsiString ProviderName() const;
    void SetProviderName(const AnsiString& Value);
    bool CheckRowsAffected() const { return CheckRowsAffected_; }
    void SetCheckRowsAffected(bool Value);
    bool UniDirectional() const { return UniDirectional_; }
    void SetUniDirectional(bool Value) { UniDirectional_ = Value; }
    // The affected rows of the last execute (0 when its answer carried no count).
    Integer RowsAffected() const { return RowsAffected_; }

protected:
    void CloseCursor() override;
    void DoAfterPost() override;
    void DoAfterDelete() override;
    void AddDataPacket(const Variant& Data, bool HitEOF) override;
    // Empty Params: every parameter, packed with Params2Var.
    void DoExecute(Variant Params) override;

private:
    AnsiString Suffix() const;
    void ReleaseProvider();

    bool CachedUpdates_ = false;
    bool UniqueName_ = true;
    bool CheckRowsAffected_ = false;
    bool UniDirectional_ = false;
    Integer RowsAffected_ = 0;
};

class TMidasQuery : public TCDSExt {
public:
    ZV_COMPONENT(TMidasQuery, TCDSExt)
    explicit TMidasQuery(TComponent* AOwner = nullptr);
    ~TMidasQuery() override;

    // The list, its text first set from the command text.
    TStrings* SQL();
    void SetSQL(const TStrings* Value);
    bool ParamCheck() const { return ParamCheck_; }
    void SetParamCheck(bool Value) { ParamCheck_ = Value; }
    // Raises when there is none.
    TParam* ParamByName(const AnsiString& Name) const;
    void ExecSQL() { Execute(); }

private:
    // The command text and the parameters follow the list.
    void SQLChanged();

    TStringList* SQL_;
    bool ParamCheck_ = true;
};

class TMidasTable : public TCDSExt {
public:
    ZV_COMPONENT(TMidasTable, TCDSExt)
    explicit TMidasTable(TComponent* AOwner = nullptr) : TCDSExt(AOwner) {}
    const AnsiString& TableName() const { return CommandText(); }
    void SetTableName(const AnsiString& Value) { SetCommandText(Value); }
};

// The adapter of TClientDataSet.
class TCDSUtil : public TDSUtil {
public:
    ZV_CLASS(TCDSUtil, TDSUtil)
    static TCDSUtil* Instance();

    TClass DSClass() const override;
    // With an application server the dataset's ApplyUpdates; without one the log is merged
    // and the answer is 0.
    Integer ApplyUpdates(TDataSet* DataSet, Integer MaxErrors) const override;
    void CommitUpdates(TDataSet* DataSet) const override;
    void CancelUpdates(TDataSet* DataSet) const override;
    void RevertRecord(TDataSet* DataSet) const override;
    bool UpdatesPending(TDataSet* DataSet) const override;
    bool CachedUpdates(TDataSet* DataSet) const override;
    AnsiString GetCommandText(TDataSet* DataSet) const override;
    void SetCommandText(TDataSet* DataSet, const AnsiString& Text) const override;
    void ExecSql(TDataSet* DataSet) const override;
    // The names without "+" and "-".
    void SetIndexFields(TDataSet* DataSet, const AnsiString& Fields) const override;
    void SetParams(TDataSet* DataSet, TParams* Params) const override;
    TParams* GetParams(TDataSet* DataSet) const override;

protected:
    TCDSUtil() = default;
};

void LocalConnection_Init();
void LocalConnection_Done();
