// The data-server interfaces: their ids and the caller-side wrappers of IDBSupport (whose
// numbering continues ITransaction's) and IProviderControl.
#include <string>
#include <vector>

#include "data/zvDBIntf.h"
#include "platform/classes/Components.h"
#include "platform/rtl/CodePage.h"

namespace {

// One object stands behind three interfaces and writes the calls it gets into Calls as text, so a
// test can compare the order and the arguments that came through the wrappers. Active is the only
// transaction state: StartTransaction sets it, Commit clears it and InTransaction reports it.
class TFakeServer : public TInterfacedObject, public IDBSupport, public IProviderControl {
public:
    ZV_CLASS(TFakeServer, TInterfacedObject)
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        // ITransaction is listed although the class names only IDBSupport as a base: it is reached
        // through IDBSupport, and a client may still ask for it by its own id.
        return QueryInterfaceOf<IDBSupport, ITransaction, IProviderControl>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    int32_t SafeCallException(const TObject* e) override {
        return HandleSafeCallException(e, IDBSupport::IID(), u"", u"");
    }

    std::vector<std::string> Calls;
    bool Active = false;

    HRESULT raw_StartTransaction(Integer Param) override {
        return Body("StartTransaction " + std::to_string(Param), [&] { Active = true; });
    }
    HRESULT raw_Commit() override {
        return Body("Commit", [&] { Active = false; });
    }
    HRESULT raw_RollBack() override {
        // RollBack does not go through Body, so it leaves no entry in Calls. SafeCallBody turns
        // the exception into a failing HRESULT, which the wrapper raises again on the caller's
        // side.
        return SafeCallBody(this, [&] { throw Exception("no transaction"); });
    }
    HRESULT raw_InTransaction(WordBool* v) override {
        return Body("InTransaction", [&] { *v = Active ? -1 : 0; });
    }
    HRESULT raw_GenerateKey(const WideString& Generator, Integer* Key) override {
        return Body("GenerateKey " + Utf8OfWide(Generator), [&] { *Key = 100; });
    }
    HRESULT raw_Reserved() override { return E_NOTIMPL; }
    HRESULT raw_BeginUpdates(WordBool* v) override {
        return Body("BeginUpdates", [&] { *v = -1; });
    }
    HRESULT raw_EndUpdates(WordBool* v) override {
        return Body("EndUpdates", [&] { *v = 0; });
    }
    HRESULT raw_Get_UpdateError(WordBool* v) override {
        // The answer is 2 and not the usual -1, so a wrapper that compared with -1 would report
        // false here.
        return Body("Get_UpdateError", [&] { *v = 2; });
    }
    HRESULT raw_Set_UpdateError(WordBool Value) override {
        return Body("Set_UpdateError " + std::to_string(Value), [] {});
    }
    HRESULT raw_Get_TransLock(Integer* Count) override {
        return Body("Get_TransLock", [&] { *Count = 2; });
    }
    HRESULT raw_Set_TransOwner(Integer Value) override {
        return Body("Set_TransOwner " + std::to_string(Value), [] {});
    }
    HRESULT raw_ReleaseProvider(const WideString& Name) override {
        return Body("ReleaseProvider " + Utf8OfWide(Name), [] {});
    }

private:
    template <typename F>
    HRESULT Body(const std::string& call, F&& f) {
        // The call is logged before its body runs, so the entry would stay even if the body threw.
        Calls.push_back(call);
        return SafeCallBody(this, f);
    }
};

}  // namespace

TEST(zvDBIntf, InterfaceIdsAndDriverNames) {
    const struct {
        TIID Iid;
        const char* Text;
    } cases[] = {
        {ITransaction::IID(), "{0A8B1E03-ABFA-4B7D-B8F4-B6F4FA0D25D8}"},
        {IDBSupport::IID(), "{09095923-32E3-45B5-ACD1-C4F4AF733DE3}"},
        {IProviderControl::IID(), "{76D9E352-8CB4-11D5-AD2B-008048C7055B}"},
        {IGen::IID(), "{A072390A-BE2D-4503-93D5-5F1DA8AEDAD2}"},
        {IDBLogin::IID(), "{EB61481B-4179-4A23-B695-4E654EA36AEB}"},
        {IDBConnectInfo::IID(), "{FBA9501D-BDA0-4EEF-946F-BFFD764B0E9B}"},
        {IDBReader::IID(), "{74CBC000-73BD-4D22-A31C-C04B6F67D4AE}"},
        {IZvTranslator::IID(), "{DF420AF2-5817-412D-AD77-80C6093919C3}"},
    };
    // The text form covers the whole id, so one changed digit fails the comparison. Clients find
    // an interface by this id alone, which makes it part of the binary contract.
    for (const auto& c : cases) EXPECT_EQ(GUIDToString(c.Iid), c.Text);
    EXPECT_STREQ(dbDriverNames[0], "INTRBASE");
    EXPECT_STREQ(dbDriverNames[1], "ORACLE");
    EXPECT_STREQ(dbDriverNames[2], "MSSQL");
}

TEST(zvDBIntf, WrappersOfTheServerInterfaces) {
    // This pointer keeps the object alive for the whole test and gives access to Calls, which no
    // interface exposes.
    ComPtr<TFakeServer> keep(new TFakeServer());
    // The class has several interface bases, so the cast chooses the one from which the query
    // starts.
    ComPtr<IDBSupport> db = QueryTo<IDBSupport>(static_cast<IDBSupport*>(keep.Get()));
    ComPtr<ITransaction> tr = QueryTo<ITransaction>(db);
    ComPtr<IProviderControl> pc = QueryTo<IProviderControl>(db);
    ASSERT_TRUE(db && tr && pc);

    EXPECT_FALSE(tr->InTransaction());
    tr->StartTransaction(0);
    EXPECT_TRUE(tr->InTransaction());
    tr->Commit();
    // The raw method hands the key back through a pointer; the wrapper makes it the return value.
    EXPECT_EQ(db->GenerateKey(u"GEN_ID"), 100);
    EXPECT_TRUE(db->BeginUpdates());
    EXPECT_FALSE(db->EndUpdates());
    EXPECT_TRUE(db->Get_UpdateError());  // any non-zero answer
    // A C++ true must arrive as the WordBool value -1, which is what the log below expects.
    db->Set_UpdateError(true);
    EXPECT_EQ(db->Get_TransLock(), 2);
    db->Set_TransOwner(1);
    db->Set_TransOwner(0);
    pc->ReleaseProvider(u"Orders");
    EXPECT_EQ(keep->Calls, (std::vector<std::string>{
                               "InTransaction", "StartTransaction 0", "InTransaction", "Commit",
                               "GenerateKey GEN_ID", "BeginUpdates", "EndUpdates",
                               "Get_UpdateError", "Set_UpdateError -1", "Get_TransLock",
                               "Set_TransOwner 1", "Set_TransOwner 0", "ReleaseProvider Orders"}));
    try {
        // The text thrown inside the server has to survive the passage through the HRESULT and
        // come back as the message of EOleException.
        tr->RollBack();
        ADD_FAILURE() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "no transaction");
    }
}
