/*
 * Holds what query managers have in common, the loop that runs one statement on a dataset, and the
 * registry that finds a manager for a connection. The callers' forms fill the parameters where
 * given and meet in ProcessQuery, which chooses the error handler and calls the implementation's
 * ProcessQueryResult; an implementation can then use RunQuery for the work. The update brackets
 * rest on the virtual transaction methods and the update-error flag. QueryMan_Init must come
 * before any registration, because without the registry RegQMInit does nothing. The registry and
 * the global handler have no locking.
 */
#include "data/QueryMan.h"

#include <algorithm>
#include <vector>

#include "core/zvLog.h"
#include "core/zvSysConv.h"
#include "core/zvUtils.h"
#include "data/zvDBUtils.h"

Byte SQLLogFlags = 0;
TQueryErrorEvent RunQueryHandler;

// ---- TQueryManager ------------------------------------------------------------------------

TQueryManager::TQueryManager(TComponent* AOwner) : TComponent(AOwner) {}

void TQueryManager::SetParams(TParams* Params) {
    TParams* own = GetParams();
    // Assigning the collection to itself is pointless, so a caller may pass GetParams() back.
    if (!own || own == Params) return;
    if (!Params)
        own->Clear();
    else
        own->Assign(Params);
}

bool TQueryManager::GetUpdateError() {
    return UpdateError_;
}
void TQueryManager::SetUpdateError(bool Value) {
    UpdateError_ = Value;
}

Integer TQueryManager::CommitOutcome() {
    return -1;
}

bool TQueryManager::BeginUpdates() {
    if (UpdateLevel_ > 0) {
        // Inner brackets only count: two nested calls raise the level to 1 and 2, two EndUpdates
        // bring it to 1 and 0, and only the last can end the transaction.
        ++UpdateLevel_;
        return false;
    }
    // Called before any field changes, so if it raises, no bracket is left open.
    const bool started = StartTransaction();
    UpdateLevel_ = 1;
    OwnsTransaction_ = started;
    // Cleared by the outermost bracket alone; an error flagged in an inner one therefore survives
    // until the outer end and causes the rollback.
    SetUpdateError(false);
    return started;
}

bool TQueryManager::EndUpdates() {
    const bool ok = !GetUpdateError();
    if (UpdateLevel_ <= 0) {
        // An EndUpdates without its BeginUpdates ends no transaction and leaves the level at 0.
        UpdateLevel_ = 0;
        return ok;
    }
    if (--UpdateLevel_ == 0 && OwnsTransaction_) {
        // Given up before the call, so a commit that raises leaves the bracket closed and is not
        // tried again by a later EndUpdates.
        OwnsTransaction_ = false;
        EndTransaction(ok);
    }
    return ok;
}

TParam* TQueryManager::NewParam(const TPersistent* Source, const AnsiString& Name) {
    TParam* p = GetParams()->CreateParam(ftUnknown, Name, ptInput);
    if (Source) {
        SetParamData(p, Source);
        // SetParamData brings the source's name along; an empty Name lets that one stand.
        if (!Name.empty()) p->SetName(Name);
    }
    return p;
}

void TQueryManager::CheckParamData(const AnsiString& Name, TFieldType DataType, Integer Size,
                                   const void* Data) {
    TParam* p = GetParams()->CreateParam(DataType, Name, ptInput);
    SetParamData(p, Data, Size);
}

void TQueryManager::ResetParams() {
    if (TParams* p = GetParams()) p->Clear();
}

void TQueryManager::ReadParams(TStream* Stream) {
    if (TParams* p = GetParams()) StmReadParams(Stream, p);
}

Integer TQueryManager::PrepareQuery(const AnsiString&) {
    return 0;
}
void TQueryManager::UnPrepareQuery(Integer) {}
void TQueryManager::BeginExec(TUpdateStatus, Integer) {}
void TQueryManager::EndExec(TUpdateStatus, Integer) {}
Integer TQueryManager::RowsAffected() {
    return -1;
}

bool TQueryManager::ProcessQuery(bool Open, const AnsiString& SQL) {
    TErrorHandlerProc handler;
    // The lambda captures this, so it must not outlive the manager. When it is not set, the empty
    // handler lets RunQuery turn to RunQueryHandler.
    if (FailOnError_) handler = [this](Exception& E) { return FailProc(E); };
    return ProcessQueryResult(Open, SQL, handler);
}

bool TQueryManager::OpenQuery(const AnsiString& SQL, TVarRecs Args) {
    AssignParams(Args);
    return ProcessQuery(true, SQL);
}

bool TQueryManager::ExecQuery(const AnsiString& SQL, TParams* Params) {
    // Null clears the parameters, whereas the form without this argument runs with those left from
    // before.
    SetParams(Params);
    return ProcessQuery(false, SQL);
}

bool TQueryManager::ExecQuery(const AnsiString& SQL, TVarRecs Args) {
    AssignParams(Args);
    return ProcessQuery(false, SQL);
}

void TQueryManager::AssignParams(TVarRecs Args) {
    TParams* params = GetParams();
    // Without this, a second call would add another p0 beside the old one. GetParams must not
    // answer null here.
    params->Clear();
    Integer i = 0;
    for (const TVarRec& arg : Args) {
        TParam* p = params->CreateParam(ftUnknown, "p" + IntToStr(i++), ptInput);
        p->SetValue(VarRec2Var(arg));
    }
}

TQueryAction TQueryManager::FailProc(Exception&) {
    return qaFail;
}

// ---- RunQuery -------------------------------------------------------------------------------

bool RunQuery(bool Open, TDataSet* DataSet, const AnsiString& SQL, const TErrorHandlerProc& Handler,
              TParams* Params) {
    if (!DataSet || SQL.empty()) return false;
    DataSet->Close();
    TDSUtil* u = DsUtil(DataSet->ClassType());
    if (!u) u = TDSUtil::Instance();  // before the registry is filled
    if (SQL[0] != '\0') u->SetCommandText(DataSet, SQL);
    if (Params) {
        TParams* own = u->GetParams(DataSet);
        if (own && own->Count() > 0) {
            // Values are copied only when the collections differ; a caller may pass the dataset's
            // own.
            if (own != Params) own->AssignValues(Params);
        } else {
            u->SetParams(DataSet, Params);
        }
    }
    // Text and parameters are set once, before the loop, so a retry runs with whatever the handler
    // has changed on the dataset meanwhile.
    for (;;) {
        TQueryAction action = qaAbort;
        try {
            if (Open)
                DataSet->Open();
            else
                u->ExecSql(DataSet);
            return true;
        } catch (Exception& E) {
            // Logged before the handler is asked, once per attempt: a statement that fails twice
            // and then succeeds leaves two entries. Only Exception and its descendants come here;
            // anything else passes straight through.
            if (SQLLogFlags & 1)
                LogFmt("RunQuery error: %s\r\n[SQL]\r\n%s", {E.Message(), SQL}, LogLevelError);
            if (Handler)
                action = Handler(E);
            else if (RunQueryHandler)
                action = RunQueryHandler(DataSet, E);
            else
                throw;
            // Must stay inside the catch block, where a bare throw passes on the original
            // exception with its class.
            if (action == qaFail) throw;
        }
        switch (action) {
            case qaSkip:
                return false;
            case qaRetry:
                // Continues the for loop, not the switch.
                continue;
            default:
                // Also reached by values outside the enum, which can arrive as integers over COM:
                // a 7 aborts like qaAbort.
                Abort();
        }
    }
}

// ---- the factory registry -----------------------------------------------------------------

namespace {
// Null before QueryMan_Init and after QueryMan_Done, which turns the registry calls outside that
// span into no-ops.
std::vector<TQMInitProc>* gFactories = nullptr;
}  // namespace

void RegQMInit(TQMInitProc Factory) {
    if (!gFactories) return;
    // Keeps a factory from being listed twice and moves it to the end: registering A again turns
    // A, B into B, A.
    UnRegQMInit(Factory);
    gFactories->push_back(Factory);
}

void UnRegQMInit(TQMInitProc Factory) {
    if (!gFactories) return;
    gFactories->erase(std::remove(gFactories->begin(), gFactories->end(), Factory),
                      gFactories->end());
}

TQueryManager* NewQueryManager(const Variant& Connection, TComponent* Owner) {
    if (!gFactories) return nullptr;
    const std::vector<TQMInitProc> factories = *gFactories;  // a factory may register others
    for (TQMInitProc f : factories) {
        if (!f) continue;
        if (TQueryManager* m = f(Connection, Owner)) return m;
    }
    return nullptr;
}

// ---- unit ---------------------------------------------------------------------------------

void QueryMan_Init() {
    gFactories = new std::vector<TQMInitProc>();
    // Only the low byte is kept, so 257 gives 1 and 256 gives 0.
    SQLLogFlags = Byte(CompsIniFile()->ReadInteger("SQLForm", "Log", 0) & 0xFF);
}

void QueryMan_Done() {
    delete gFactories;
    // Lets factory units unregister after this point without touching the freed list.
    gFactories = nullptr;
}
