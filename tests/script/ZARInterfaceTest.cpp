/*
 * Drives a processor from outside: through its reference-counted interface, from an IStream, over
 * the stored seed images and with a host pointer in a script variable. Each test assembles or
 * reads an image, loads it, runs it and then looks at results, variables or the ready and
 * in-process state. Variables read after a run have KeepVars set before Execute, while the string
 * result is caught in OnEndProcess.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/ComStream.h"
#include "script/ZarAsm.h"

namespace {

TEST(ProcessorInterface, MainParametersResultsAndStack) {
    TZarAsm a;
    Integer p0 = a.Slot(Variant()), p1 = a.Slot(Variant()), r = a.Slot(Variant());
    a.Entry(p0, varInteger, 0);
    a.Entry(p1, varString, 1);
    a.Entry(r, varString, 2);
    a.Main();
    // Move goes from its first operand to its second, Add stores into its first: r becomes "ab",
    // then "ab" + "ab".
    a.Op(cmdMove, p1, r);
    a.Op(cmdAdd, r, p1);
    TProcessor* p = TProcessor::CreateOwnerless();
    ComPtr<IProcessor> itf(p->GetItf());
    LoadImage(*p, a.Build());
    itf->Set_MainIntParam(0, 4);
    itf->Set_MainStrParam(1, u"ab");
    EXPECT_EQ(p->GetMainParamType(1), varString);
    Variant v;
    p->GetMainParam(1, v);
    EXPECT_EQ(v.VType(), varString);  // the 8-bit form
    EXPECT_EQ(itf->Get_MainIntParam(0), 4);
    EXPECT_EQ(itf->Get_MainParamCount(), 2);
    WideString result;
    p->OnEndProcess = [&](TProcessor* q) { result = q->Get_MainStrResult(); };
    // -1 answers a call that changed the state, 0 one that found nothing to do.
    EXPECT_EQ(itf->_InitProcess(), -1);
    EXPECT_EQ(itf->_InitProcess(), 0);  // already running
    itf->_ExecCode();
    EXPECT_EQ(itf->_DoneProcess(), -1);
    EXPECT_EQ(itf->_DoneProcess(), 0);
    EXPECT_EQ(result, u"abab");
    // Results and the stack through the interface.
    itf->Set_StrResult(u"x");
    EXPECT_EQ(itf->Get_ResultType(), varOleStr);
    // A narrow string comes back wide through the interface.
    p->SetVarResult(Variant("y"));
    EXPECT_EQ(itf->Get_VarResult().VType(), varOleStr);
    itf->Set_IntResult(3);
    EXPECT_EQ(itf->Get_FltResult(), 3.0);
    itf->ClearResult();
    EXPECT_EQ(itf->Get_ResultType(), varEmpty);
    int obj = 0;
    itf->Push(Variant("s"));
    itf->PushPtr(&obj);
    EXPECT_EQ(itf->PopPtr(), &obj);
    EXPECT_EQ(itf->Pop().VType(), varOleStr);
    itf->Set_Obj(&obj);
    EXPECT_EQ(itf->Get_Obj(), &obj);
    EXPECT_FALSE(itf->Get_InProcess());
    EXPECT_FALSE(itf->Get_Watching());
    itf.Reset();  // the last reference frees the processor
}

TEST(ProcessorInterface, InitCodeFromAnIStream) {
    TZarAsm a;
    Integer r = a.Slot(Variant(1));
    a.Main();
    a.Op(cmdAddOrdinal, r, 1);
    std::string img = a.Build();
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, s.Put()), S_OK);
    ULONG written = 0;
    s->Write(img.data(), ULONG(img.size()), &written);
    TProcessor p(nullptr);
    p._InitCode(nullptr);  // nothing
    EXPECT_FALSE(p.GetIsReady());
    // The stream still stands at its end after the Write, so the load can't depend on the caller
    // rewinding it.
    p._InitCode(s.Get());
    EXPECT_TRUE(p.GetIsReady());
    p.KeepVars = true;
    p.Execute();
    Variant v;
    p.GetData(r, v);
    EXPECT_EQ(v.AsInteger(), 2);
}

// The fuzzer's seed images are golden images too: each loads and runs to its end.
TEST(ProcessorInterface, SeedImagesLoadAndRun) {
    // Three steps up from this source: script, tests, then the directory that holds fuzz.
    std::filesystem::path dir =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
        "corpus" / "zar_image";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    Integer count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        TProcessor p(nullptr);
        EXPECT_NO_THROW(LoadImage(p, ss.str())) << e.path();
        EXPECT_TRUE(p.GetIsReady()) << e.path();
        // A script error is a valid end for a seed; any other exception fails the test.
        try {
            p.Execute();
        } catch (const ELastZARException&) {
        }
        EXPECT_FALSE(p.InProcess) << e.path();
        ++count;
    }
    // An empty directory would otherwise pass without loading anything.
    EXPECT_GT(count, 0);
}

}  // namespace

namespace {

// A raw pointer (any host object) meets an operator: a script error, no call into the object.
TEST(ProcessorInterface, RawPointerArithmeticIsAScriptError) {
    TZarAsm a;
    Integer obj = a.Slot(Variant()), one = a.Slot(Variant(1)), text = a.Slot(Variant());
    a.Main();
    a.Op(cmdMove, obj, text);
    a.Op(cmdCast, text, varString);
    a.Op(cmdAdd, obj, one);
    int plain = 0;
    TProcessor p(nullptr);
    LoadImage(p, a.Build());
    // Put in after the load, since the slot belongs to the image's variables.
    p.PutData(obj, ToVar(&plain));
    p.KeepVars = true;
    EXPECT_THROW(p.Execute(), ELastZARException);
    Variant v;
    p.GetData(text, v);
    EXPECT_EQ(v.AsString(), "$" + IntToHex(ObjectHandle(&plain), 8));
    p.GetData(obj, v);
    EXPECT_EQ(ToPtr(v), &plain);
}

}  // namespace
