// The query-manager COM contract: the interface ids, and the caller-side wrappers, which
// send Booleans as -1 / 0, take any non-zero answer as true and raise a failed call as the
// COM error the implementation left.
#include <string>
#include <vector>

#include "data/QueryX.h"
#include "platform/classes/Components.h"
#include "platform/rtl/CodePage.h"

namespace {

// Turns wide text into UTF-8, so the recorded calls can be kept and compared as plain strings.
std::string U8(const WideString& w) {
    return Utf8OfWide(w);
}

// Implements the raw side of the contract and notes each call with its arguments as they arrive.
// The methods without the raw_ prefix that the tests call are the wrappers, so Calls shows what
// those send.
class TFakeManager : public TInterfacedObject, public IMainQueryManager {
public:
    ZV_CLASS(TFakeManager, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        // IMainQueryManager derives from IQueryManager, so one pointer can answer for all three
        // ids.
        if (iid == IUnknown::IID() || iid == IQueryManager::IID() ||
            iid == IMainQueryManager::IID()) {
            *obj = static_cast<IMainQueryManager*>(this);
            // The pointer handed out counts as a reference, which the caller's ComPtr releases.
            AddRef();
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    // Turns an exception caught in a method body into an HRESULT with error information, which is
    // how the text thrown in raw_GenerateKey gets to the caller.
    int32_t SafeCallException(const TObject* e) override {
        return HandleSafeCallException(e, IQueryManager::IID(), u"", u"");
    }

    std::vector<std::string> Calls;
    WordBool Answer = 1;  // not -1: any non-zero answer is true

    HRESULT raw_StartTransaction(WordBool* v) override { return Flag("StartTransaction", v); }
    HRESULT raw_EndTransaction(WordBool Commit, WordBool* v) override {
        // Commit is written as the number received, so -1 and 1 can be told apart in Calls.
        return Flag("EndTransaction " + std::to_string(Commit), v);
    }
    HRESULT raw_InTransaction(WordBool* v) override { return Flag("InTransaction", v); }
    HRESULT raw_ProcessQueryResult(WordBool Open, const WideString& SQL, IStream* Params,
                                   IErrorHandler* Handler, WordBool* Done) override {
        // The two pointers are noted by their presence alone; a null one leaves no word in the
        // entry.
        return Flag("ProcessQueryResult " + std::to_string(Open) + " " + U8(SQL) +
                        (Params ? " stream" : "") + (Handler ? " handler" : ""),
                    Done);
    }
    HRESULT raw_GetDataObject(IUnknown** Obj, Integer* Kind) override {
        Calls.push_back("GetDataObject");
        *Obj = static_cast<IQueryManager*>(this);
        // The object returns itself, so it needs a further reference for the one the caller will
        // release.
        AddRef();
        *Kind = qdoAppServer;
        return S_OK;
    }
    HRESULT raw_GenerateKey(const WideString& Generator, Integer* Key) override {
        // No C++ exception may cross a COM method; SafeCallBody catches it and returns a failed
        // HRESULT instead.
        return SafeCallBody(this, [&] {
            // Thrown before the call is noted and before Key is written, so a refused call leaves
            // no trace in Calls.
            if (Generator.empty()) throw Exception("Нет генератора"_a);
            Calls.push_back("GenerateKey " + U8(Generator));
            *Key = 41;
        });
    }
    HRESULT raw_Cmd(Integer Code, void* P, Integer* R) override {
        Calls.push_back("Cmd " + std::to_string(Code) + (P ? " p" : ""));
        *R = -1;
        return S_OK;
    }
    HRESULT raw_BeginUpdates(WordBool* v) override { return Flag("BeginUpdates", v); }
    HRESULT raw_EndUpdates(WordBool* v) override { return Flag("EndUpdates", v); }
    HRESULT raw_Get_UpdateError(WordBool* v) override { return Flag("Get_UpdateError", v); }
    HRESULT raw_Set_UpdateError(WordBool Value) override {
        // Noted as a number, for the same reason as in raw_EndTransaction.
        Calls.push_back("Set_UpdateError " + std::to_string(Value));
        return S_OK;
    }
    HRESULT raw_RowsAffected(Integer* Count) override {
        Calls.push_back("RowsAffected");
        *Count = 3;
        return S_OK;
    }
    HRESULT raw_PrepareQuery(const WideString& SQL, Integer* Handle) override {
        Calls.push_back("PrepareQuery " + U8(SQL));
        *Handle = 12;
        return S_OK;
    }
    HRESULT raw_UnPrepareQuery(Integer Handle) override {
        Calls.push_back("UnPrepareQuery " + std::to_string(Handle));
        return S_OK;
    }
    HRESULT raw_BeginExec(Integer Status, Integer Handle) override {
        Calls.push_back("BeginExec " + std::to_string(Status) + " " + std::to_string(Handle));
        return S_OK;
    }
    HRESULT raw_EndExec(Integer Status, Integer Handle) override {
        // Noted although the call fails, since the failure is in the result and not an exception.
        Calls.push_back("EndExec " + std::to_string(Status) + " " + std::to_string(Handle));
        return E_FAIL;  // no error information: the system's text
    }

private:
    // Shared by the methods that answer a Boolean: notes the call, passes out the current Answer
    // and succeeds, so a test can switch all their answers at once.
    HRESULT Flag(const std::string& call, WordBool* v) {
        Calls.push_back(call);
        *v = Answer;
        return S_OK;
    }
};

// Stands on the receiving side of the error callback and keeps the last message it was given. It
// adds no GetInterface of its own, so the test reaches IErrorHandler by a cast, not by a query.
class TFakeHandler : public TInterfacedObject, public IErrorHandler {
public:
    ZV_CLASS(TFakeHandler, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    std::string Seen;
    HRESULT raw_HandleError(Integer Reserved, const WideString& Message, Integer* Action) override {
        Seen = std::to_string(Reserved) + " " + U8(Message);
        *Action = 3;
        return S_OK;
    }
};

}  // namespace

// The ids are compared with literal text because COM callers find an interface by its id; a
// changed digit would cut off clients built against the old one.
TEST(QueryX, InterfaceIds) {
    EXPECT_EQ(GUIDToString(IErrorHandler::IID()), "{3912AF8F-AA17-4C8B-B9C4-C2832991299A}");
    EXPECT_EQ(GUIDToString(IQueryManager::IID()), "{6BBA10AF-F419-4920-A77B-B4E054093E43}");
    EXPECT_EQ(GUIDToString(IMainQueryManager::IID()), "{623C4A0E-966E-4440-933E-D48A183FF00A}");
}

TEST(QueryX, WrappersCarryTheContract) {
    // Keeps the concrete type at hand for Calls and Answer, while the calls themselves go through
    // the interface pointer.
    ComPtr<TFakeManager> keep(new TFakeManager());
    ComPtr<IMainQueryManager> main =
        QueryTo<IMainQueryManager>(static_cast<IMainQueryManager*>(keep.Get()));
    ASSERT_TRUE(main);
    IQueryManager* q = main.Get();
    ComPtr<IStream> params;
    // A null handle makes the stream allocate its own memory, and true has that memory freed with
    // the last reference.
    CreateStreamOnHGlobal(nullptr, true, params.Put());

    EXPECT_TRUE(q->StartTransaction());
    // Both values are sent, as true has to arrive as -1 and false as 0.
    EXPECT_TRUE(q->EndTransaction(true));
    EXPECT_TRUE(q->EndTransaction(false));
    // A stream but no handler, so the entry must end in "stream".
    EXPECT_TRUE(q->ProcessQueryResult(true, u"select 1", params.Get(), nullptr));
    Integer kind = 0;
    // The returned ComPtr takes over the reference added in raw_GetDataObject.
    ComPtr<IUnknown> obj = q->GetDataObject(kind);
    EXPECT_EQ(kind, qdoAppServer);
    EXPECT_TRUE(obj);
    EXPECT_EQ(q->GenerateKey(u"G"), 41);
    EXPECT_EQ(q->Cmd(7, nullptr), -1);
    q->Set_UpdateError(true);
    q->Set_UpdateError(false);
    EXPECT_EQ(q->RowsAffected(), 3);
    EXPECT_EQ(q->PrepareQuery(u"select 2"), 12);
    q->UnPrepareQuery(12);
    q->BeginExec(2, 12);
    // Up to here the flag methods answered 1 and were read as true; from now on they answer 0,
    // which has to be read as false.
    keep->Answer = 0;
    EXPECT_FALSE(q->InTransaction());
    EXPECT_FALSE(q->BeginUpdates());
    EXPECT_FALSE(q->EndUpdates());
    EXPECT_FALSE(q->Get_UpdateError());
    // Compares arguments and order in one go. It stands before the failing calls below, since
    // EndExec would add an entry of its own.
    EXPECT_EQ(keep->Calls,
              (std::vector<std::string>{
                  "StartTransaction", "EndTransaction -1", "EndTransaction 0",
                  "ProcessQueryResult -1 select 1 stream", "GetDataObject", "GenerateKey G",
                  "Cmd 7", "Set_UpdateError -1", "Set_UpdateError 0", "RowsAffected",
                  "PrepareQuery select 2", "UnPrepareQuery 12", "BeginExec 2 12", "InTransaction",
                  "BeginUpdates", "EndUpdates", "Get_UpdateError"}));

    // A failure raises the error the implementation left, or the system's for a bare HRESULT.
    try {
        q->GenerateKey(u"");
        ADD_FAILURE() << "no exception";
    } catch (const EOleException& e) {
        // The text thrown inside the implementation comes back unchanged, Cyrillic letters
        // included, after its way through the COM error information.
        EXPECT_EQ(e.Message(), "Нет генератора"_a);
    }
    // raw_EndExec returns E_FAIL and leaves no error information, so there is no text of its own
    // to raise and the exception type differs from the one above.
    EXPECT_THROW(q->EndExec(2, 12), EOleSysError);

    ComPtr<TFakeHandler> handler(new TFakeHandler());
    // The wrapper turns the Action written by the handler into its return value, here 3. The cast
    // picks the interface whose HandleError is under test.
    EXPECT_EQ(static_cast<IErrorHandler*>(handler.Get())->HandleError(0, u"lock conflict"), 3);
    // The reserved number and the message must both arrive as sent.
    EXPECT_EQ(handler->Seen, "0 lock conflict");
}
