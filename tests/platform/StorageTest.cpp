#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/CompoundFiles.h"
#include "platform/com/Storage.h"
#include "platform/rtl/CodePage.h"

namespace {

const DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
const DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr TCLSID kClass = MakeGUID("{12345678-9ABC-DEF0-1122-334455667788}");

std::string Bytes(IStream* s) {
    STATSTG st;
    s->Stat(&st, STATFLAG_NONAME);
    std::string b(size_t(st.cbSize), '\0');
    s->Seek(0, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(b.data(), ULONG(b.size()), &got);
    b.resize(got);
    return b;
}

void Put(IStream* s, const std::string& b) {
    ULONG w = 0;
    ASSERT_EQ(s->Write(b.data(), ULONG(b.size()), &w), S_OK);
    ASSERT_EQ(w, b.size());
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class Storage : public TCompoundFileTest {
protected:
    // A file with a stream at the root and one in a sub-storage; 5000 bytes go past the
    // mini-stream cut-off, so both sector kinds are written.
    void MakeSample(const std::string& path) {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WideFromUtf8(path), kRW | STGM_CREATE, 0, root.Put()), S_OK);
        ComPtr<IStream> a;
        ASSERT_EQ(root->CreateStream(u"Alpha", kRW, 0, 0, a.Put()), S_OK);
        Put(a.Get(), "hello");
        ComPtr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(u"Раздел", kRW, 0, 0, sub.Put()), S_OK);
        ASSERT_EQ(sub->SetClass(kClass), S_OK);
        ComPtr<IStream> big;
        ASSERT_EQ(sub->CreateStream(u"Big", kRW, 0, 0, big.Put()), S_OK);
        Put(big.Get(), std::string(5000, 'x'));
    }
};

TEST_F(Storage, WrittenTreeReadsBackHere) {
    std::string path = File("a.stg");
    MakeSample(path);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRead, nullptr, 0, root.Put()), S_OK);
    ComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, e.Put()), S_OK);
    std::vector<std::pair<std::string, DWORD>> seen;
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
        seen.emplace_back(Utf8OfWide(st.pwcsName), st.type);
        CoTaskMemFree(st.pwcsName);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, DWORD>>{{"Alpha", STGTY_STREAM},
                                                                 {"Раздел", STGTY_STORAGE}}));
    ComPtr<IStream> a;
    ASSERT_EQ(root->OpenStream(u"alpha", nullptr, kRead, 0, a.Put()), S_OK);  // names without case
    EXPECT_EQ(Bytes(a.Get()), "hello");
    ComPtr<IStorage> sub;
    ASSERT_EQ(root->OpenStorage(u"Раздел", nullptr, kRead, nullptr, 0, sub.Put()), S_OK);
    ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.clsid, kClass);
    ComPtr<IStream> big;
    ASSERT_EQ(sub->OpenStream(u"Big", nullptr, kRead, 0, big.Put()), S_OK);
    EXPECT_EQ(Bytes(big.Get()), std::string(5000, 'x'));
    // A read-only open refuses every change.
    ULONG w = 0;
    EXPECT_EQ(big->Write("y", 1, &w), STG_E_ACCESSDENIED);
    ComPtr<IStream> none;
    EXPECT_EQ(root->CreateStream(u"New", kRW, 0, 0, none.Put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(u"Alpha"), STG_E_ACCESSDENIED);
}

TEST_F(Storage, AnotherToolReadsWhatWeWrite) {
    std::string path = File("b.stg");
    MakeSample(path);
    std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for p in sorted(o.listdir(streams=True,storages=True)):\n"
        "  n='/'.join(p)\n"
        "  t=o.get_type(n)\n"
        "  print(n, t, len(o.openstream(n).read()) if t==olefile.STGTY_STREAM else o.getclsid(n))\n";
    std::string py = File("check.py");
    std::ofstream(py) << script;
    std::string out = RunTool("/usr/bin/python3 " + py + " " + path);
    EXPECT_EQ(out, "Alpha 2 5\nРаздел 1 12345678-9ABC-DEF0-1122-334455667788\nРаздел/Big 2 5000\n");
}

TEST_F(Storage, AFileFromAnotherToolOpensHere) {
    std::filesystem::path src = dir_.Path() / "in";
    std::filesystem::create_directory(src);
    std::ofstream(src / "one.txt", std::ios::binary) << "first stream";
    std::ofstream(src / "two.txt", std::ios::binary) << std::string(7000, 'z');
    std::string path = File("gsf.stg");
    RunTool("cd " + src.string() + " && gsf createole " + path + " one.txt two.txt");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRead, nullptr, 0, root.Put()), S_OK);
    ComPtr<IStream> one, two;
    ASSERT_EQ(root->OpenStream(u"one.txt", nullptr, kRead, 0, one.Put()), S_OK);
    EXPECT_EQ(Bytes(one.Get()), "first stream");
    ASSERT_EQ(root->OpenStream(u"two.txt", nullptr, kRead, 0, two.Put()), S_OK);
    EXPECT_EQ(Bytes(two.Get()), std::string(7000, 'z'));
}

TEST_F(Storage, ChangesReachTheFileOnCommitAndOnRelease) {
    std::string path = File("c.stg");
    MakeSample(path);
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRW, nullptr, 0, root.Put()), S_OK);
        ComPtr<IStream> a;
        ASSERT_EQ(root->OpenStream(u"Alpha", nullptr, kRW, 0, a.Put()), S_OK);
        a->Seek(0, STREAM_SEEK_END, nullptr);
        Put(a.Get(), " world");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        std::string afterCommit = ReadFile(path);
        // Not yet released: the file already holds the commit.
        ComPtr<IStorage> again;
        EXPECT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRead, nullptr, 0, again.Put()),
                  STG_E_SHAREVIOLATION);
        EXPECT_EQ(root->DestroyElement(u"Alpha"), STG_E_ACCESSDENIED);  // still open
        a.Reset();
        EXPECT_EQ(root->DestroyElement(u"Alpha"), S_OK);
        EXPECT_EQ(root->RenameElement(u"Раздел", u"Part"), S_OK);
        EXPECT_EQ(ReadFile(path), afterCommit);  // uncommitted changes wait for the release
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRead, nullptr, 0, root.Put()), S_OK);
    ComPtr<IStream> gone;
    EXPECT_EQ(root->OpenStream(u"Alpha", nullptr, kRead, 0, gone.Put()), STG_E_FILENOTFOUND);
    ComPtr<IStorage> part;
    EXPECT_EQ(root->OpenStorage(u"Part", nullptr, kRead, nullptr, 0, part.Put()), S_OK);
}

TEST_F(Storage, ElementsOpenExclusivelyAndNamesAreChecked) {
    std::string path = File("d.stg");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WideFromUtf8(path), kRW | STGM_CREATE, 0, root.Put()), S_OK);
    ComPtr<IStream> s, t;
    ASSERT_EQ(root->CreateStream(u"S", kRW, 0, 0, s.Put()), S_OK);
    EXPECT_EQ(root->OpenStream(u"S", nullptr, kRW, 0, t.Put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStream(u"S", kRW, 0, 0, t.Put()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->CreateStream(u"S", kRW | STGM_CREATE, 0, 0, t.Put()), STG_E_ACCESSDENIED);
    ComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(clone.Put()), S_OK);
    s.Reset();
    EXPECT_EQ(root->OpenStream(u"S", nullptr, kRW, 0, t.Put()), STG_E_ACCESSDENIED);  // the clone holds it
    clone.Reset();
    EXPECT_EQ(root->OpenStream(u"S", nullptr, kRW, 0, t.Put()), S_OK);
    EXPECT_EQ(root->OpenStream(u"X", nullptr, STGM_READWRITE, 0, s.Put()), STG_E_INVALIDFLAG);

    struct { const char16_t* name; HRESULT hr; } names[] = {
        {u"1234567890123456789012345678901", S_OK},                // 31: the longest
        {u"12345678901234567890123456789012", STG_E_INVALIDNAME},  // 32
        {u"", STG_E_INVALIDNAME},
        {u"a/b", STG_E_INVALIDNAME},
        {u"a\\b", STG_E_INVALIDNAME},
        {u"a:b", STG_E_INVALIDNAME},
        {u"a!b", STG_E_INVALIDNAME},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(Utf8OfWide(n.name));
        ComPtr<IStream> x;
        EXPECT_EQ(root->CreateStream(n.name, kRW, 0, 0, x.Put()), n.hr);
        EXPECT_EQ(bool(x), n.hr == S_OK);
    }
    ComPtr<IStorage> clash;
    EXPECT_EQ(StgCreateDocfile(WideFromUtf8(path), kRW, 0, clash.Put()), STG_E_FILEALREADYEXISTS);
}

TEST_F(Storage, DamagedFilesGiveClearErrors) {
    std::string good = File("good.stg");
    MakeSample(good);
    std::string bytes = ReadFile(good);
    ASSERT_GT(bytes.size(), 2048u);
    auto write = [&](const char* name, const std::string& b) {
        std::string p = File(name);
        std::ofstream(p, std::ios::binary) << b;
        return p;
    };
    // The first FAT sector's number sits at offset 0x4C of the header; its entries chain the
    // sectors. A FAT whose chains all point at themselves is a loop, not a file.
    std::string badChain = bytes;
    uint32_t fatSector;
    std::memcpy(&fatSector, badChain.data() + 0x4C, 4);
    size_t fatAt = 512 + size_t(fatSector) * 512;
    ASSERT_LE(fatAt + 512, badChain.size());
    for (uint32_t i = 0; i < 128; ++i) std::memcpy(badChain.data() + fatAt + 4 * i, &i, 4);

    struct { const char* name; std::string content; HRESULT hr; } cases[] = {
        {"text.stg", "not a compound file at all", STG_E_FILEALREADYEXISTS},
        {"empty.stg", "", STG_E_FILEALREADYEXISTS},
        {"head.stg", bytes.substr(0, 512), STG_E_DOCFILECORRUPT},
        {"cut.stg", bytes.substr(0, bytes.size() / 2), STG_E_DOCFILECORRUPT},
        {"chain.stg", badChain, STG_E_DOCFILECORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = write(c.name, c.content);
        ComPtr<IStorage> root;
        EXPECT_EQ(StgOpenStorage(WideFromUtf8(p), nullptr, kRead, nullptr, 0, root.Put()), c.hr);
        EXPECT_FALSE(root);
        EXPECT_EQ(ReadFile(p), c.content);  // a failed open leaves the file as it was
    }
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(WideFromUtf8(File("missing.stg")), nullptr, kRead, nullptr, 0, root.Put()),
              STG_E_FILENOTFOUND);
    EXPECT_EQ(StgIsStorageFile(WideFromUtf8(good)), S_OK);
    EXPECT_EQ(StgIsStorageFile(WideFromUtf8(File("text.stg"))), S_FALSE);
}

TEST_F(Storage, AFailedWriteKeepsTheOldFile) {
    std::string path = File("keep.stg");
    MakeSample(path);
    std::string before = ReadFile(path);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRW, nullptr, 0, root.Put()), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"Extra", kRW, 0, 0, s.Put()), S_OK);
    Put(s.Get(), "new");
    // The temporary file's place is taken by a folder, so the write cannot happen.
    std::filesystem::create_directory(path + ".~" + std::to_string(::getpid()) + ".tmp");
    EXPECT_TRUE(Failed(root->Commit(STGC_DEFAULT)));
    EXPECT_EQ(ReadFile(path), before);
    std::filesystem::remove(path + ".~" + std::to_string(::getpid()) + ".tmp");
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_NE(ReadFile(path), before);
}

TEST_F(Storage, CopyToCarriesTheWholeTree) {
    std::string a = File("from.stg"), b = File("to.stg");
    MakeSample(a);
    ComPtr<IStorage> from, to;
    ASSERT_EQ(StgOpenStorage(WideFromUtf8(a), nullptr, kRead, nullptr, 0, from.Put()), S_OK);
    ASSERT_EQ(StgCreateDocfile(WideFromUtf8(b), kRW | STGM_CREATE, 0, to.Put()), S_OK);
    ASSERT_EQ(from->CopyTo(0, nullptr, nullptr, to.Get()), S_OK);
    ComPtr<IStorage> sub;
    ASSERT_EQ(to->OpenStorage(u"Раздел", nullptr, kRead, nullptr, 0, sub.Put()), S_OK);
    STATSTG st;
    sub->Stat(&st, STATFLAG_NONAME);
    EXPECT_EQ(st.clsid, kClass);
    ComPtr<IStream> big;
    ASSERT_EQ(sub->OpenStream(u"Big", nullptr, kRead, 0, big.Put()), S_OK);
    EXPECT_EQ(Bytes(big.Get()).size(), 5000u);
}

}  // namespace
