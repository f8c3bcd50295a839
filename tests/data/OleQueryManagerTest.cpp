// The COM query-manager bridge: TOleQueryManager over the IQueryManager face of a
// TImplQueryManager, with a server double that forces each kind of result object, and over
// TMidasQueryManager on a real Firebird database in this process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/zvIntf.h"
#include "data/IMDTools.h"
#include "data/MidasQMan.h"
#include "data/OleClnt.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Params.h"
#include "platform/db/Provider.h"
#include "platform/rtl/CodePage.h"
#include "platform/server/DataServer.h"

namespace {

// A host memory block; Alive counts the blocks not yet released.
class TTestMemory : public TInterfacedObject, public IMemory {
public:
    ZV_IUNKNOWN_IMPL
    explicit TTestMemory(std::string bytes) : Bytes(std::move(bytes)) { ++Alive; }
    // Overwrites the block before its storage goes, so a reader that kept the pointer but not the
    // reference is unlikely to find intact rows there and pass by luck.
    ~TTestMemory() override {
        std::fill(Bytes.begin(), Bytes.end(), '\xEE');
        --Alive;
    }
    // IMemory and IUnknown get the same pointer, which keeps one COM identity for the block; other
    // interfaces are left to the base class.
    bool GetInterface(const TIID& IID, void** Obj) override {
        if (IID == IMemory::IID() || IID == IUnknown::IID()) {
            *Obj = static_cast<IMemory*>(this);
            // The reference taken here belongs to the caller, who must release it, or Alive does
            // not come back to zero.
            AddRef();
            return true;
        }
        return TInterfacedObject::GetInterface(IID, Obj);
    }
    // Points into Bytes, so it is valid only as long as somebody holds a reference to this object.
    void* Memory() override { return Bytes.data(); }
    Integer Size() override { return Integer(Bytes.size()); }
    std::string Bytes;
    // One counter for the whole process: a test that compares it with an exact number relies on
    // earlier blocks having been released.
    static inline Integer Alive = 0;
};

// A server that answers Cmd 3 with 0, so the in-process shortcut never applies, and hands its
// rows out as the kind of result object the test sets.
class TKindServer : public TImplQueryManager {
public:
    // Fills three rows, ID 1 to 3 with NAME "Строка 1" to "Строка 3"; the tests compare what
    // arrives at the client with exactly these names.
    TKindServer() : TImplQueryManager(nullptr) {
        Rows.FieldDefs()->Add("ID", ftInteger);
        Rows.FieldDefs()->Add("NAME", ftString, 20);
        Rows.CreateDataSet();
        for (Integer i = 1; i <= 3; ++i)
            Rows.AppendRecord({Variant(i), Variant("Строка "_a + std::to_string(i))});
    }
    TDataSet* GetSource() override { return &Rows; }
    TParams* GetParams() override { return &Params_; }
    bool StartTransaction() override { return true; }
    bool EndTransaction(bool) override { return true; }
    bool InTransaction() override { return false; }
    // Runs nothing: it records the text and reports success whatever the statement, so the rows
    // depend on NextKind alone and the handler is not called.
    bool ProcessQueryResult(bool, const AnsiString& SQL, const TErrorHandlerProc&) override {
        LastSQL = SQL;
        return true;
    }
    void Cmd(Integer Code, void* P, Integer& R) override {
        if (Code == 3)
            R = 0;
        else
            TImplQueryManager::Cmd(Code, P, R);
    }
    // Kind is reported even when no object is made for it, so an unknown value such as 9 reaches
    // the client together with a null object.
    void GetDataObject(ComPtr<IUnknown>& Obj, Integer& Kind) override {
        Kind = NextKind;
        Obj = nullptr;
        if (Kind == qdoIMDStream) {
            // The adapter takes ownership of the stream through soOwned, so it is not deleted
            // here. Packing leaves the position behind the written bytes, hence the return to 0
            // before the stream is handed out.
            auto* s = new TMemoryStream();
            PackMappedData(&Rows, s, "", 0);
            s->SetPosition(0);
            Obj = ComPtr<IUnknown>(static_cast<IStream*>(new TStreamAdapter(s, soOwned)));
        } else if (Kind == qdoAppServer) {
            auto* srv = new TLocalAppServer(static_cast<TDataSet*>(&Rows));
            srv->Provider()->SetOptions({poNoReset, poAllowCommandText});
            // Rows is shared by all requests and an earlier one may have moved its cursor, so it
            // goes back to the first row before the provider reads from it.
            Rows.First();
            Obj = ComPtr<IUnknown>(static_cast<IAppServer*>(srv));
        } else if (Kind == qdoIMDMemory) {
            // The stream is local to this branch, so its bytes are copied into the memory object,
            // which then lives on by its own reference count.
            TMemoryStream s;
            PackMappedData(&Rows, &s, "", imdFlagV1);
            Obj = ComPtr<IUnknown>(static_cast<IMemory*>(new TTestMemory(
                std::string(static_cast<const char*>(s.Memory()), size_t(s.Size())))));
        }
    }
    TClientDataSet Rows;
    TParams Params_;
    // Read at each GetDataObject call, so a test sets it before OpenQuery.
    Integer NextKind = qdoAppServer;
    AnsiString LastSQL;
};

// The main-manager mark over another manager's face: every call goes to Inner.
struct TMainFace : IMainQueryManager {
    // Keeps a plain pointer without a reference, so the inner manager must outlive this object.
    explicit TMainFace(IQueryManager* inner) : Inner(inner) {}
    // Answers for itself only when asked for the main-manager interface. A request for
    // IQueryManager returns the inner face, so a caller that asks for that one loses the mark.
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        if (iid == IMainQueryManager::IID()) {
            *obj = static_cast<IMainQueryManager*>(this);
            return S_OK;
        }
        return Inner->QueryInterface(iid, obj);
    }
    // The count is fixed because the object lives on the stack: releasing it destroys nothing, and
    // holding a reference does not keep it alive.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT raw_StartTransaction(WordBool* v) override { return Inner->raw_StartTransaction(v); }
    HRESULT raw_EndTransaction(WordBool c, WordBool* v) override {
        return Inner->raw_EndTransaction(c, v);
    }
    HRESULT raw_InTransaction(WordBool* v) override { return Inner->raw_InTransaction(v); }
    HRESULT raw_ProcessQueryResult(WordBool o, const WideString& s, IStream* p, IErrorHandler* h,
                                   WordBool* d) override {
        return Inner->raw_ProcessQueryResult(o, s, p, h, d);
    }
    HRESULT raw_GetDataObject(IUnknown** o, Integer* k) override {
        return Inner->raw_GetDataObject(o, k);
    }
    HRESULT raw_GenerateKey(const WideString& g, Integer* k) override {
        return Inner->raw_GenerateKey(g, k);
    }
    HRESULT raw_Cmd(Integer c, void* p, Integer* r) override { return Inner->raw_Cmd(c, p, r); }
    HRESULT raw_BeginUpdates(WordBool* v) override { return Inner->raw_BeginUpdates(v); }
    HRESULT raw_EndUpdates(WordBool* v) override { return Inner->raw_EndUpdates(v); }
    HRESULT raw_Get_UpdateError(WordBool* v) override { return Inner->raw_Get_UpdateError(v); }
    HRESULT raw_Set_UpdateError(WordBool v) override { return Inner->raw_Set_UpdateError(v); }
    HRESULT raw_RowsAffected(Integer* n) override { return Inner->raw_RowsAffected(n); }
    HRESULT raw_PrepareQuery(const WideString& s, Integer* h) override {
        return Inner->raw_PrepareQuery(s, h);
    }
    HRESULT raw_UnPrepareQuery(Integer h) override { return Inner->raw_UnPrepareQuery(h); }
    HRESULT raw_BeginExec(Integer s, Integer h) override { return Inner->raw_BeginExec(s, h); }
    HRESULT raw_EndExec(Integer s, Integer h) override { return Inner->raw_EndExec(s, h); }
    IQueryManager* Inner;
};

// Expects an open dataset with a NAME field. It reads from the first row and leaves the cursor at
// the end; an open dataset without rows gives an empty list.
std::vector<AnsiString> Names(TDataSet* ds) {
    std::vector<AnsiString> r;
    for (ds->First(); !ds->Eof(); ds->Next()) r.push_back(ds->FieldByName("NAME")->AsString());
    return r;
}

}  // namespace

TEST(OleQueryManager, EachKindOfResult) {
    TKindServer srv;
    TOleQueryManager client(nullptr);
    client.SetServer(srv.GetItf());
    Integer opened = 0;
    // Set once, before the first open, and not again in the loop, so the count also shows whether
    // the event is carried over when the result dataset changes its class.
    client.ResultDataSet()->AfterOpen = [&](TDataSet*) { ++opened; };
    const std::vector<AnsiString> want{"Строка 1"_a, "Строка 2"_a, "Строка 3"_a};
    // The application-server kind stands at both ends so that the change from TClientDataSet to
    // TTransporter is tested in both directions; the two middle steps change the kind but keep the
    // class.
    const struct {
        Integer kind;
        TClass cls;
    } steps[] = {{qdoAppServer, TClientDataSet::StaticClass()},
                 {qdoIMDStream, TTransporter::StaticClass()},
                 {qdoIMDMemory, TTransporter::StaticClass()},
                 {qdoAppServer, TClientDataSet::StaticClass()}};
    Integer n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.kind);
        srv.NextKind = s.kind;
        ASSERT_TRUE(client.OpenQuery("SELECT *"));
        EXPECT_EQ(srv.LastSQL, "SELECT *");
        // Asked for again in each step, because a pointer from an earlier step may not outlive a
        // change of class.
        TDataSet* ds = client.GetSource();
        EXPECT_EQ(ds, client.ResultDataSet());
        EXPECT_EQ(ds->ClassType(), s.cls);
        EXPECT_TRUE(ds->Active());
        EXPECT_EQ(opened, ++n);  // the after-open event survived the change of class
        EXPECT_EQ(Names(ds), want);
    }
    // A kind the client does not know leaves the result closed.
    srv.NextKind = 9;
    // The call itself succeeds, since the server accepted the statement; what shows the unknown
    // kind is the closed dataset, with no rows left over from the step before.
    EXPECT_TRUE(client.OpenQuery("SELECT *"));
    EXPECT_FALSE(client.GetSource()->Active());
}

TEST(OleQueryManager, MemoryBlockHeldWhileRead) {
    TKindServer srv;
    srv.NextKind = qdoIMDMemory;
    TOleQueryManager client(nullptr);
    client.SetServer(srv.GetItf());
    ASSERT_TRUE(client.OpenQuery("SELECT *"));
    EXPECT_EQ(TTestMemory::Alive, 1);  // the server dropped its reference; the reader holds it
    EXPECT_EQ(Names(client.GetSource()).size(), 3u);
    // Closing must drop the reader's reference, the last one, while the client and the server
    // still exist.
    client.GetSource()->Close();
    EXPECT_EQ(TTestMemory::Alive, 0);
}

TEST(OleQueryManager, ParametersCrossAsAStream) {
    TKindServer srv;
    TOleQueryManager client(nullptr);
    client.SetServer(srv.GetItf());
    // The server double does not fill its parameters itself, so the values found there came over
    // the bridge. Unnamed values are named by position from zero: 12 becomes p0 and the text p1.
    ASSERT_TRUE(client.ExecQuery("UPDATE", {Variant(12), Variant("Текст"_a)}));
    ASSERT_EQ(srv.Params_.Count(), 2);
    EXPECT_EQ(srv.Params_.ParamByName("p0")->AsInteger(), 12);
    EXPECT_EQ(srv.Params_.ParamByName("p1")->AsString(), "Текст"_a);
}

TEST(OleQueryManager, CmdAndNoServer) {
    TKindServer srv;
    IQueryManager* itf = srv.GetItf();
    // Code 7 is unknown and gives -1. Code 2 writes the source dataset through the pointer, so a
    // null pointer also gives -1, while a valid one gives 0.
    EXPECT_EQ(itf->Cmd(7, nullptr), -1);
    EXPECT_EQ(itf->Cmd(2, nullptr), -1);
    TDataSet* ds = nullptr;
    EXPECT_EQ(itf->Cmd(2, &ds), 0);
    EXPECT_EQ(ds, &srv.Rows);
    // The plain TImplQueryManager answer to Cmd 3.
    TMidasQueryManager real(nullptr);
    // The answer is 1 only for the token of this process; another address, here that of a local
    // variable, gives 0.
    EXPECT_EQ(real.GetItf()->Cmd(3, const_cast<void*>(InProcClassToken())), 1);
    EXPECT_EQ(real.GetItf()->Cmd(3, &ds), 0);

    // Without a server the calls below return neutral values instead of raising: false for the
    // flags, 0 for keys and handles, -1 for the row count. GetSource still gives a dataset, not
    // null.
    TOleQueryManager none(nullptr);
    EXPECT_FALSE(none.StartTransaction());
    EXPECT_FALSE(none.EndTransaction(true));
    EXPECT_FALSE(none.InTransaction());
    EXPECT_FALSE(none.BeginUpdates());
    EXPECT_FALSE(none.GetUpdateError());
    EXPECT_EQ(none.GenerateKey("G"), 0);
    EXPECT_EQ(none.PrepareQuery("S"), 0);
    EXPECT_EQ(none.RowsAffected(), -1);
    EXPECT_FALSE(none.OpenQuery("SELECT 1"));
    EXPECT_EQ(none.GetSource(), none.ResultDataSet());
}

// A kind of change outside the update statuses is refused at the interface with a 1251
// message; the statuses at both ends of the range pass the check.
TEST(OleQueryManager, UnknownUpdateStatusRefused) {
    TMidasQueryManager real(nullptr);
    IQueryManager* itf = real.GetItf();
    const struct {
        Integer status;
        const char* message;  // UTF-8; empty when the status passes the check
    } cases[] = {{Integer(usUnmodified) - 1, "Неверный вид изменения: -1"},
                 {Integer(usUnmodified), ""},
                 {Integer(usDeleted), ""},
                 {Integer(usDeleted) + 1, "Неверный вид изменения: 4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        for (bool begin : {true, false}) {
            // Stays empty if nothing is raised, and the comparison for a refused status then
            // fails.
            AnsiString message;
            try {
                if (begin)
                    itf->BeginExec(c.status, 0);
                else
                    itf->EndExec(c.status, 0);
            } catch (const Exception& e) {
                message = e.Message();
            }
            if (*c.message)
                EXPECT_EQ(Utf8Of(message), c.message);
            else
                EXPECT_EQ(Utf8Of(message).find("Неверный вид изменения"), std::string::npos);
        }
    }
}

TEST(OleQueryManager, ErrorHandlerObject) {
    Integer calls = 0;
    // A starting value that differs from the empty message, so a handler that was not called
    // cannot look like one that received an empty text.
    AnsiString seen = "unset";
    ComPtr<IErrorHandler> h = NewErrorHandler([&](Exception& E) {
        ++calls;
        seen = E.Message();
        return qaRetry;
    });
    EXPECT_EQ(h->HandleError(0, WideString()), Integer(qaRetry));
    EXPECT_EQ(seen, "");  // an exception object with an empty message, never none
    EXPECT_EQ(h->HandleError(0, WideOf("Ошибка"_a)), Integer(qaRetry));
    EXPECT_EQ(seen, "Ошибка"_a);
    EXPECT_EQ(calls, 2);
    // An empty handler still gives a usable object, whose answer is qaAbort.
    EXPECT_EQ(NewErrorHandler(nullptr)->HandleError(0, WideOf("x")), Integer(qaAbort));
    // An exception of the handler goes back as COM error information.
    ComPtr<IErrorHandler> raising =
        NewErrorHandler([](Exception&) -> TQueryAction { throw Exception("сбой"_a); });
    try {
        raising->HandleError(0, WideOf("x"));
        FAIL() << "no error";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "сбой"_a);
    }
}

TEST(OleQueryManager, Factory) {
    TKindServer srv;
    std::unique_ptr<TQueryManager> q(
        NewOleQueryManager(Variant(static_cast<IUnknown*>(srv.GetItf())), nullptr));
    auto* ole = dynamic_cast<TOleQueryManager*>(q.get());
    ASSERT_TRUE(ole);
    EXPECT_EQ(ole->Server().Get(), srv.GetItf());
    // A connection marked as the main manager is kept by that mark.
    TMainFace main(srv.GetItf());
    std::unique_ptr<TQueryManager> viaMain(
        NewOleQueryManager(Variant(static_cast<IUnknown*>(&main)), nullptr));
    ASSERT_TRUE(viaMain);
    EXPECT_EQ(static_cast<TOleQueryManager*>(viaMain.get())->Server().Get(),
              static_cast<IQueryManager*>(&main));
    // The registry asks the COM client factory first.
    std::unique_ptr<TQueryManager> viaRegistry(
        NewQueryManager(Variant(static_cast<IUnknown*>(srv.GetItf())), nullptr));
    EXPECT_TRUE(dynamic_cast<TOleQueryManager*>(viaRegistry.get()));
    // An object with IAppServer only is not this factory's.
    ComPtr<IAppServer> onlyAppServer(new TLocalAppServer(static_cast<TDataSet*>(&srv.Rows)));
    EXPECT_EQ(NewOleQueryManager(Variant(onlyAppServer), nullptr), nullptr);
    // A value that is not an object gives null, not an exception, as does an object without the
    // query-manager interface.
    EXPECT_EQ(NewOleQueryManager(Variant(1), nullptr), nullptr);
    // The COM factory declines this object, and the registry goes on to the one that accepts
    // IAppServer.
    std::unique_ptr<TQueryManager> midas(NewQueryManager(Variant(onlyAppServer), nullptr));
    EXPECT_TRUE(dynamic_cast<TMidasQueryManager*>(midas.get()));
}

// ---- over the application-server manager on a real database ------------------------------

namespace {

// The client talks to midas_, which talks to server_, which opens the database file; admin_ is a
// separate connection that prepares it. Members are destroyed in reverse order, so the client goes
// first and the directory last, after everything that uses the file.
class OleOverMidas : public ::testing::Test {
protected:
    void SetUp() override {
        params_.Database = dir_.File("ole.fdb");
        // The file has to exist before the application server gets the same parameters.
        admin_.Create(params_);
        admin_.ExecuteImmediate(
            "CREATE TABLE ACC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
        admin_.ExecuteImmediate("INSERT INTO ACC VALUES (1, 'Касса')"_a);
        admin_.ExecuteImmediate("INSERT INTO ACC VALUES (2, 'Банк')"_a);
        admin_.ExecuteImmediate("CREATE SEQUENCE G");
        server_ = ComPtr<IAppServer>(new TSqlAppServer(params_));
        midas_ = std::make_unique<TMidasQueryManager>(nullptr);
        midas_->SetAppServer(server_);
        client_ = std::make_unique<TOleQueryManager>(nullptr);
        client_->SetServer(midas_->GetItf());
    }
    TTempDir dir_;
    TFbConnectParams params_;
    TFbDatabase admin_;
    ComPtr<IAppServer> server_;
    std::unique_ptr<TMidasQueryManager> midas_;
    std::unique_ptr<TOleQueryManager> client_;
};

}  // namespace

TEST_F(OleOverMidas, InProcessShortcutAndForwarding) {
    ASSERT_TRUE(client_->OpenQuery("SELECT NAME FROM ACC WHERE ID >= ? ORDER BY ID", {Variant(1)}));
    EXPECT_EQ(client_->GetSource(), midas_->CDS());  // the server's own dataset
    EXPECT_FALSE(client_->ResultDataSet()->Active());
    EXPECT_EQ(Names(client_->GetSource()), (std::vector<AnsiString>{"Касса"_a, "Банк"_a}));
    EXPECT_TRUE(client_->StartTransaction());
    EXPECT_TRUE(client_->InTransaction());
    midas_->SetCheckRowsAffected(true);
    ASSERT_TRUE(client_->ExecQuery("UPDATE ACC SET NAME = NAME || '!' WHERE ID > ?", {Variant(0)}));
    // The condition ID > 0 matches both rows, 1 and 2.
    EXPECT_EQ(client_->RowsAffected(), 2);
    EXPECT_TRUE(client_->RollBack());
    EXPECT_FALSE(client_->InTransaction());
    // The sequence is new in each test's database, so its first value is 1.
    EXPECT_EQ(client_->GenerateKey("G"), 1);
    EXPECT_FALSE(midas_->Busy());
}

TEST_F(OleOverMidas, HandlerAnswersCrossTheBridge) {
    // Key 1 is already there from SetUp, so the insert fails on each attempt and adds no row,
    // which lets the cases follow one another on the same table.
    const AnsiString dup = "INSERT INTO ACC (ID) VALUES (1)";
    const struct {
        const char* name;
        std::vector<TQueryAction> answers;  // one per failure; the last repeats
        bool useHandler;
        bool serverSkips;  // the server's RunQueryHandler answers qaSkip
        bool raises;
        bool result;
        Integer calls;
    } cases[] = {
        {"retry once, then skip", {qaRetry, qaSkip}, true, false, false, false, 2},
        {"skip", {qaSkip}, true, false, false, false, 1},
        {"fail", {qaFail}, true, false, true, false, 1},
        {"abort", {qaAbort}, true, false, true, false, 1},
        {"no handler", {}, false, false, true, false, 0},
        {"no handler, the server's fallback skips", {}, false, true, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Integer calls = 0;
        AnsiString message;
        Integer fallback = 0;
        // The hook is global and captures a local of this iteration, so it is cleared below before
        // the next case starts.
        if (c.serverSkips)
            RunQueryHandler = [&](TDataSet*, Exception&) {
                ++fallback;
                return qaSkip;
            };
        TErrorHandlerProc h;
        if (c.useHandler)
            h = [&](Exception& E) {
                message = E.Message();
                // The index stops at the last answer, so a further retry repeats it. The list must
                // not be empty when a handler is used, since size() - 1 would wrap around.
                TQueryAction a = c.answers[std::min(size_t(calls), c.answers.size() - 1)];
                ++calls;
                return a;
            };
        if (!c.raises) {
            EXPECT_EQ(client_->ProcessQueryResult(false, dup, h), c.result);
        } else {
            try {
                client_->ProcessQueryResult(false, dup, h);
                ADD_FAILURE() << "no error";
            } catch (const EAbort&) {
                ADD_FAILURE() << "a silent abort crossed";
            } catch (const EOleException& e) {
                if (std::string(c.name) == "abort") {
                    EXPECT_EQ(e.Message(), SOperationAborted);
                } else {
                    // The engine's text names the table, which shows that the original message
                    // crossed and not a general one.
                    EXPECT_NE(e.Message().find("ACC"), AnsiString::npos) << e.Message();
                }
            }
        }
        RunQueryHandler = nullptr;
        EXPECT_EQ(calls, c.calls);
        // The server's fallback is asked exactly once, and only in the case where the client
        // passes no handler and the hook is set.
        EXPECT_EQ(fallback, c.serverSkips ? 1 : 0);
        if (c.useHandler) {
            EXPECT_NE(message.find("ACC"), AnsiString::npos) << message;
        }
        // Holds after an exception too: a failed statement must not leave the server manager
        // marked as busy for the next case.
        EXPECT_FALSE(midas_->Busy());
    }
}
