// The registry object's value methods over a store in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>

#include "common/TestText.h"
#include "platform/classes/RegistryObj.h"
#include "platform/os/Process.h"

namespace {

// The store folder is shared by the whole process, so the fixture saves the current one, points
// the store at a folder of its own and puts the old one back at the end. Each test then starts
// with reg_ open for writing on a newly made, empty key.
class RegistryObjTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = RegStoreFolder();
        SetRegStoreFolder(dir_.Path().string());
        // Comes after the folder switch, as the key is created in whichever store is set at that
        // moment. A failed ASSERT here makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(reg_.OpenKey("\\Software\\Zv\\Values", true));
    }
    void TearDown() override {
        reg_.CloseKey();
        SetRegStoreFolder(saved_);
    }
    // A value set through the raw routines, as other programs leave them.
    void SetRaw(const char* name, DWORD type, const std::string& bytes) {
        // Writes exactly the bytes given and adds no terminator: a string that should end in a NUL
        // must carry it in bytes.
        ASSERT_EQ(RegSetValueEx(reg_.CurrentKey(), name, 0, type,
                                reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())),
                  ERROR_SUCCESS);
    }
    std::string Raw(const char* name, DWORD& type) {
        DWORD size = 0;
        // A null data pointer asks for the type and size alone; the second call then fills a
        // string of exactly that size, NUL bytes included.
        if (RegQueryValueEx(reg_.CurrentKey(), name, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return "<none>";
        std::string data(size, '\0');
        RegQueryValueEx(reg_.CurrentKey(), name, nullptr, &type,
                        reinterpret_cast<BYTE*>(data.data()), &size);
        return data;
    }
    TTempDir dir_;
    AnsiString saved_;
    TRegistry reg_;
};

TEST_F(RegistryObjTest, WritesStoreThePlatformsTypesAndReadBack) {
    reg_.WriteString("Text", "Значение"_a);
    reg_.WriteString("Empty", "");
    reg_.WriteExpandString("Path", "%HOME%");
    reg_.WriteInteger("Min", INT32_MIN);
    reg_.WriteInteger("Max", INT32_MAX);
    reg_.WriteBool("Flag", true);
    reg_.WriteFloat("Ratio", -1.25);
    const char blob[] = {'\0', '\1', '\xFF'};
    reg_.WriteBinaryData("Blob", blob, 3);
    reg_.WriteBinaryData("NoBytes", blob, 0);
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        TRegDataType data;
    };
    // Expected bytes exactly as stored. Strings include their terminator: std::string("%HOME%", 7)
    // takes six characters and the literal's own NUL. Integers lie low byte first, so INT32_MIN,
    // 0x80000000, is 00 00 00 80.
    const Case cases[] = {
        {"Text", REG_SZ, std::string("Значение"_a) + '\0', rdString},
        {"Empty", REG_SZ, std::string(1, '\0'), rdString},
        {"Path", REG_EXPAND_SZ, std::string("%HOME%", 7), rdExpandString},
        {"Min", REG_DWORD, std::string("\0\0\0\x80", 4), rdInteger},
        {"Max", REG_DWORD, std::string("\xFF\xFF\xFF\x7F", 4), rdInteger},
        {"Flag", REG_DWORD, std::string("\1\0\0\0", 4), rdInteger},
        {"Blob", REG_BINARY, std::string("\0\1\xFF", 3), rdBinary},
        {"NoBytes", REG_BINARY, std::string(), rdBinary},
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        EXPECT_EQ(Raw(c.name, type), c.bytes) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(reg_.GetDataType(c.name), c.data) << c.name;
        // The size counts a string's terminator: "Empty" gives 1 and "Path" 7, while "NoBytes"
        // gives 0.
        EXPECT_EQ(reg_.GetDataSize(c.name), Integer(c.bytes.size())) << c.name;
        EXPECT_TRUE(reg_.ValueExists(c.name)) << c.name;
    }
    EXPECT_EQ(reg_.ReadString("text"), "Значение"_a);  // names without case
    EXPECT_EQ(reg_.ReadString("Empty"), "");
    EXPECT_EQ(reg_.ReadString("Path"), "%HOME%");
    EXPECT_EQ(reg_.ReadInteger("Min"), INT32_MIN);
    EXPECT_EQ(reg_.ReadInteger("Max"), INT32_MAX);
    EXPECT_TRUE(reg_.ReadBool("Flag"));
    // -1.25 has an exact binary form, so comparing without a tolerance holds.
    EXPECT_EQ(reg_.ReadFloat("Ratio"), -1.25);
    char buf[8] = {};
    EXPECT_EQ(reg_.ReadBinaryData("Blob", buf, 3), 3);  // a buffer just large enough
    EXPECT_EQ(std::memcmp(buf, blob, 3), 0);
    EXPECT_EQ(reg_.ReadBinaryData("NoBytes", buf, 0), 0);
    // What is missing.
    EXPECT_FALSE(reg_.ValueExists("Missing"));
    // -1 tells a missing value from one that exists with no data, such as "NoBytes" with size 0.
    EXPECT_EQ(reg_.GetDataSize("Missing"), -1);
    EXPECT_EQ(reg_.GetDataType("Missing"), rdUnknown);
    TRegDataInfo info;
    EXPECT_FALSE(reg_.GetDataInfo("Missing", info));
    EXPECT_EQ(info.RegData, rdUnknown);
    EXPECT_EQ(reg_.ReadString("Missing"), "");
    EXPECT_EQ(reg_.ReadBinaryData("Missing", buf, 8), 0);
}

TEST_F(RegistryObjTest, ReadsOfAnotherTypeRaise) {
    SetRaw("NoZero", REG_SZ, "abc");  // a string stored without its terminator
    // Six stored bytes, but the text ends at the first NUL, so it reads as "ab".
    SetRaw("Inner", REG_SZ, std::string("ab\0cd\0", 6));
    SetRaw("Short", REG_DWORD, std::string("\1\0\0\0", 4));
    // Eight bytes are the size of a double, so this reads as a float whatever they hold, while the
    // three bytes of "Odd" do not.
    SetRaw("Bytes", REG_BINARY, "12345678");
    SetRaw("Odd", REG_BINARY, "123");
    SetRaw("Str", REG_SZ, std::string("7\0", 2));
    SetRaw("None", REG_NONE, "xy");
    EXPECT_EQ(reg_.ReadString("NoZero"), "abc");
    EXPECT_EQ(reg_.ReadString("Inner"), "ab");
    enum TRead { kString, kInteger, kBool, kFloat, kBinary };
    struct Case {
        const char* name;
        TRead read;
        const char* error;  // nullptr: no error
    };
    // A value of the wrong type or size and a missing value give different messages, so callers
    // can tell the two failures apart. A binary read takes REG_NONE as well as REG_BINARY, but not
    // a string.
    const Case cases[] = {
        {"Short", kString, "Invalid data type for 'Short'"},
        {"Bytes", kString, "Invalid data type for 'Bytes'"},
        {"Str", kInteger, "Invalid data type for 'Str'"},
        {"Bytes", kInteger, "Invalid data type for 'Bytes'"},
        {"Str", kBool, "Invalid data type for 'Str'"},
        {"Missing", kInteger, "Failed to get data for 'Missing'"},
        {"Missing", kBool, "Failed to get data for 'Missing'"},
        {"Missing", kFloat, "Failed to get data for 'Missing'"},
        {"Short", kFloat, "Invalid data type for 'Short'"},
        {"Odd", kFloat, "Invalid data type for 'Odd'"},
        {"Bytes", kFloat, nullptr},
        {"Str", kBinary, "Invalid data type for 'Str'"},
        {"Bytes", kBinary, "Invalid data type for 'Bytes'"},  // 8 bytes into a buffer of 7
        {"Odd", kBinary, nullptr},
        {"None", kBinary, nullptr},
    };
    for (const Case& c : cases) {
        // One byte shorter than "Bytes", and zeroed on each turn so that a partial copy would
        // show.
        char buf[7] = {};
        try {
            switch (c.read) {
                case kString:
                    reg_.ReadString(c.name);
                    break;
                case kInteger:
                    reg_.ReadInteger(c.name);
                    break;
                case kBool:
                    reg_.ReadBool(c.name);
                    break;
                case kFloat:
                    reg_.ReadFloat(c.name);
                    break;
                case kBinary:
                    reg_.ReadBinaryData(c.name, buf, Integer(sizeof buf));
                    break;
            }
            // Reached when the read did not raise, which is right only for rows without an
            // expected message.
            EXPECT_EQ(c.error, nullptr) << c.name << " " << c.read << ": no error";
        } catch (const ERegistryException& e) {
            ASSERT_NE(c.error, nullptr) << c.name << " " << c.read << ": " << e.Message().c_str();
            EXPECT_EQ(e.Message(), c.error);
            if (c.read == kBinary) {
                EXPECT_EQ(std::string(buf, sizeof buf),
                          std::string(sizeof buf, '\0'));  // nothing copied
            }
        }
    }
}

TEST_F(RegistryObjTest, NamesKeysAndReadOnlyKeys) {
    reg_.WriteInteger("B", 2);
    reg_.WriteInteger("a", 1);
    ASSERT_TRUE(reg_.OpenKey("Sub\\Deeper", true));  // below the current key
    EXPECT_EQ(reg_.CurrentPath(), "Software\\Zv\\Values\\Sub\\Deeper");
    EXPECT_FALSE(reg_.HasSubKeys());
    // The leading backslash makes the path start at the root instead of the open key. With false
    // as the second argument the key must already exist.
    ASSERT_TRUE(reg_.OpenKey("\\Software\\Zv\\Values", false));
    EXPECT_TRUE(reg_.HasSubKeys());
    TStringList names;
    reg_.GetValueNames(&names);
    EXPECT_EQ(names.CommaText(), "B,a");  // in the order they were first set
    // The list ends up with "Sub" alone, so the call replaces what the list held instead of adding
    // to it.
    reg_.GetKeyNames(&names);
    EXPECT_EQ(names.CommaText(), "Sub");
    EXPECT_TRUE(reg_.DeleteValue("B"));
    EXPECT_FALSE(reg_.DeleteValue("B"));
    reg_.GetValueNames(&names);
    EXPECT_EQ(names.CommaText(), "a");

    // A key opened for reading reads and refuses every change.
    ASSERT_FALSE(reg_.OpenKeyReadOnly("\\Software\\Zv\\Nowhere"));
    EXPECT_EQ(reg_.CurrentPath(), "Software\\Zv\\Values");  // a failed open keeps the key
    ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Software\\Zv\\Values"));
    EXPECT_EQ(reg_.ReadInteger("A"), 1);
    // On a read-only key the writes raise, while DeleteValue reports the refusal by returning
    // false.
    EXPECT_THROW(reg_.WriteInteger("A", 5), ERegistryException);
    EXPECT_THROW(reg_.WriteString("New", "x"), ERegistryException);
    EXPECT_FALSE(reg_.DeleteValue("a"));
    EXPECT_EQ(reg_.ReadInteger("A"), 1);
    EXPECT_FALSE(reg_.ValueExists("New"));
    // Opened again for writing, it takes changes.
    ASSERT_TRUE(reg_.OpenKey("\\Software\\Zv\\Values", false));
    // "A" finds the value first written as "a", so this changes it instead of adding a second one.
    reg_.WriteInteger("A", 5);
    EXPECT_EQ(reg_.ReadInteger("a"), 5);
    // The key's default value has the empty name.
    reg_.WriteString("", "default");
    EXPECT_EQ(reg_.ReadString(""), "default");
}

}  // namespace
