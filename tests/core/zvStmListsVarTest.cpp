// String-list, list and Variant-array records and the Variant streams.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/zvStm.h"
#include "platform/classes/Strings.h"

using namespace stmtest;

namespace {

// Checks the records for string lists and pointer lists, the copying between streams and Variant
// byte arrays, and the ways a Variant can stand for a stream. The record tests compare exact
// bytes, then feed damaged records and check that the target list is unchanged after the
// exception. The Variant tests use inner scopes, because a stream laid over a Variant gives it its
// final bounds only when the stream is released. This helper turns a list into one string, with
// brackets that make empty lines visible.
std::string Lines(const TStrings& l) {
    std::string s;
    for (Integer i = 0; i < l.Count(); ++i) s += "[" + l.Strings(i) + "]";
    return s;
}

TEST(StmListsVar, StringsRecord) {
    TStringList l;
    l.Add("ab");
    l.Add("");
    l.Add("Да"_a);
    TMemoryStream m;
    StmWriteStrings(&m, &l);
    // A 4-byte line count comes first, then a 4-byte length and the bytes for each line: 4 + 6 + 4
    // + 6 = 20 bytes. Lengths count bytes of the ANSI text, so the two Cyrillic letters have
    // length 2.
    EXPECT_EQ(Content(m),
              B({3, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 2, 0, 0, 0, 0xC4, 0xE0}));

    struct Case {
        const char* name;
        std::string bytes;
        bool raises;
        std::string lines;  // the list afterwards (it starts as [old])
    };
    // Reading is all or nothing: even when the first line is good and the second is cut short, the
    // target keeps its old content. A record too short to hold the count is no error here, unlike
    // in the pointer-list reader.
    const Case cases[] = {
        {"two lines", B({2, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 0}), false, "[x][]"},
        {"no lines", B({0, 0, 0, 0}), false, ""},
        {"fewer than 4 bytes: untouched", B({1, 0, 0}), false, "[old]"},
        {"count beyond the bytes", B({3, 0, 0, 0, 1, 0, 0, 0, 'x'}), true, "[old]"},
        {"negative count", B({0xFF, 0xFF, 0xFF, 0xFF}), true, "[old]"},
        {"huge count", B({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}), true, "[old]"},
        {"line length beyond the bytes", B({1, 0, 0, 0, 9, 0, 0, 0, 'x'}), true, "[old]"},
        {"negative line length", B({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}), true, "[old]"},
        {"second line cut short", B({2, 0, 0, 0, 0, 0, 0, 0, 1, 0}), true, "[old]"},
    };
    for (const Case& c : cases) {
        TStringList target;
        target.Add("old");
        TBytes s(c.bytes);
        if (c.raises)
            EXPECT_THROW(StmReadStrings(&s, &target), EReadError) << c.name;
        else
            StmReadStrings(&s, &target);
        EXPECT_EQ(Lines(target), c.lines) << c.name;
    }
    THeapStream h;
    h.WriteStrings(&l);
    h.SetPosition(0);
    TStringList back;
    h.ReadStrings(&back);
    EXPECT_EQ(Lines(back), Lines(l));
}

TEST(StmListsVar, ListRecord) {
    TList l;
    l.Add(reinterpret_cast<Pointer>(intptr_t(5)));
    l.Add(reinterpret_cast<Pointer>(intptr_t(-1)));
    TMemoryStream m;
    StmWriteList(&m, &l);
    EXPECT_EQ(Content(m), B({2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    m.SetPosition(0);
    // With no list given, the reader creates one and the caller must free it.
    std::unique_ptr<TList> back(StmReadList(&m, nullptr));
    ASSERT_EQ(back->Count(), 2);
    // Items take 4 bytes in the record whatever the pointer size, so FF FF FF FF has to be
    // sign-extended to come back as -1.
    EXPECT_EQ(reinterpret_cast<intptr_t>(back->Items(1)), -1);

    TList given;
    given.Add(reinterpret_cast<Pointer>(intptr_t(9)));
    TBytes zero(B({0, 0, 0, 0}));
    EXPECT_EQ(StmReadList(&zero, &given), &given);
    EXPECT_EQ(given.Count(), 1);  // a count of 0 keeps the old items
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case damaged[] = {
        {"no count", B({1, 0})},
        {"count beyond the bytes", B({3, 0, 0, 0, 1, 0, 0, 0})},
        {"negative count", B({0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge count", B({0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const Case& c : damaged) {
        TBytes s(c.bytes);
        EXPECT_THROW(StmReadList(&s, &given), EReadError) << c.name;
        EXPECT_EQ(given.Count(), 1) << c.name;
        // The first attempt has moved the position of s, so the second one needs a fresh stream
        // over the same bytes.
        TBytes s2(c.bytes);
        EXPECT_THROW(StmReadList(&s2, nullptr), EReadError) << c.name;  // nothing leaks
    }
    EXPECT_EQ(StmReadList(nullptr, &given), &given);
}

TEST(StmListsVar, VariantByteArrays) {
    TBytes s(B({1, 2, 3, 4}));
    s.SetPosition(1);
    Variant v;
    // A count of 0 takes the whole stream from its start; the position of 1 set above does not
    // shorten the result to 3 bytes.
    EXPECT_EQ(Stm2VarArray(&s, v, 0), 4);
    EXPECT_EQ(v.VType(), varArray | varByte);
    EXPECT_EQ(VarArrayLowBound(v, 1), 0);
    EXPECT_EQ(VarArrayHighBound(v, 1), 3);
    EXPECT_EQ(VarArrayGet(v, {2}).AsInteger(), 3);
    Variant none = Stm2VarArray(&s, 5);  // at the end: bounds 0..-1
    EXPECT_EQ(VarArrayHighBound(none, 1), -1);

    TBytes target("0123456789");
    target.SetPosition(6);
    VarArray2Stm(&target, v, 0);  // replaces the content, position 0
    EXPECT_EQ(Content(target), B({1, 2, 3, 4}));
    EXPECT_EQ(target.Position(), 0);
    target.SetPosition(2);
    // A count other than 0 writes that many bytes at the current position and keeps what lies
    // before it: 1, 2 stay, then 1, 2, 3 follow.
    VarArray2Stm(&target, v, 3);
    EXPECT_EQ(Content(target), B({1, 2, 1, 2, 3}));
    EXPECT_THROW(VarArray2Stm(&target, Variant(5), 0), EVariantError);
    // Being an array is not enough: this one holds Variants, not bytes, and raises just as the
    // plain integer does.
    EXPECT_THROW(VarArray2Stm(&target, VarArrayOf({Variant(1)}), 0), EVariantError);
}

TEST(StmListsVar, VarStream) {
    Variant v = VarArrayCreate({0, 2}, varByte);
    {
        TVarStream s(&v);
        EXPECT_EQ(s.Size(), 3);
        // Writing starts at offset 3, after the existing bytes, so the array ends with 5 elements
        // and 'x' at index 3.
        s.Seek(0, soFromEnd);
        s.WriteBuffer("xy", 2);
    }
    EXPECT_EQ(VarArrayHighBound(v, 1), 4);  // trimmed to exactly the size
    EXPECT_EQ(VarArrayGet(v, {3}).AsInteger(), 'x');
    {
        // Passing the Variant by value instead of by pointer gives the stream its own copy;
        // shrinking that to one byte must leave v with its high bound of 4.
        TVarStream own(v);
        own.SetSize(1);
        own.Truncate();
        EXPECT_EQ(VarArrayHighBound(own.Data(), 1), 0);
    }
    EXPECT_EQ(VarArrayHighBound(v, 1), 4);
    Variant empty;
    {
        TVarStream e(&empty);
        e.WriteInteger(1);
    }
    EXPECT_EQ(VarArrayHighBound(empty, 1), 3);
    EXPECT_THROW(TVarStream(Variant(1)), EVariantError);
}

// A COM object that can save itself but offers no IStream, which makes Var2IStream call Save to
// get at its bytes. QueryInterface answers for IPersistStream and its two bases with the same
// pointer and adds a reference, as COM requires.
class TPersistOnly : public TInterfacedObjectBase, public IPersistStream {
public:
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == IPersist::IID() || iid == IPersistStream::IID()) {
            *obj = static_cast<IPersistStream*>(this);
            AddRef();
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT GetClassID(TCLSID* id) override {
        *id = GUID_NULL;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream* s, bool clearDirty) override {
        savedClearDirty = clearDirty;
        return s->Write("saved", 5, nullptr);
    }
    HRESULT GetSizeMax(UInt64*) override { return E_NOTIMPL; }
    // Starts as true, so finding false later proves that Save ran and was told not to clear the
    // dirty flag.
    bool savedClearDirty = true;
};

TEST(StmListsVar, VariantsAsStreams) {
    TTempDir dir;
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(dir.File("v.bin"), std::ios::binary) << "file!";
    Variant name = AnsiString(dir.File("v.bin"));
    ComPtr<IStream> f = Var2IStream(name, fmOpenRead);
    EXPECT_EQ(IStreamSize(f.Get()), 5);
    std::unique_ptr<TStream> fs(CreateVarStream(name, fmOpenRead));
    EXPECT_EQ(StmToBinStr(fs.get(), 0), "file!");
    EXPECT_EQ(File2BinStr(dir.File("v.bin")), "file!");
    EXPECT_EQ(File2BinStr(dir.File("none.bin")), "");

    TAutoStream a;
    a.WriteBuffer("ab", 2);
    Variant itf = a.Stream();
    EXPECT_EQ(Var2IStream(itf, 0).Get(), a.Stream().Get());
    std::unique_ptr<TStream> over(CreateVarStream(itf, 0));
    EXPECT_EQ(over->Size(), 2);

    ComPtr<TPersistOnly> persist(new TPersistOnly);
    Variant p = ComPtr<IUnknown>(static_cast<IPersistStream*>(persist.Get()));
    ComPtr<IStream> saved = Var2IStream(p, 0);
    EXPECT_FALSE(persist->savedClearDirty);
    TAxStream readBack(saved);
    // Save leaves a stream behind its last byte, so the result must have been rewound for the
    // caller.
    EXPECT_EQ(readBack.Position(), 0);
    EXPECT_EQ(StmToBinStr(&readBack, -1), "saved");
    // The same object that works with mode 0 is refused for writing, and CreateVarStream refuses
    // it even with mode 0.
    EXPECT_THROW(Var2IStream(p, fmOpenWrite), EOleSysError);
    EXPECT_THROW(CreateVarStream(p, 0), EOleSysError);

    Variant nilItf = ComPtr<IUnknown>();
    try {
        Var2IStream(nilItf, 0);
        FAIL() << "accepted";
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), "Неверный параметр (nil)"_a);
    }
    Variant nilPtr = Variant::OfAny(nullptr);
    EXPECT_THROW(Var2IStream(nilPtr, 0), Exception);
    THeapStream h;
    h.WriteBuffer("hp", 2);
    Variant ptr = Variant::OfAny(static_cast<TStream*>(&h));
    EXPECT_EQ(IStreamSize(Var2IStream(ptr, 0).Get()), 2);

    // Any other Variant: a byte-array stream, over the Variant itself when mode is not 0.
    Variant bytes;
    {
        // The scope releases s before the bounds are checked; the two bytes then give a high bound
        // of 1.
        ComPtr<IStream> s = Var2IStream(bytes, 1);
        s->Write("zz", 2, nullptr);
    }
    EXPECT_EQ(VarArrayHighBound(bytes, 1), 1);
}

}  // namespace
