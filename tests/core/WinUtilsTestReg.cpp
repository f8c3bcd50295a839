// Registry helpers over the store, the registry object's key deletion, and version
// information (no file has a version resource here).
#include <gtest/gtest.h>

#include "common/TestText.h"
#include "core/WinUtils.h"
#include "platform/os/Process.h"

namespace {

// Checks that values written through the registry helpers come back with the right type and bytes,
// that opening keys, deleting subtrees and looking up server paths keep their rules, and that
// version numbers are unpacked in the right word order. The registry tests share a fixture that
// points the store at a temporary folder before each test and puts the former folder back
// afterwards, so a test creates the keys it reads. Raw and SetRaw go past the helpers to the plain
// registry calls, so stored bytes are judged apart from the code under test. The version tests
// need no store and mostly fill the fields by hand.
class RegHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        // The former folder has to be read before the next line replaces it; in the other order
        // TearDown would put back the temporary one.
        saved_ = RegStoreFolder();
        SetRegStoreFolder(dir_.Path().string());
    }
    void TearDown() override { SetRegStoreFolder(saved_); }
    // The raw type and bytes of a value under HKEY_CURRENT_USER.
    bool Raw(const char* key, const char* name, DWORD& type, std::string& bytes) {
        HKEY k = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        // This query passes no data buffer and asks only for type and size, so the string can be
        // sized before the second query fills it. The second result alone decides the return
        // value, and the key is closed before either outcome is returned.
        RegQueryValueEx(k, name, nullptr, &type, nullptr, &size);
        bytes.assign(size, '\0');
        DWORD rc =
            RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
        RegCloseKey(k);
        return rc == ERROR_SUCCESS;
    }
    // Writes exactly the given bytes and adds no terminator, so a test can build values the
    // helpers would not write. A missing key is created. A failed ASSERT leaves only this
    // function; the calling test goes on.
    void SetRaw(HKEY root, const char* key, const char* name, DWORD type,
                const std::string& bytes) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(k, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                DWORD(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    TTempDir dir_;
    AnsiString saved_;
};

TEST_F(RegHelpers, KeyOpenReadsOrCreates) {
    HKEY h = nullptr;
    // With the read-only argument true, a missing key is reported and not created, and the handle
    // stays null. The call with false then creates it, which the last open relies on.
    EXPECT_EQ(RegKeyOpen("Software\\Zv\\New", h, true, HKEY_CURRENT_USER),
              Integer(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(RegKeyOpen("Software\\Zv\\New", h, false, HKEY_CURRENT_USER), Integer(ERROR_SUCCESS));
    RegCloseKey(h);
    ASSERT_EQ(RegKeyOpen("Software\\Zv\\New", h),
              Integer(ERROR_SUCCESS));  // read-only, current user
    RegCloseKey(h);
}

TEST_F(RegHelpers, StringsWithAndWithoutTheirTerminator) {
    EXPECT_TRUE(RegWriteStr(HKEY_LOCAL_MACHINE, "Software\\Zv", "Name", "Значение"_a));
    EXPECT_EQ(RegReadStr(HKEY_LOCAL_MACHINE, "Software\\Zv", "Name"), "Значение"_a);
    EXPECT_EQ(RegReadStr(HKEY_CURRENT_USER, "Software\\Zv", "Name"), "");  // another root
    EXPECT_EQ(RegReadStr(HKEY_LOCAL_MACHINE, "Software\\Zv", "Missing"), "");
    EXPECT_EQ(RegReadStr(HKEY_LOCAL_MACHINE, "Software\\None", "Name"), "");
    // Stored with its terminating zero; a value set by others without one loses no character.
    DWORD type = 0;
    std::string bytes;
    RegWriteStr(HKEY_CURRENT_USER, "K", "V", "abc");
    ASSERT_TRUE(Raw("K", "V", type, bytes));
    EXPECT_EQ(type, REG_SZ);
    // The length 4 is spelt out because a string made from the literal alone would stop at the
    // zero and leave the terminator unchecked.
    EXPECT_EQ(bytes, std::string("abc\0", 4));
    // Three bytes without a zero: a reader that dropped the last byte unseen would return "xy".
    SetRaw(HKEY_CURRENT_USER, "K", "Bare", REG_SZ, "xyz");
    EXPECT_EQ(RegReadStr(HKEY_CURRENT_USER, "K", "Bare"), "xyz");
    // A value past the first 8192-byte read comes whole.
    std::string big(10000, 'q');
    // 10000 characters and the terminator make 10001 bytes, so a single read of 8192 would leave
    // 1809 behind.
    RegWriteStr(HKEY_CURRENT_USER, "K", "Big", big);
    EXPECT_EQ(RegReadStr(HKEY_CURRENT_USER, "K", "Big"), big);
}

TEST_F(RegHelpers, PropertiesByType) {
    // Both bounds are inclusive, so 0 to 2 gives three elements, filled below with F0, F1 and F2.
    Variant bytes = VarArrayCreate({0, 2}, varByte);
    for (Integer i = 0; i < 3; ++i) VarArrayPut(bytes, Variant(Integer(0xF0 + i)), {i});
    // The expected value read back is kept apart from the one written because the type can change
    // on the way: Byte and Smallint return as Integer, a double as text.
    struct Case {
        const char* name;
        Variant value;
        DWORD type;
        std::string stored;
        Variant readBack;
    };
    // Numbers are stored low byte first, so 0x01020304 becomes 04 03 02 01. Smallint -2 is widened
    // with its sign to FFFFFFFE and stored as FE FF FF FF, while Byte 200 is filled up with zeros.
    // The double is written with a decimal comma. Explicit lengths keep zeros inside the expected
    // bytes.
    const Case cases[] = {
        {"integer", Variant(Integer(0x01020304)), REG_DWORD, std::string("\x04\x03\x02\x01", 4),
         Variant(Integer(0x01020304))},
        {"negative smallint", Variant(Smallint(-2)), REG_DWORD, std::string("\xFE\xFF\xFF\xFF", 4),
         Variant(Integer(-2))},
        {"byte", Variant(Byte(200)), REG_DWORD, std::string("\xC8\0\0\0", 4),
         Variant(Integer(200))},
        {"byte array", bytes, REG_BINARY, "\xF0\xF1\xF2", bytes},
        {"text", Variant(AnsiString("abc")), REG_SZ, std::string("abc\0", 4),
         Variant(AnsiString("abc"))},
        {"double as text", Variant(1.5), REG_SZ, std::string("1,5\0", 4),
         Variant(AnsiString("1,5"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RegWriteProp("Software\\P", c.name, c.value));
        DWORD type = 0;
        std::string raw;
        ASSERT_TRUE(Raw("Software\\P", c.name, type, raw));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(raw, c.stored);
        Variant back = RegReadProp("Software\\P", c.name);
        EXPECT_EQ(back.VType(), c.readBack.VType());
        // For an array only the element at index 2 is compared here; the raw comparison above has
        // already covered all three bytes.
        EXPECT_TRUE(
            VarSameValue(VarIsArray(back) ? Variant(VarArrayGet(back, {2})) : back,
                         VarIsArray(back) ? Variant(VarArrayGet(c.readBack, {2})) : c.readBack));
    }
    // Expandable strings read as strings; Empty and Null delete.
    SetRaw(HKEY_CURRENT_USER, "Software\\P", "Exp", REG_EXPAND_SZ, std::string("%HOME%\0", 7));
    // The text returns as written: the name between the percent signs is not replaced by the
    // variable's value.
    EXPECT_EQ(RegReadProp("Software\\P", "Exp").AsString(), "%HOME%");
    // The loop above has stored this value, so the empty result on the next line proves a deletion
    // and not a value that was never there.
    EXPECT_TRUE(RegWriteProp("Software\\P", "integer", Variant()));
    EXPECT_TRUE(RegReadProp("Software\\P", "integer").IsEmpty());
    EXPECT_TRUE(RegWriteProp("Software\\P", "text", Null));
    EXPECT_TRUE(RegReadProp("Software\\P", "text").IsEmpty());
    EXPECT_TRUE(RegReadProp("Software\\None", "x").IsEmpty());
}

TEST_F(RegHelpers, BufToVarEdges) {
    EXPECT_EQ(RegBufToVar("ab", 2, REG_SZ).AsString(), "ab");
    EXPECT_EQ(RegBufToVar("", 0, REG_SZ).AsString(), "");
    // Low byte first: 0x05 + 0x01 * 256 = 0x105, with the two absent high bytes counted as zero.
    const char two[] = {0x05, 0x01};
    EXPECT_EQ(RegBufToVar(two, 2, REG_DWORD).AsInteger(), 0x105);  // short: the bytes present
    // A null buffer of size 0 still gives an array, one with no elements, hence the high bound of
    // -1.
    Variant empty = RegBufToVar(nullptr, 0, REG_BINARY);
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
}

TEST_F(RegHelpers, ServerPathsUnderClassesRoot) {
    constexpr TCLSID kId = MakeGUID("{11111111-2222-3333-4444-555555555555}");
    const AnsiString key = "CLSID\\{11111111-2222-3333-4444-555555555555}";
    EXPECT_EQ(OCXRegPath(kId), "");
    EXPECT_TRUE(RegCreateKeySilent(key + "\\LocalServer32", "", "/opt/app/server"));
    // Only the local server is registered at this point. It stays in place when the in-process one
    // is added, so the last answer shows a preference between two paths.
    EXPECT_EQ(OCXRegPath(kId), "/opt/app/server");
    EXPECT_TRUE(RegCreateKeySilent(key + "\\InprocServer32", "", "/opt/app/libobj.so"));
    EXPECT_EQ(OCXRegPath(kId), "/opt/app/libobj.so");  // the in-process server first
}

TEST_F(RegHelpers, DeleteKeyEmptiesSubkeysFirst) {
    HKEY h = nullptr;
    // Opening a deep path creates its parents too, so App gets subkeys down to three levels. Keep
    // is the sibling that deleting App must leave alone.
    for (const char* k :
         {"Soft\\App\\A\\A1", "Soft\\App\\A\\A2\\Deep", "Soft\\App\\B", "Soft\\Keep"}) {
        ASSERT_EQ(RegKeyOpen(k, h, false), Integer(ERROR_SUCCESS));
        RegCloseKey(h);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Soft", false));
    // The registry object alone refuses a key with subkeys.
    EXPECT_FALSE(reg.DeleteKey("App"));
    // The refusal above leaves the tree whole, so this call has to clear A1, A2 with Deep, A and B
    // before App itself can go.
    EXPECT_TRUE(RegDeleteKey(&reg, "App"));
    EXPECT_EQ(reg.CurrentPath(), "Soft");  // the current key is restored
    EXPECT_FALSE(reg.KeyExists("App"));
    EXPECT_TRUE(reg.KeyExists("Keep"));
    // A leaf goes at the first attempt; a missing key is a failure.
    EXPECT_TRUE(RegDeleteKey(&reg, "Keep"));
    EXPECT_FALSE(RegDeleteKey(&reg, "Missing"));
    TStringList names;
    reg.GetKeyNames(&names);
    EXPECT_EQ(names.Count(), 0);
}

TEST_F(RegHelpers, RegistryObjectPaths) {
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey("A\\B", false));
    EXPECT_TRUE(reg.OpenKey("A\\B", true));
    EXPECT_EQ(reg.CurrentPath(), "A\\B");
    EXPECT_TRUE(reg.OpenKey("C", true));  // relative to the current key
    EXPECT_EQ(reg.CurrentPath(), "A\\B\\C");
    // The current key is A\B\C here; without the leading backslash the name would be looked up
    // below C and not found.
    EXPECT_TRUE(reg.OpenKey("\\A", false));  // from the root
    EXPECT_EQ(reg.CurrentPath(), "A");
    TStringList names;
    reg.GetKeyNames(&names);
    EXPECT_EQ(names.CommaText(), "B");
    EXPECT_TRUE(reg.OpenKey("\\", false));
    EXPECT_EQ(reg.CurrentPath(), "");
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // A was created under HKEY_CURRENT_USER, so it must not be visible once the root has changed.
    EXPECT_FALSE(reg.KeyExists("A"));
}

// ---- version information

TEST(VersionInfo, LongVersionText) {
    struct Case {
        TFileLongVersion v;
        const char* text;
    };
    // The text swaps the fields of each pair: 10, 2, 1, 7 prints as 2.10.7.1. Four different
    // numbers reveal a wrong order, which the equal rows cannot; those cover both ends of the
    // 16-bit range.
    const Case cases[] = {
        {{10, 2, 1, 7}, "2.10.7.1"},  // minor, major, build, release
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{65535, 65535, 65535, 65535}, "65535.65535.65535.65535"},
    };
    for (const Case& c : cases) EXPECT_EQ(LongVersionToString(c.v), c.text);
}

// The fixed information's double words are unpacked high word first: major.minor, then
// release.build; the translation's double word is language (low word) then code page.
TEST(VersionInfo, PackedWordsInTheirOrder) {
    TFileVersionInfo info(ExeFileName());
    VS_FIXEDFILEINFO fixed{};
    // 0x00020003 splits into 2 (high) and 3 (low), and the result holds the low word first, hence
    // {3, 2, 5, 4} below.
    fixed.dwFileVersionMS = 0x00020003;
    fixed.dwFileVersionLS = 0x00040005;
    // The high word FFFE must come out as 65534; read as a signed word it would print as -2.
    fixed.dwProductVersionMS = 0xFFFE0001;
    fixed.dwProductVersionLS = 0x0000FFFF;
    // Only flags under the mask count: 0x3F & 0x05 = 0x05.
    fixed.dwFileFlags = 0x3F;
    fixed.dwFileFlagsMask = 0x05;
    info.FixedInfo = &fixed;
    EXPECT_EQ(info.FileLongVersion(), (TFileLongVersion{3, 2, 5, 4}));
    EXPECT_EQ(LongVersionToString(info.FileLongVersion()), "2.3.4.5");
    EXPECT_EQ(info.ProductLongVersion(), (TFileLongVersion{1, 65534, 65535, 0}));
    EXPECT_EQ(LongVersionToString(info.ProductLongVersion()), "65534.1.0.65535");
    EXPECT_EQ(info.FileFlags(), 0x05u);
    // fixed is declared after info and so is destroyed first; clearing the pointer keeps info from
    // holding a dangling one.
    info.FixedInfo = nullptr;
    info.Langs = {0x04E30419, 0x04E40409};
    EXPECT_EQ(info.LangCount(), 2);
    // 0x04E30419 has language 0419 in the low word and code page 04E3 in the high word, and the
    // key writes the language first.
    EXPECT_EQ(info.LangKey(0), "041904E3");
    EXPECT_EQ(info.LangKey(1), "040904E4");
    EXPECT_EQ(info.LangAndCodepage(2), 0u);
    EXPECT_EQ(info.LangAndCodepage(-1), 0u);
}

TEST(VersionInfo, FilesHaveNoVersionResource) {
    // The starting text shows that a failed lookup clears the output and does not leave the old
    // value standing.
    AnsiString value = "old";
    EXPECT_FALSE(GetFileVersion(ExeFileName(), value, "FileVersion"));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(GetFileVersion(HMODULE(nullptr), value));
    TFileVersionInfo info(ExeFileName());
    EXPECT_EQ(info.FileName(), ExeFileName());
    EXPECT_EQ(info.FixedInfo, nullptr);
    EXPECT_EQ(info.LangCount(), 0);
    EXPECT_EQ(info.FileDate(), 0);
    EXPECT_EQ(info.FileLongVersion(), TFileLongVersion());
    EXPECT_EQ(info.ProductLongVersion(), TFileLongVersion());
    EXPECT_EQ(info.FileFlags(), 0u);
    EXPECT_EQ(info.FileVersion(), "");
    EXPECT_EQ(info.ProductInfo(true), "");
    EXPECT_EQ(info.GetStrValue("ProductName"), "");
    // The pointer starts out non-null so that the check after the failed call proves it was reset.
    void* p = &info;
    UINT len = 5;
    EXPECT_FALSE(info.GetValue("ProductName", p, len));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(info.RootTemplate, "\\StringFileInfo\\~");
}

TEST(VersionInfo, LanguageKeys) {
    TFileVersionInfo info("");
    info.Langs = {0x04E30419, 0x04E40409};
    EXPECT_EQ(info.LangKey(0), "041904E3");
    EXPECT_EQ(info.LangKey(1), "040904E4");
    // Indexes count from 0, so with two entries 1 is the last valid one; an index outside the list
    // gives 0 and raises nothing.
    EXPECT_EQ(info.LangAndCodepage(1), 0x04E40409u);
    EXPECT_EQ(info.LangAndCodepage(2), 0u);  // past the end
    EXPECT_EQ(info.LangAndCodepage(-1), 0u);
}

}  // namespace
