/*
 * Exercises the registry routines (create, open, set, query, enumerate, delete) together with the
 * store files behind them, one file per root key. Each test points the process-wide store folder
 * at its own temporary folder, and setting that folder again drops what is in memory, which forces
 * the files to be read anew. Some tests work through the routines alone; others build file bytes
 * with TGolden and expect the reader to accept them or to refuse them with a stated reason. The
 * limit tests hold writer and reader to the same bounds on depth, path length and file size, and
 * check that a refused call leaves the file unchanged.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "platform/rtl/ScopeExit.h"

namespace {

namespace fs = std::filesystem;

// Every test gets its own store folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = RegStoreFolder();
        SetRegStoreFolder(dir_.Path().string());
    }
    void TearDown() override { SetRegStoreFolder(saved_); }

    // Makes the missing parents too, so a test can name a deep path at once. root may be a root
    // key or an open handle. A failure is reported without stopping the test and then gives a null
    // handle; otherwise the caller has to close the handle.
    HKEY Create(HKEY root, const char* path) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS)
            << path;
        return k;
    }
    // Hands back the error code unchecked, because many tests expect the open to fail.
    DWORD Open(HKEY root, const char* path, HKEY& k) {
        return RegOpenKeyEx(root, path, 0, KEY_READ, &k);
    }
    // Forgets what is in memory, so the next call reads the files again.
    void Reload() { SetRegStoreFolder(dir_.Path().string()); }
    std::string StoreFile(const char* root) const { return dir_.File(std::string(root) + ".dat"); }
    // A file that does not exist reads as an empty string, which
    // CreateRefusesKeysBeyondTheReadersLimits relies on when it compares the store before and
    // after a refused call.
    static std::string ReadBytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteBytes(const std::string& file, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the next registry call can look at the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    TTempDir dir_;
    AnsiString saved_;
};

// Asks for the size first, then reads into a string of that size, so values of different lengths
// and with NUL bytes inside come back whole. On failure the result is empty and rc tells why,
// which keeps a missing value apart from an empty one.
std::string Query(HKEY k, const char* name, DWORD& type, DWORD& rc) {
    DWORD size = 0;
    rc = RegQueryValueEx(k, name, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return {};
    std::string data(size, '\0');
    rc = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    return data;
}

TEST_F(RegistryTest, ValuesSurviveAReload) {
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    // The explicit lengths keep NUL bytes that a plain literal would be cut at. "%HOME%\\x" is
    // eight characters, so a length of 9 stores the terminator as well.
    const Case cases[] = {
        {"Text", REG_SZ, std::string("Привет"_a) + '\0'},
        {"Path", REG_EXPAND_SZ, std::string("%HOME%\\x", 9)},
        {"Count", REG_DWORD, std::string("\x2A\0\0\0", 4)},
        {"Blob", REG_BINARY, std::string("\0\1\2\xFF\0", 5)},
        {"Empty", REG_BINARY, std::string()},
        {"", REG_SZ, std::string("default\0", 8)},  // the key's default value
    };
    // Going through three roots writes three store files, so a mix-up between them would show
    // after the reload.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
        HKEY k = Create(root, "Software\\Zelvan\\Test");
        for (const Case& c : cases)
            ASSERT_EQ(
                RegSetValueEx(k, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                              DWORD(c.data.size())),
                ERROR_SUCCESS)
                << c.name;
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    }
    // From here on the values can come only from the files, as nothing written above is still in
    // memory.
    Reload();
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
        HKEY k = nullptr;
        ASSERT_EQ(Open(root, "Software\\Zelvan\\Test", k), ERROR_SUCCESS);
        for (const Case& c : cases) {
            DWORD type = 0;
            DWORD rc;
            EXPECT_EQ(Query(k, c.name, type, rc), c.data) << c.name;
            EXPECT_EQ(rc, ERROR_SUCCESS) << c.name;
            EXPECT_EQ(type, c.type) << c.name;
        }
        RegCloseKey(k);
    }
    // Only the store files and their lock files are left: no temporary file survives.
    for (const auto& e : fs::directory_iterator(dir_.Path())) {
        std::string ext = e.path().extension().string();
        EXPECT_TRUE(ext == ".dat" || ext == ".lock") << e.path();
    }
}

// Two processes changing one store at once lose none of each other's values.
TEST_F(RegistryTest, TwoProcessesKeepEachOthersChanges) {
    // Opened before the fork, so both processes start with the same handle and the same picture of
    // the store in memory.
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Shared");
    const BYTE one[4] = {1, 0, 0, 0};
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    // The names differ by process, child0 to child39 and parent0 to parent39, so no write replaces
    // another and 80 values must remain. A process that saved its own stale picture without first
    // taking in the other's changes would lose some.
    for (int i = 0; i < 40; ++i)
        RegSetValueEx(k, (std::string(who) + std::to_string(i)).c_str(), 0, REG_DWORD, one, 4);
    // Leaves at once, so the child runs neither TearDown nor the fixture's destructors, which
    // belong to the parent.
    if (child == 0) ::_exit(0);
    int status = 0;
    // The count below is final only after the child has finished all its writes.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    DWORD values = 0;
    // Asked through the parent's own handle, which must also show the values the child wrote.
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 80u);
    RegCloseKey(k);
}

// With no folder set, the environment variable ZV_REGISTRY names the store folder.
TEST_F(RegistryTest, EnvironmentMovesTheStore) {
    TTempDir other;
    AnsiString old;
    // Remembers whether the variable existed at all, so that the end of the test can remove it
    // again instead of leaving it set to an empty text.
    const bool had = GetEnvironmentVariable("ZV_REGISTRY", old);
    ASSERT_TRUE(SetEnvironmentVariable("ZV_REGISTRY", other.Path().string()));
    // An empty folder name means that none is set, which lets the environment variable decide.
    SetRegStoreFolder("");
    EXPECT_EQ(RegStoreFolder(), other.Path().string());
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Env");
    RegCloseKey(k);
    EXPECT_TRUE(fs::exists(other.Path() / "HKEY_CURRENT_USER.dat"));
    if (had)
        SetEnvironmentVariable("ZV_REGISTRY", old);
    else
        RemoveEnvironmentVariable("ZV_REGISTRY");
    // Moves the store away from the folder of "other" before that object goes out of scope;
    // TearDown would run only after that.
    SetRegStoreFolder(dir_.Path().string());
}

TEST_F(RegistryTest, NamesCompareWithoutCase) {
    // Cyrillic names in mixed case: folding only the Latin letters would not be enough to find
    // this key again below.
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Зелван\\Настройки"_z);
    const BYTE one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0};
    ASSERT_EQ(RegSetValueEx(k, "Размер"_z, 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    RegCloseKey(k);

    HKEY k2 = nullptr;
    DWORD disposition = 0;
    // The trailing backslash is accepted and adds no further level: the disposition shows that the
    // existing key was opened.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\зЕЛВАН\\НАСТРОЙКИ\\"_z, 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &k2, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(RegSetValueEx(k2, "РАЗМЕР"_z, 0, REG_DWORD, two, 4), ERROR_SUCCESS);  // same value
    // subKeys starts at 9, so the 0 expected below must have been written by the call.
    DWORD values = 0, subKeys = 9;
    ASSERT_EQ(RegQueryInfoKey(k2, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(subKeys, 0u);
    // The name keeps the case it was created with.
    char name[64];
    // Goes in as the size of the buffer and comes back as the length of the name without its
    // terminator.
    DWORD nameSize = sizeof name;
    DWORD type = 0, data = 0, dataSize = 4;
    ASSERT_EQ(RegEnumValue(k2, 0, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&data),
                           &dataSize),
              ERROR_SUCCESS);
    EXPECT_EQ(AnsiString(name), "Размер"_a);
    // Six letters give a length of 6, so each Cyrillic letter takes one byte here.
    EXPECT_EQ(nameSize, 6u);
    EXPECT_EQ(data, 2u);
    RegCloseKey(k2);

    HKEY sw = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "software", sw), ERROR_SUCCESS);
    // The call before left 6 in nameSize, so the full buffer size has to be set again.
    nameSize = sizeof name;
    ASSERT_EQ(RegEnumKeyEx(sw, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Opening the key through a path in another case did not rename it either.
    EXPECT_EQ(AnsiString(name), "Зелван"_a);
    RegCloseKey(sw);
}

TEST_F(RegistryTest, EnumerationOrderAndBufferSizes) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Enum");
    // Closing the handle at once does not remove the key; it stays in the store for the
    // enumeration.
    for (const char* sub : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(k, sub));
    for (const char* v : {"z", "a", "m"}) RegSetValueEx(k, v, 0, REG_SZ, (const BYTE*)"xyz", 4);

    std::vector<AnsiString> keys, values;
    char name[16];
    DWORD n;
    for (DWORD i = 0;; ++i) {
        // The call overwrites n with the length of the name, so it must be set to the buffer size
        // again on each turn.
        n = sizeof name;
        DWORD rc = RegEnumKeyEx(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        // The one code that ends the loop normally. Any other failure stops the test at the
        // ASSERT, so the loop cannot run on.
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        keys.push_back(name);
    }
    for (DWORD i = 0;; ++i) {
        n = sizeof name;
        DWORD rc = RegEnumValue(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        values.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<AnsiString>{"Alpha", "beta", "gamma"}));  // by name, no case
    EXPECT_EQ(values, (std::vector<AnsiString>{"z", "a", "m"}));           // as first set

    struct Case {
        const char* name;
        bool buffer;
        DWORD size;
        DWORD rc;
        DWORD sizeAfter;
        const char* contents;
    };
    // The value is "xyz" with its terminator, 4 bytes. In each row the call reports that size,
    // also when the buffer is absent or too small, so a caller can ask once and then allocate.
    const Case cases[] = {
        {"size only", false, 0, ERROR_SUCCESS, 4, "...."},
        {"too small", true, 3, ERROR_MORE_DATA, 4, "...."},
        {"exact", true, 4, ERROR_SUCCESS, 4, "xyz"},
        {"larger", true, 10, ERROR_SUCCESS, 4, "xyz"},
    };
    for (const Case& c : cases) {
        // The dots show whether the call touched the buffer: with room for 3 of the 4 bytes
        // nothing is copied, not even a part.
        char buf[16] = "....";
        DWORD size = c.size;
        EXPECT_EQ(RegQueryValueEx(k, "a", nullptr, nullptr, c.buffer ? (BYTE*)buf : nullptr, &size),
                  c.rc)
            << c.name;
        EXPECT_EQ(size, c.sizeAfter) << c.name;
        EXPECT_STREQ(buf, c.contents) << c.name;
    }
    n = 3;  // "beta" needs 5 characters with the terminator
    // Index 1 is "beta", because keys come sorted by name. A buffer of 3 is refused rather than
    // filled with a shortened name.
    EXPECT_EQ(RegEnumKeyEx(k, 1, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ErrorCodes) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Err\\Child");
    RegCloseKey(k);
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Err");
    HKEY child = Create(HKEY_CURRENT_USER, "Software\\Err\\Child");
    HKEY out = nullptr;
    const BYTE three[3] = {1, 2, 3};
    // Its address serves as a handle that no registry call has given out.
    int bogus = 0;
    struct Case {
        const char* name;
        DWORD got, want;
    };
    // The calls run while the table is being built, and a braced list is evaluated from left to
    // right, so the order of rows matters. Enumerating index 1 finds nothing because "Child" is
    // the single subkey; "delete leaf" then removes it, and the two rows after it depend on that.
    const Case cases[] = {
        {"open missing key", Open(HKEY_CURRENT_USER, "Software\\Nope", out), ERROR_FILE_NOT_FOUND},
        {"query missing value", RegQueryValueEx(parent, "nope", nullptr, nullptr, nullptr, nullptr),
         ERROR_FILE_NOT_FOUND},
        {"delete missing value", RegDeleteValue(parent, "nope"), ERROR_FILE_NOT_FOUND},
        {"unknown handle", Open(reinterpret_cast<HKEY>(&bogus), "x", out), ERROR_INVALID_HANDLE},
        {"dword of 3 bytes", RegSetValueEx(parent, "d", 0, REG_DWORD, three, 3),
         ERROR_INVALID_PARAMETER},
        {"empty name in path", Open(HKEY_CURRENT_USER, "Software\\\\Err", out),
         ERROR_INVALID_PARAMETER},
        {"key with subkeys", RegDeleteKey(HKEY_CURRENT_USER, "Software\\Err"), ERROR_ACCESS_DENIED},
        {"a root", RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED},
        {"enum past the end",
         RegEnumKeyEx(parent, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
         ERROR_NO_MORE_ITEMS},
        {"delete leaf", RegDeleteKey(parent, "CHILD"), ERROR_SUCCESS},
        {"handle of a deleted key", RegSetValueEx(child, "v", 0, REG_BINARY, three, 3),
         ERROR_KEY_DELETED},
        {"delete it again", RegDeleteKey(parent, "Child"), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // A handle to a deleted key can no longer be written through, but it still has to be closed,
    // and that succeeds.
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
    // Closing ends the handle's life, so closing it a second time is an error.
    EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE);
}

// A store file built by hand from the format's table.
struct TGolden {
    // The eight bytes that start a store file. The key count follows at offset 8.
    std::string bytes = std::string("ZVREG\0\1\0", 8);
    // Appends the four bytes as they lie in memory. They match the low-byte-first literals of
    // these tests on a little-endian machine.
    void U32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    // A length and then the bytes, with no terminator, so the text or data may itself contain NUL
    // bytes.
    void Str(const std::string& s) {
        U32(uint32_t(s.size()));
        bytes += s;
    }
    // Returns a copy of the bytes followed by their 32-bit FNV-1a checksum. The builder itself
    // stays unsealed, so a test can change its bytes and seal them again with a checksum that
    // fits.
    std::string Sealed() const {
        std::string b = bytes;
        uint32_t h = 2166136261u;
        // The cast to Byte comes first because a negative char would otherwise be sign-extended
        // and alter the upper bits of the hash.
        for (char c : b) h = (h ^ Byte(c)) * 16777619u;
        b.append(reinterpret_cast<const char*>(&h), 4);
        return b;
    }
};

// A key is stored as its full path, its value count and then its values, each with name, type and
// data. "Software" has no record of its own here, so the reader must make the missing parent. The
// result is 61 bytes, or 65 once sealed.
TGolden OneKeyStore() {
    TGolden g;
    g.U32(2);   // keys
    g.Str("");  // the root
    g.U32(0);   // no values
    g.Str("Software\\Hand");
    g.U32(1);
    g.Str("Five");
    g.U32(REG_DWORD);
    g.Str(std::string("\5\0\0\0", 4));
    return g;
}

TEST_F(RegistryTest, ReadsAHandBuiltStoreAndSeesOutsideChanges) {
    HKEY k = nullptr;
    // Makes the routines look at the store while it has no file, so that the later open has to
    // notice a change.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Hand", k), ERROR_FILE_NOT_FOUND);
    // Another process replaces the file: the next call reads it.
    WriteBytes(StoreFile("HKEY_CURRENT_USER"), OneKeyStore().Sealed());
    // There is no Reload before this call: the new file alone must cause the fresh read.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "software\\hand", k), ERROR_SUCCESS);
    DWORD type = 0, v = 0, size = 4;
    ASSERT_EQ(RegQueryValueEx(k, "five", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(v, 5u);
    RegCloseKey(k);
    // Our writer gives the same bytes for the same tree.
    HKEY w = Create(HKEY_LOCAL_MACHINE, "Software\\Hand");
    ASSERT_EQ(RegSetValueEx(w, "Five", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\5\0\0\0"), 4),
              ERROR_SUCCESS);
    RegCloseKey(w);
    TGolden both = OneKeyStore();
    // The writer also records the parent "Software", so the count at offset 8 rises from 2 to 3.
    both.bytes.replace(8, 4, std::string("\3\0\0\0", 4));  // root, Software, Software\Hand
    // Offset 20 lies just after the root's record: 8 bytes of header, 4 of key count, 4 of path
    // length and 4 of value count. The inserted record takes 4 + 8 + 4 = 16 bytes: the length,
    // "Software" and a value count of 0.
    both.bytes.insert(20, std::string("\x08\0\0\0Software\0\0\0\0", 16));
    // Compares the whole file, so record order, sizes and checksum all have to agree.
    EXPECT_EQ(ReadBytes(StoreFile("HKEY_LOCAL_MACHINE")), both.Sealed());
}

TEST_F(RegistryTest, DamagedStoreIsRefusedAndKept) {
    const std::string good = OneKeyStore().Sealed();
    TGolden hugeCount;
    // Claims 2,147,483,647 keys in a file that holds no key record at all.
    hugeCount.U32(0x7FFFFFFF);
    TGolden longName;
    longName.U32(1);
    longName.U32(0xFFFFFF00);  // path length beyond the file
    longName.U32(0);
    longName.U32(0);
    TGolden badValues = OneKeyStore();
    // Sealed only after the cut, so the checksum fits and the reader gets as far as the data
    // length.
    badValues.bytes.resize(badValues.bytes.size() - 4);  // data length says 4, holds 0
    std::string flipped = good;
    // Byte 30 is the "r" of "Software\Hand", which starts at offset 24; the flip makes it "R". As
    // names compare without case, the file would still parse and match, so the checksum alone can
    // reveal the change.
    flipped[30] ^= 0x20;
    // An empty valueName means a key without values, not a key with a default value.
    auto oneKey = [](const std::string& path, const std::string& valueName = std::string()) {
        TGolden g;
        g.U32(1);
        g.Str(path);
        g.U32(valueName.empty() ? 0 : 1);
        if (!valueName.empty()) {
            g.Str(valueName);
            g.U32(REG_BINARY);
            g.Str("x");
        }
        return g;
    };
    auto twoKeys = [](const std::string& a, const std::string& b) {
        TGolden g;
        g.U32(2);
        for (const std::string& p : {a, b}) {
            g.Str(p);
            g.U32(0);
        }
        return g;
    };
    std::string deep = "k";
    for (int i = 1; i < 513; ++i) deep += "\\k";  // 513 names
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // Rows that go through Sealed() carry a correct checksum, so they test the checks behind it.
    // "other magic" keeps the old checksum and still has to report the wrong header, which means
    // the header is checked first.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 7), "checksum"},
        {"too short", good.substr(0, 10), "too short"},
        {"flipped byte", flipped, "checksum"},
        {"other magic", "XXREG" + good.substr(5), "not a registry store"},
        {"huge key count", hugeCount.Sealed(), "key count"},
        {"path beyond the end", longName.Sealed(), "key path"},
        {"value data beyond the end", badValues.Sealed(), "value data"},
        {"NUL in a key name", oneKey(std::string("Soft\0ware", 9)).Sealed(), "bad key name"},
        {"NUL in a value name", oneKey("Software", std::string("a\0b", 3)).Sealed(),
         "bad value name"},
        {"key stored twice", twoKeys("Software", "Software").Sealed(), "key stored twice"},
        {"key stored twice in another case", twoKeys("Software", "SOFTWARE").Sealed(),
         "key stored twice"},
        {"root stored twice", twoKeys("", "").Sealed(), "key stored twice"},
        {"513 levels", oneKey(deep).Sealed(), "nested too deep"},
    };
    for (const Case& c : cases) {
        const std::string file = StoreFile("HKEY_CURRENT_USER");
        WriteBytes(file, c.bytes);
        Reload();
        HKEY k = nullptr;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Hand", k), ERROR_REGISTRY_CORRUPT) << c.name;
        // Creating a key must fail as well; starting an empty store here would overwrite data that
        // might still be recovered.
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &k, nullptr),
                  ERROR_REGISTRY_CORRUPT)
            << c.name;
        // The text names the file and the reason, so a refusal for a different cause than the row
        // intends fails the test.
        AnsiString why = RegStoreDamage(HKEY_CURRENT_USER);
        EXPECT_NE(why.find("HKEY_CURRENT_USER.dat is damaged"), AnsiString::npos) << why;
        EXPECT_NE(why.find(c.why), AnsiString::npos) << c.name << ": " << why;
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name << ": the damaged file was changed";
        // The other roots are not affected.
        HKEY other = Create(HKEY_LOCAL_MACHINE, "Software");
        RegCloseKey(other);
    }
}

// Stores at the reader's limits are read: 512 levels, a path of 32,767 bytes.
TEST_F(RegistryTest, HandBuiltStoresAtTheLimitsAreRead) {
    std::string deep = "k", longPath;
    for (int i = 1; i < 512; ++i) deep += "\\k";
    // 128 names of 255 bytes and 127 separators: 32,640 + 127 = 32,767.
    for (int i = 0; i < 128; ++i)
        longPath += (i ? "\\" : "") + std::string(255, char('a' + i % 26));
    ASSERT_EQ(longPath.size(), 32767u);
    for (const std::string& path : {deep, longPath}) {
        TGolden g;
        g.U32(1);
        // One record with the full path stands for all the levels above it, which the reader has
        // to create.
        g.Str(path);
        g.U32(0);
        WriteBytes(StoreFile("HKEY_CURRENT_USER"), g.Sealed());
        Reload();
        HKEY k = nullptr;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, path.c_str(), k), ERROR_SUCCESS) << path.size();
        // An empty text means that the store was read without a complaint.
        EXPECT_EQ(RegStoreDamage(HKEY_CURRENT_USER), "");
        RegCloseKey(k);
    }
}

// The writer refuses a key its own reader would refuse (deeper than 512 levels, or a
// stored path over 32,767 bytes), whether named in one call or below an open handle; a
// refused call leaves the store file as it was and every key readable after a reload.
TEST_F(RegistryTest, CreateRefusesKeysBeyondTheReadersLimits) {
    // Joins n copies of name with backslashes: levels(3, "k") gives k\k\k.
    auto levels = [](int n, const std::string& name) {
        std::string p;
        for (int i = 0; i < n; ++i) p += (i ? "\\" : "") + name;
        return p;
    };
    const std::string n255(255, 'n');
    struct Case {
        const char* name;
        std::string base;  // created first, the handle the subkey is given to ("" : the root)
        std::string sub;
        DWORD rc;
    };
    // The rows with a handle split a path between base and sub, such as 500 + 13 = 513 levels,
    // where each part alone is within the limits. A check of the subkey's own length or depth
    // would let them through.
    const Case cases[] = {
        {"512 levels", "", levels(512, "k"), ERROR_SUCCESS},
        {"513 levels", "", levels(513, "k"), ERROR_INVALID_PARAMETER},
        {"512 levels below a handle", levels(500, "h"), levels(12, "k"), ERROR_SUCCESS},
        {"513 levels below a handle", levels(500, "h"), levels(13, "k"), ERROR_INVALID_PARAMETER},
        // 128 names of 255 bytes and their 127 separators: 32,767 bytes.
        {"path of 32767 bytes", "", levels(128, n255), ERROR_SUCCESS},
        // 127 names of 255, then names of 254 and 1: 32,768 bytes.
        {"path of 32768 bytes", "", levels(127, n255) + "\\" + std::string(254, 'n') + "\\x",
         ERROR_INVALID_PARAMETER},
        {"path of 32768 bytes below a handle", levels(127, n255), std::string(254, 'n') + "\\x",
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        fs::remove(StoreFile("HKEY_CURRENT_USER"));  // each case starts from an empty root
        Reload();
        HKEY base = HKEY_CURRENT_USER;
        if (!c.base.empty()) base = Create(HKEY_CURRENT_USER, c.base.c_str());
        // Empty when there is no base, since the store file was just removed. The refused call
        // must then not have produced any content either.
        const std::string before = ReadBytes(StoreFile("HKEY_CURRENT_USER"));
        HKEY k = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyEx(base, c.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                 &disposition),
                  c.rc)
            << c.name;
        if (c.rc == ERROR_SUCCESS) {
            EXPECT_EQ(disposition, REG_CREATED_NEW_KEY) << c.name;
            RegCloseKey(k);
        } else {
            EXPECT_EQ(k, nullptr) << c.name;
            EXPECT_EQ(ReadBytes(StoreFile("HKEY_CURRENT_USER")), before) << c.name;
            HKEY first = nullptr;  // nothing of the subkey was made
            // Looks for the first name of sub alone: a create that made levels one by one until it
            // met the limit would have left this one behind.
            EXPECT_EQ(Open(base, c.sub.substr(0, c.sub.find('\\')).c_str(), first),
                      ERROR_FILE_NOT_FOUND)
                << c.name;
        }
        // A root key was not opened by this test, so it is not closed.
        if (base != HKEY_CURRENT_USER) RegCloseKey(base);
        // Drops the memory so that the checks below judge what the writer put in the file.
        Reload();
        EXPECT_EQ(RegStoreDamage(HKEY_CURRENT_USER), "") << c.name;
        const std::string full = c.base.empty() ? c.sub : c.base + "\\" + c.sub;
        HKEY again = nullptr;
        // A refused path is simply missing after the reload, not reported as damage.
        EXPECT_EQ(Open(HKEY_CURRENT_USER, full.c_str(), again),
                  c.rc == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND)
            << c.name;
        if (again) RegCloseKey(again);
    }
}

// A value that would make the store file larger than the reader takes (1 GiB, here a
// smaller limit set for the test) is refused before anything is written. The store of the
// root key with one value named "v" holds 37 bytes besides the data.
TEST_F(RegistryTest, StoreSizeIsCheckedBeforeSaving) {
    EXPECT_EQ(RegStoreSizeLimit(), uint64_t(1) << 30);
    constexpr size_t kLimit = size_t(1) << 16;
    SetRegStoreSizeLimit(kLimit);
    // Runs on every way out of the test, a failed ASSERT included, so the small limit does not
    // stay set for later tests.
    TScopeExit restore([] { SetRegStoreSizeLimit(0); });
    // Header 8, key count 4, root path length 4, value count 4, name 4 + 1, type 4, data length 4
    // and checksum 4 make 37. With a limit of 65,536 the largest data is therefore 65,499 bytes.
    constexpr size_t kOverhead = 37;
    // Zero pages mapped on demand: the test's own buffer costs no memory.
    void* zeros = ::mmap(nullptr, kLimit + 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    const BYTE* data = static_cast<const BYTE*>(zeros);
    struct Case {
        const char* name;
        size_t size;
        DWORD rc;
    };
    // The row that succeeds stands last, because the checks after the loop need the file it
    // leaves, exactly 65,536 bytes long.
    const Case cases[] = {
        {"one byte over", kLimit - kOverhead + 1, ERROR_CANTWRITE},
        {"larger than any store", kLimit + 1, ERROR_CANTWRITE},
        {"at the limit", kLimit - kOverhead, ERROR_SUCCESS},
    };
    const BYTE small[1] = {7};
    for (const Case& c : cases) {
        // Each row starts from a value of one byte, so a refused write has something to keep.
        ASSERT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "v", 0, REG_BINARY, small, 1), ERROR_SUCCESS);
        const std::string file = StoreFile("HKEY_CURRENT_USER");
        const auto sizeBefore = fs::file_size(file);
        EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "v", 0, REG_BINARY, data, DWORD(c.size)), c.rc)
            << c.name;
        Reload();
        EXPECT_EQ(RegStoreDamage(HKEY_CURRENT_USER), "") << c.name;
        DWORD type = 0, size = 0;
        // With no data pointer the call reports the size alone, so the large value need not be
        // copied.
        EXPECT_EQ(RegQueryValueEx(HKEY_CURRENT_USER, "v", nullptr, &type, nullptr, &size),
                  ERROR_SUCCESS)
            << c.name;
        if (c.rc == ERROR_SUCCESS) {
            EXPECT_EQ(size, c.size) << c.name;
            // Meeting the limit exactly also confirms the 37 bytes counted in kOverhead.
            EXPECT_EQ(fs::file_size(file), kLimit) << c.name;
        } else {
            EXPECT_EQ(size, 1u) << c.name << ": the old value is kept";
            EXPECT_EQ(fs::file_size(file), sizeBefore) << c.name;
        }
    }
    ::munmap(zeros, kLimit + 1);
    // The reader takes a file at the limit and refuses one a byte over it.
    SetRegStoreSizeLimit(kLimit - 1);
    // The reload makes the reader judge the same 65,536 bytes against a limit of 65,535.
    Reload();
    EXPECT_NE(RegStoreDamage(HKEY_CURRENT_USER).find("too large"), std::string::npos);
    SetRegStoreSizeLimit(kLimit);
    Reload();
    EXPECT_EQ(RegStoreDamage(HKEY_CURRENT_USER), "");
    EXPECT_EQ(RegDeleteValue(HKEY_CURRENT_USER, "v"), ERROR_SUCCESS);
}

// A save removes the temporary files that saves of the same root killed before their
// rename left behind ("<root>.dat.tmp<pid>"), and no other file.
TEST_F(RegistryTest, ASaveRemovesTemporaryFilesOfKilledSaves) {
    // Gives the root a store file first, so the later write is a save over an existing store.
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software"));
    struct Case {
        const char* file;
        bool removed;
    };
    // The ending must be "tmp" followed by digits and nothing else: "tmp" without a number and
    // "tmp12x" both stay.
    const Case cases[] = {
        {"HKEY_CURRENT_USER.dat.tmp4242", true},
        {"HKEY_CURRENT_USER.dat.tmp1", true},
        {"HKEY_CURRENT_USER.dat.tmp", false},
        {"HKEY_CURRENT_USER.dat.tmp12x", false},
        {"HKEY_CURRENT_USER.dat.bak", false},
        {"HKEY_LOCAL_MACHINE.dat.tmp4242", false},  // another root's, removed by its own save
    };
    for (const Case& c : cases) WriteBytes(dir_.File(c.file), "half a store");
    const BYTE one[4] = {1, 0, 0, 0};
    // Setting a value saves the store, and that save does the removal checked below.
    ASSERT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "n", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_.File(c.file)), !c.removed) << c.file;
    Reload();
    EXPECT_EQ(RegStoreDamage(HKEY_CURRENT_USER), "");
    DWORD type = 0, rc = 0;
    // The removal must not cost the save its own result: the new value is read back from the file.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "n", type, rc), std::string("\1\0\0\0", 4));
}

}  // namespace
