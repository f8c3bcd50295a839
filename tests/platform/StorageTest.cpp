/*
 * Checks the compound file storage by writing trees of streams and storages, closing them and
 * reading them back through the same interfaces, through other tools and as raw bytes. Most tests
 * start from the sample tree that the fixture writes, or from a file they build themselves, and
 * compare the HRESULT of each step with the expected one. The damage tests patch directory entries
 * or the sector table in a copy of a good file and expect the open to be refused with the file
 * unchanged. Scopes matter throughout: releasing the root writes pending changes and gives up the
 * lock, so a file is inspected or reopened only after the block that holds its root has ended,
 * unless the lock itself is under test.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/CompoundFiles.h"
#include "platform/com/Storage.h"
#include "platform/rtl/CodePage.h"

namespace {

// Elements inside a storage are opened with STGM_SHARE_EXCLUSIVE as well; leaving it out is
// answered with STG_E_INVALIDFLAG, as a test below shows.
const DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
const DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr TCLSID kClass = MakeGUID("{12345678-9ABC-DEF0-1122-334455667788}");

// Takes the size from Stat, rewinds and reads it all in one call. The stream's position is moved,
// and a short read gives a shorter string, so a comparison with the expected content fails.
std::string Bytes(IStream* s) {
    STATSTG st;
    // STATFLAG_NONAME leaves the name out, so there is no name memory to free here.
    s->Stat(&st, STATFLAG_NONAME);
    std::string b(size_t(st.cbSize), '\0');
    s->Seek(0, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(b.data(), ULONG(b.size()), &got);
    b.resize(got);
    return b;
}

// Writes at the stream's current position. A failed ASSERT here returns from this helper only; the
// calling test is marked failed but goes on.
void Put(IStream* s, const std::string& b) {
    ULONG w = 0;
    ASSERT_EQ(s->Write(b.data(), ULONG(b.size()), &w), S_OK);
    ASSERT_EQ(w, b.size());
}

// Binary mode keeps the bytes as they are, for exact comparisons. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The 128-byte directory entry of the element with the (ASCII) name in a compound file's bytes.
size_t EntryOf(const std::string& bytes, const std::string& name) {
    // The name is stored as UTF-16 little-endian with a terminator, so "S1" becomes the 6 bytes
    // 'S' 0 '1' 0 0 0. The byte at 0x40 of an entry holds that length, and comparing it as well
    // keeps a longer run of bytes from matching.
    std::string wide;
    for (char c : name) wide += std::string{c, '\0'};
    wide += std::string(2, '\0');
    // The search starts after the 512-byte header and steps by entry size, since directory sectors
    // begin on 512-byte boundaries and hold four entries each.
    for (size_t at = 512; at + 128 <= bytes.size(); at += 128)
        if (bytes.compare(at, wide.size(), wide) == 0 && uint8_t(bytes[at + 0x40]) == wide.size())
            return at;
    // The failure is not fatal, so the caller goes on with 0. The search starts at 512, so 0 is
    // never the place of a found entry.
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// Copies the value in the host's byte order, which has to be little-endian to match the file. The
// caller makes sure that four bytes exist at the offset.
void Poke32(std::string& bytes, size_t at, uint32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
}

// What StgOpenStorage (or StgCreateDocfile) answers in another process for the file.
HRESULT OpenInAnotherProcess(const std::string& path, DWORD mode, bool create = false) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", unsigned(mode));
    // The tool takes the mode in hex and answers with the HRESULT as 8 hex digits. Output of
    // another length, such as an error message, becomes E_FAIL and so matches none of the expected
    // codes.
    std::string out = RunTool(std::string("'") + ZV_TEST_STGOPEN + "' '" + path + "' " + hex +
                              (create ? " create" : " open"));
    return out.size() == 8 ? HRESULT(std::strtoul(out.c_str(), nullptr, 16)) : E_FAIL;
}

class Storage : public TCompoundFileTest {
protected:
    // A file with a stream at the root and one in a sub-storage; 5000 bytes go past the
    // mini-stream cut-off, so both sector kinds are written.
    void MakeSample(const std::string& path) {
        // The pointers are released in reverse order of declaration, streams and sub-storage
        // before the root. There is no Commit here: the release of the root writes the file, so it
        // is complete when the function returns.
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
    // Asking for one element at a time allows a null count pointer; the loop ends when Next no
    // longer answers S_OK.
    while (e->Next(1, &st, nullptr) == S_OK) {
        seen.emplace_back(Utf8OfWide(st.pwcsName), st.type);
        // The caller owns the name that the enumerator allocated and has to free it for each
        // element.
        CoTaskMemFree(st.pwcsName);
    }
    // Sorting makes the comparison independent of the order in which the directory lists its
    // elements.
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
    // The stream was opened for reading, so the write is refused here and not later at a commit.
    EXPECT_EQ(big->Write("y", 1, &w), STG_E_ACCESSDENIED);
    ComPtr<IStream> none;
    EXPECT_EQ(root->CreateStream(u"New", kRW, 0, 0, none.Put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(u"Alpha"), STG_E_ACCESSDENIED);
}

TEST_F(Storage, AnotherToolReadsWhatWeWrite) {
    std::string path = File("b.stg");
    MakeSample(path);
    // The script prints name, type and length for a stream, and name, type and class id for a
    // storage. The type is 2 for a stream and 1 for a storage, and the sorted paths put a storage
    // before its contents.
    std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for p in sorted(o.listdir(streams=True,storages=True)):\n"
        "  n='/'.join(p)\n"
        "  t=o.get_type(n)\n"
        "  print(n, t, len(o.openstream(n).read()) if t==olefile.STGTY_STREAM else "
        "o.getclsid(n))\n";
    std::string py = File("check.py");
    std::ofstream(py) << script;
    std::string out = RunTool("/usr/bin/python3 " + py + " " + path);
    EXPECT_EQ(out, "Alpha 2 5\nРаздел 1 12345678-9ABC-DEF0-1122-334455667788\nРаздел/Big 2 5000\n");
}

// The two sizes cover both ways of storing a stream: 12 bytes lie in the mini-stream, 7000 bytes
// are past the 4096-byte cut-off and lie in ordinary sectors.
TEST_F(Storage, AFileFromAnotherToolOpensHere) {
    std::filesystem::path src = dir_.Path() / "in";
    std::filesystem::create_directory(src);
    std::ofstream(src / "one.txt", std::ios::binary) << "first stream";
    std::ofstream(src / "two.txt", std::ios::binary) << std::string(7000, 'z');
    std::string path = File("gsf.stg");
    // Changing into the folder first lets the files be passed by bare name, and those are the
    // element names looked up below. The output is not checked: if the tool fails, the open that
    // follows does too.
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
        // A newly opened stream stands at its start. Without the seek, " world" would overwrite
        // "hello" instead of following it.
        a->Seek(0, STREAM_SEEK_END, nullptr);
        Put(a.Get(), " world");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // This copy is the reference for the check at the end of the block, which shows that the
        // later delete and rename are not yet in the file.
        std::string afterCommit = ReadFile(path);
        // Not yet released: the file already holds the commit.
        ComPtr<IStorage> again;
        // A second root on the same file is refused even within one process while the first is
        // open.
        EXPECT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRead, nullptr, 0, again.Put()),
                  STG_E_SHAREVIOLATION);
        EXPECT_EQ(root->DestroyElement(u"Alpha"), STG_E_ACCESSDENIED);  // still open
        // An element cannot be destroyed while a stream on it is open, so the same call succeeds
        // only after this release.
        a.Reset();
        EXPECT_EQ(root->DestroyElement(u"Alpha"), S_OK);
        EXPECT_EQ(root->RenameElement(u"Раздел", u"Part"), S_OK);
        EXPECT_EQ(ReadFile(path), afterCommit);  // uncommitted changes wait for the release
    }
    // The block above ended without a second Commit, so the missing "Alpha" and the new name
    // "Part" can only have reached the file through the release of its root.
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
    // The three refusals differ in cause: the element is already open, its name is taken, and
    // STGM_CREATE would replace an element that is still in use.
    EXPECT_EQ(root->OpenStream(u"S", nullptr, kRW, 0, t.Put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStream(u"S", kRW, 0, 0, t.Put()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->CreateStream(u"S", kRW | STGM_CREATE, 0, 0, t.Put()), STG_E_ACCESSDENIED);
    ComPtr<IStream> clone;
    // A clone counts as a further holder of the element, so releasing the original alone does not
    // free the name.
    ASSERT_EQ(s->Clone(clone.Put()), S_OK);
    s.Reset();
    EXPECT_EQ(root->OpenStream(u"S", nullptr, kRW, 0, t.Put()),
              STG_E_ACCESSDENIED);  // the clone holds it
    clone.Reset();
    EXPECT_EQ(root->OpenStream(u"S", nullptr, kRW, 0, t.Put()), S_OK);
    // No element "X" exists, yet the answer is about the flags: the missing STGM_SHARE_EXCLUSIVE
    // is reported before the name is looked up.
    EXPECT_EQ(root->OpenStream(u"X", nullptr, STGM_READWRITE, 0, s.Put()), STG_E_INVALIDFLAG);

    // A directory entry has 64 bytes for the name, which is 32 UTF-16 units; one goes to the
    // terminator, so 31 characters fit and 32 do not.
    struct {
        const char16_t* name;
        HRESULT hr;
    } names[] = {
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
        // A refused create has to leave the pointer null, so callers can test either the result or
        // the pointer.
        EXPECT_EQ(bool(x), n.hr == S_OK);
    }
    ComPtr<IStorage> clash;
    // Without STGM_CREATE an existing file is not replaced. The root is still open at this point,
    // and the answer is still that the file exists, not a sharing error.
    EXPECT_EQ(StgCreateDocfile(WideFromUtf8(path), kRW, 0, clash.Put()), STG_E_FILEALREADYEXISTS);
}

TEST_F(Storage, DamagedFilesGiveClearErrors) {
    std::string good = File("good.stg");
    MakeSample(good);
    std::string bytes = ReadFile(good);
    // Makes sure the half-length cut below keeps the header and at least one sector, so it differs
    // from the case that keeps the header alone.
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
    // Sector n starts at 512 + n * 512 because the header takes the first 512 bytes; sector 3, for
    // example, starts at 2048.
    size_t fatAt = 512 + size_t(fatSector) * 512;
    ASSERT_LE(fatAt + 512, badChain.size());
    // A sector of 512 bytes holds 128 entries of 4 bytes. Entry i is set to i, so each sector
    // names itself as its successor and a reader that follows the chain without a limit would
    // never finish.
    for (uint32_t i = 0; i < 128; ++i) std::memcpy(badChain.data() + fatAt + 4 * i, &i, 4);

    // The expected codes separate two kinds of failure: content that is no compound file at all
    // gives STG_E_FILEALREADYEXISTS, while a file that begins as one but cannot be followed gives
    // STG_E_DOCFILECORRUPT.
    struct {
        const char* name;
        std::string content;
        HRESULT hr;
    } cases[] = {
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
    EXPECT_EQ(
        StgOpenStorage(WideFromUtf8(File("missing.stg")), nullptr, kRead, nullptr, 0, root.Put()),
        STG_E_FILENOTFOUND);
    EXPECT_EQ(StgIsStorageFile(WideFromUtf8(good)), S_OK);
    // Uses the text file that the loop above wrote. S_FALSE is a success code, so the result must
    // be compared with S_OK and not merely tested for failure.
    EXPECT_EQ(StgIsStorageFile(WideFromUtf8(File("text.stg"))), S_FALSE);
}

// libgsf leaves out an entry it cannot read and all linked below it; such a tree is refused
// whole, so that writing it back cannot destroy what was left out.
TEST_F(Storage, ADirectoryReadWithLossesIsRefused) {
    std::string good = File("many.stg");
    {
        // The block releases the root so that the file is written before its bytes are read below.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WideFromUtf8(good), kRW | STGM_CREATE, 0, root.Put()), S_OK);
        for (const char16_t* n : {u"S1", u"S2", u"S3", u"S4", u"S5", u"S6"}) {
            ComPtr<IStream> s;
            ASSERT_EQ(root->CreateStream(n, kRW, 0, 0, s.Put()), S_OK);
            Put(s.Get(), "data of " + Utf8OfWide(n));
        }
        ComPtr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(u"Sub", kRW, 0, 0, sub.Put()), S_OK);
        ComPtr<IStream> inner;
        ASSERT_EQ(sub->CreateStream(u"Inner", kRW, 0, 0, inner.Put()), S_OK);
        Put(inner.Get(), "inner");
    }
    const std::string bytes = ReadFile(good);
    // Every element reads back from the undamaged file.
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WideFromUtf8(good), nullptr, kRead, nullptr, 0, root.Put()), S_OK);
        ComPtr<IEnumSTATSTG> e;
        ASSERT_EQ(root->EnumElements(0, nullptr, 0, e.Put()), S_OK);
        STATSTG st[10];
        ULONG got = 0;
        // Ten are asked for and fewer exist, so Next does not answer S_OK here; the count tells
        // how many entries of the array are filled.
        e->Next(10, st, &got);
        for (ULONG i = 0; i < got; ++i) CoTaskMemFree(st[i].pwcsName);
        // The seven are S1 to S6 and Sub. Inner lies within Sub and is not listed at the root.
        EXPECT_EQ(got, 7u);
    }
    // An entry that links others (its left, right or child link is set).
    size_t linking = 0;
    for (const char* n : {"S1", "S2", "S3", "S4", "S5", "S6", "Sub"}) {
        size_t at = EntryOf(bytes, n);
        uint32_t l, r;
        std::memcpy(&l, bytes.data() + at + 0x44, 4);
        std::memcpy(&r, bytes.data() + at + 0x48, 4);
        // 0xFFFFFFFF marks an absent sibling link. If several entries have one, the last in the
        // list is used.
        if (l != 0xFFFFFFFF || r != 0xFFFFFFFF) linking = at;
    }
    ASSERT_NE(linking, 0u);
    const size_t sub = EntryOf(bytes, "Sub"), leaf = EntryOf(bytes, "S3");
    // Offsets are within a 128-byte entry: 0x42 is the type byte, 0x48 the right sibling, 0x4C the
    // child and 0x78 the stream size. The width tells whether one byte or a 32-bit value is
    // replaced.
    struct {
        const char* name;
        size_t at;
        size_t offset;
        uint32_t value;
        int width;
    } damage[] = {
        {"type of a linking entry unknown", linking, 0x42, 7, 1},
        {"type of a leaf unused", leaf, 0x42, 0, 1},
        {"sibling link past the directory", linking, 0x48, 100000, 4},
        {"sibling link back to the root", linking, 0x48, 0, 4},
        {"child link of a storage back to itself", sub, 0x4C, uint32_t((sub % 512) / 128), 4},
        {"stream longer than the file", leaf, 0x78, 0x7FFFFFF0, 4},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        // Each case starts from the undamaged bytes, so a refusal is due to that one change.
        std::string b = bytes;
        if (d.width == 1)
            b[d.at + d.offset] = char(d.value);
        else
            Poke32(b, d.at + d.offset, d.value);
        std::string p = File("damaged.stg");
        std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
        // The second mode opens the same path straight after the first refusal. If a refused open
        // kept its lock, this would show as STG_E_SHAREVIOLATION instead.
        for (DWORD mode : {kRead, kRW}) {
            ComPtr<IStorage> root;
            EXPECT_EQ(StgOpenStorage(WideFromUtf8(p), nullptr, mode, nullptr, 0, root.Put()),
                      STG_E_DOCFILECORRUPT);
            EXPECT_FALSE(root);
        }
        EXPECT_EQ(ReadFile(p), b);
    }
}

// Streams made to share their sectors would claim more bytes than the file holds: such a file
// is refused before the copies take memory.
TEST_F(Storage, StreamsClaimingMoreThanTheFileAreRefused) {
    std::string path = File("shared.stg");
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WideFromUtf8(path), kRW | STGM_CREATE, 0, root.Put()), S_OK);
        ComPtr<IStream> big;
        ASSERT_EQ(root->CreateStream(u"Big", kRW, 0, 0, big.Put()), S_OK);
        // The sizes are chosen to lie in ordinary sectors: 65536 bytes fill 128 of them, and the
        // 4096 bytes of each small stream are just at the cut-off and fill 8.
        Put(big.Get(), std::string(65536, 'b'));
        for (const char16_t* n : {u"C1", u"C2", u"C3", u"C4", u"C5", u"C6", u"C7"}) {
            ComPtr<IStream> s;
            ASSERT_EQ(root->CreateStream(n, kRW, 0, 0, s.Put()), S_OK);
            Put(s.Get(), std::string(4096, 'c'));
        }
    }
    std::string bytes = ReadFile(path);
    uint32_t start, size;
    // An entry holds the stream's first sector at 0x74 and its size at 0x78. Giving another entry
    // the same start makes both streams run over the same sectors.
    std::memcpy(&start, bytes.data() + EntryOf(bytes, "Big") + 0x74, 4);
    std::memcpy(&size, bytes.data() + EntryOf(bytes, "Big") + 0x78, 4);
    ASSERT_EQ(size, 65536u);
    // These bounds keep the cases meaningful. Untouched, the streams claim 65536 + 7 * 4096 =
    // 94208 bytes, which must fit in the file; with one small stream turned into a whole copy they
    // claim 2 * 65536 + 6 * 4096 = 155648, which must not.
    ASSERT_LT(65536u + 7 * 4096, bytes.size());
    ASSERT_GT(2 * 65536u + 6 * 4096, bytes.size());
    // Streams sharing sectors within the file's size still read; one more whole copy of the big
    // stream is past it.
    struct {
        const char* name;
        int copies;
        uint32_t size;
        HRESULT hr;
    } cases[] = {
        {"seven shares within the size", 7, 4096, S_OK},
        {"one whole copy", 1, size, STG_E_DOCFILECORRUPT},
        {"seven whole copies", 7, size, STG_E_DOCFILECORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = bytes;
        for (int i = 1; i <= c.copies; ++i) {
            size_t at = EntryOf(b, "C" + std::to_string(i));
            // With size 4096 a small stream reads the first 8 sectors of the big one and the total
            // claimed stays at 94208, so only the sharing is new. With size 65536 the total grows
            // with each copy.
            Poke32(b, at + 0x74, start);
            Poke32(b, at + 0x78, c.size);
        }
        std::string p = File("crafted.stg");
        std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
        ComPtr<IStorage> root;
        EXPECT_EQ(StgOpenStorage(WideFromUtf8(p), nullptr, kRead, nullptr, 0, root.Put()), c.hr);
    }
}

// An open root keeps other processes out as it keeps this one out, across its commits.
TEST_F(Storage, AnOpenFileIsLockedAgainstOtherProcesses) {
    std::string path = File("locked.stg");
    MakeSample(path);
    // Allows other readers but no writer, unlike kRead, which is exclusive.
    const DWORD kShared = STGM_READ | STGM_SHARE_DENY_WRITE;
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRW, nullptr, 0, root.Put()), S_OK);
        EXPECT_EQ(OpenInAnotherProcess(path, kRW), STG_E_SHAREVIOLATION);
        EXPECT_EQ(OpenInAnotherProcess(path, kShared), STG_E_SHAREVIOLATION);
        EXPECT_EQ(OpenInAnotherProcess(path, kRW, true), STG_E_SHAREVIOLATION);
        ComPtr<IStream> s;
        ASSERT_EQ(root->CreateStream(u"Mine", kRW, 0, 0, s.Put()), S_OK);
        Put(s.Get(), "kept");
        ASSERT_EQ(root->Commit(STGC_DEFAULT),
                  S_OK);  // the file is replaced: the lock moves with it
        // The same checks are repeated because a lock that stayed on the replaced file would no
        // longer guard the one now at this path.
        EXPECT_EQ(OpenInAnotherProcess(path, kRW), STG_E_SHAREVIOLATION);
        EXPECT_EQ(OpenInAnotherProcess(path, kShared), STG_E_SHAREVIOLATION);
    }
    EXPECT_EQ(OpenInAnotherProcess(path, kRW), S_OK);
    {
        // Readers that leave writes out share the file; a writer waits for them.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kShared, nullptr, 0, root.Put()),
                  S_OK);
        EXPECT_EQ(OpenInAnotherProcess(path, kShared), S_OK);
        // This open only reads but asks for exclusive use, so it is refused while another reader
        // is present.
        EXPECT_EQ(OpenInAnotherProcess(path, kRead), STG_E_SHAREVIOLATION);
        EXPECT_EQ(OpenInAnotherProcess(path, kRW), STG_E_SHAREVIOLATION);
    }
    ComPtr<IStorage> root;
    // An exclusive open works again here, as the shared root ended with its block and the other
    // processes are done. It also shows that the stream added under the lock was saved.
    ASSERT_EQ(StgOpenStorage(WideFromUtf8(path), nullptr, kRead, nullptr, 0, root.Put()), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->OpenStream(u"Mine", nullptr, kRead, 0, s.Put()), S_OK);
    EXPECT_EQ(Bytes(s.Get()), "kept");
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
    // The folder's name has to equal the temporary name that the commit uses, process id included;
    // otherwise the commit would succeed and this check would fail.
    EXPECT_TRUE(Failed(root->Commit(STGC_DEFAULT)));
    EXPECT_EQ(ReadFile(path), before);
    std::filesystem::remove(path + ".~" + std::to_string(::getpid()) + ".tmp");
    // The new stream is not written again: the failed commit must keep the pending changes in
    // memory so that a later one can save them.
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_NE(ReadFile(path), before);
}

TEST_F(Storage, CopyToCarriesTheWholeTree) {
    std::string a = File("from.stg"), b = File("to.stg");
    MakeSample(a);
    ComPtr<IStorage> from, to;
    ASSERT_EQ(StgOpenStorage(WideFromUtf8(a), nullptr, kRead, nullptr, 0, from.Put()), S_OK);
    ASSERT_EQ(StgCreateDocfile(WideFromUtf8(b), kRW | STGM_CREATE, 0, to.Put()), S_OK);
    // No exclusions are given, so streams, sub-storages and their contents are all copied. The
    // checks below read through the open target, without a commit in between.
    ASSERT_EQ(from->CopyTo(0, nullptr, nullptr, to.Get()), S_OK);
    ComPtr<IStorage> sub;
    ASSERT_EQ(to->OpenStorage(u"Раздел", nullptr, kRead, nullptr, 0, sub.Put()), S_OK);
    STATSTG st;
    sub->Stat(&st, STATFLAG_NONAME);
    // The class id belongs to the storage itself and not to a stream, so it is checked apart from
    // the contents.
    EXPECT_EQ(st.clsid, kClass);
    ComPtr<IStream> big;
    ASSERT_EQ(sub->OpenStream(u"Big", nullptr, kRead, 0, big.Put()), S_OK);
    EXPECT_EQ(Bytes(big.Get()).size(), 5000u);
}

}  // namespace
