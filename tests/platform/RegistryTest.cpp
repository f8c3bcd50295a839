#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os/Process.h"
#include "platform/os/Registry.h"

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

    HKEY Create(HKEY root, const char* path) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS)
            << path;
        return k;
    }
    DWORD Open(HKEY root, const char* path, HKEY& k) {
        return RegOpenKeyEx(root, path, 0, KEY_READ, &k);
    }
    // Forgets what is in memory, so the next call reads the files again.
    void Reload() { SetRegStoreFolder(dir_.Path().string()); }
    std::string StoreFile(const char* root) const { return dir_.File(std::string(root) + ".dat"); }
    static std::string ReadBytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteBytes(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    TTempDir dir_;
    AnsiString saved_;
};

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
    const Case cases[] = {
        {"Text", REG_SZ, std::string("Привет"_a) + '\0'},
        {"Path", REG_EXPAND_SZ, std::string("%HOME%\\x", 9)},
        {"Count", REG_DWORD, std::string("\x2A\0\0\0", 4)},
        {"Blob", REG_BINARY, std::string("\0\1\2\xFF\0", 5)},
        {"Empty", REG_BINARY, std::string()},
        {"", REG_SZ, std::string("default\0", 8)},  // the key's default value
    };
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
        HKEY k = Create(root, "Software\\Zelvan\\Test");
        for (const Case& c : cases)
            ASSERT_EQ(RegSetValueEx(k, c.name, 0, c.type,
                                    reinterpret_cast<const BYTE*>(c.data.data()),
                                    DWORD(c.data.size())),
                      ERROR_SUCCESS)
                << c.name;
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    }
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
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Shared");
    const BYTE one[4] = {1, 0, 0, 0};
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    for (int i = 0; i < 40; ++i)
        RegSetValueEx(k, (std::string(who) + std::to_string(i)).c_str(), 0, REG_DWORD, one, 4);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    DWORD values = 0;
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
    const bool had = GetEnvironmentVariable("ZV_REGISTRY", old);
    ASSERT_TRUE(SetEnvironmentVariable("ZV_REGISTRY", other.Path().string()));
    SetRegStoreFolder("");
    EXPECT_EQ(RegStoreFolder(), other.Path().string());
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Env");
    RegCloseKey(k);
    EXPECT_TRUE(fs::exists(other.Path() / "HKEY_CURRENT_USER.dat"));
    if (had) SetEnvironmentVariable("ZV_REGISTRY", old);
    else RemoveEnvironmentVariable("ZV_REGISTRY");
    SetRegStoreFolder(dir_.Path().string());
}

TEST_F(RegistryTest, NamesCompareWithoutCase) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Зелван\\Настройки"_z);
    const BYTE one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0};
    ASSERT_EQ(RegSetValueEx(k, "Размер"_z, 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    RegCloseKey(k);

    HKEY k2 = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\зЕЛВАН\\НАСТРОЙКИ\\"_z, 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &k2, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(RegSetValueEx(k2, "РАЗМЕР"_z, 0, REG_DWORD, two, 4), ERROR_SUCCESS);  // same value
    DWORD values = 0, subKeys = 9;
    ASSERT_EQ(RegQueryInfoKey(k2, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(subKeys, 0u);
    // The name keeps the case it was created with.
    char name[64];
    DWORD nameSize = sizeof name;
    DWORD type = 0, data = 0, dataSize = 4;
    ASSERT_EQ(RegEnumValue(k2, 0, name, &nameSize, nullptr, &type,
                           reinterpret_cast<BYTE*>(&data), &dataSize),
              ERROR_SUCCESS);
    EXPECT_EQ(AnsiString(name), "Размер"_a);
    EXPECT_EQ(nameSize, 6u);
    EXPECT_EQ(data, 2u);
    RegCloseKey(k2);

    HKEY sw = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "software", sw), ERROR_SUCCESS);
    nameSize = sizeof name;
    ASSERT_EQ(RegEnumKeyEx(sw, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(AnsiString(name), "Зелван"_a);
    RegCloseKey(sw);
}

TEST_F(RegistryTest, EnumerationOrderAndBufferSizes) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Enum");
    for (const char* sub : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(k, sub));
    for (const char* v : {"z", "a", "m"}) RegSetValueEx(k, v, 0, REG_SZ, (const BYTE*)"xyz", 4);

    std::vector<AnsiString> keys, values;
    char name[16];
    DWORD n;
    for (DWORD i = 0;; ++i) {
        n = sizeof name;
        DWORD rc = RegEnumKeyEx(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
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
    const Case cases[] = {
        {"size only", false, 0, ERROR_SUCCESS, 4, "...."},
        {"too small", true, 3, ERROR_MORE_DATA, 4, "...."},
        {"exact", true, 4, ERROR_SUCCESS, 4, "xyz"},
        {"larger", true, 10, ERROR_SUCCESS, 4, "xyz"},
    };
    for (const Case& c : cases) {
        char buf[16] = "....";
        DWORD size = c.size;
        EXPECT_EQ(RegQueryValueEx(k, "a", nullptr, nullptr, c.buffer ? (BYTE*)buf : nullptr, &size),
                  c.rc)
            << c.name;
        EXPECT_EQ(size, c.sizeAfter) << c.name;
        EXPECT_STREQ(buf, c.contents) << c.name;
    }
    n = 3;  // "beta" needs 5 characters with the terminator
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
    int bogus = 0;
    struct Case {
        const char* name;
        DWORD got, want;
    };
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
        {"enum past the end", RegEnumKeyEx(parent, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr),
         ERROR_NO_MORE_ITEMS},
        {"delete leaf", RegDeleteKey(parent, "CHILD"), ERROR_SUCCESS},
        {"handle of a deleted key",
         RegSetValueEx(child, "v", 0, REG_BINARY, three, 3), ERROR_KEY_DELETED},
        {"delete it again", RegDeleteKey(parent, "Child"), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE);
}

// A store file built by hand from the format's table.
struct TGolden {
    std::string bytes = std::string("ZVREG\0\1\0", 8);
    void U32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void Str(const std::string& s) {
        U32(uint32_t(s.size()));
        bytes += s;
    }
    std::string Sealed() const {
        std::string b = bytes;
        uint32_t h = 2166136261u;
        for (char c : b) h = (h ^ Byte(c)) * 16777619u;
        b.append(reinterpret_cast<const char*>(&h), 4);
        return b;
    }
};

TGolden OneKeyStore() {
    TGolden g;
    g.U32(2);    // keys
    g.Str("");   // the root
    g.U32(0);    // no values
    g.Str("Software\\Hand");
    g.U32(1);
    g.Str("Five");
    g.U32(REG_DWORD);
    g.Str(std::string("\5\0\0\0", 4));
    return g;
}

TEST_F(RegistryTest, ReadsAHandBuiltStoreAndSeesOutsideChanges) {
    HKEY k = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Hand", k), ERROR_FILE_NOT_FOUND);
    // Another process replaces the file: the next call reads it.
    WriteBytes(StoreFile("HKEY_CURRENT_USER"), OneKeyStore().Sealed());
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
    both.bytes.replace(8, 4, std::string("\3\0\0\0", 4));  // root, Software, Software\Hand
    both.bytes.insert(20, std::string("\x08\0\0\0Software\0\0\0\0", 16));
    EXPECT_EQ(ReadBytes(StoreFile("HKEY_LOCAL_MACHINE")), both.Sealed());
}

TEST_F(RegistryTest, DamagedStoreIsRefusedAndKept) {
    const std::string good = OneKeyStore().Sealed();
    TGolden hugeCount;
    hugeCount.U32(0x7FFFFFFF);
    TGolden longName;
    longName.U32(1);
    longName.U32(0xFFFFFF00);  // path length beyond the file
    longName.U32(0);
    longName.U32(0);
    TGolden badValues = OneKeyStore();
    badValues.bytes.resize(badValues.bytes.size() - 4);  // data length says 4, holds 0
    std::string flipped = good;
    flipped[30] ^= 0x20;
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 7), "checksum"},
        {"too short", good.substr(0, 10), "too short"},
        {"flipped byte", flipped, "checksum"},
        {"other magic", "XXREG" + good.substr(5), "not a registry store"},
        {"huge key count", hugeCount.Sealed(), "key count"},
        {"path beyond the end", longName.Sealed(), "key path"},
        {"value data beyond the end", badValues.Sealed(), "value data"},
    };
    for (const Case& c : cases) {
        const std::string file = StoreFile("HKEY_CURRENT_USER");
        WriteBytes(file, c.bytes);
        Reload();
        HKEY k = nullptr;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Hand", k), ERROR_REGISTRY_CORRUPT) << c.name;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &k, nullptr),
                  ERROR_REGISTRY_CORRUPT)
            << c.name;
        AnsiString why = RegStoreDamage(HKEY_CURRENT_USER);
        EXPECT_NE(why.find("HKEY_CURRENT_USER.dat is damaged"), AnsiString::npos) << why;
        EXPECT_NE(why.find(c.why), AnsiString::npos) << c.name << ": " << why;
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name << ": the damaged file was changed";
        // The other roots are not affected.
        HKEY other = Create(HKEY_LOCAL_MACHINE, "Software");
        RegCloseKey(other);
    }
}

}  // namespace
