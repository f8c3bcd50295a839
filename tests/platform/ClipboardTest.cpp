/*
 * Exercises global memory blocks and the clipboard through their Win32-style calls. Data is copied
 * into a block, and the block is handed to the open clipboard under a format and read back by its
 * bytes. A block that was accepted belongs to the clipboard, which frees it when it is replaced or
 * emptied; the tests see this as a size of 0. Clipboard state outlives a test, so the fixture
 * resets it before and after each one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/Clipboard.h"
#include "platform/rtl/CodePage.h"

namespace {

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { ResetClipboard(); }
    void TearDown() override { ResetClipboard(); }

    static HGLOBAL Block(const void* data, size_t size) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
        void* p = GlobalLock(h);
        std::memcpy(p, data, size);
        GlobalUnlock(h);
        return h;
    }
    // The length comes from the block, not from a NUL, so inner and closing NULs take part in the
    // comparisons.
    static std::string Bytes(HGLOBAL h) {
        const size_t n = GlobalSize(h);
        const char* p = static_cast<const char*>(GlobalLock(h));
        std::string r(p, n);
        GlobalUnlock(h);
        return r;
    }
};

}  // namespace

TEST_F(Clipboard, GlobalBlocks) {
    HGLOBAL h = GlobalAlloc(GHND, 5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 5u);
    EXPECT_EQ(Bytes(h), std::string(5, '\0'));
    void* p = GlobalLock(h);
    // Locks are counted and give the same address each time. Unlocking returns nonzero while a
    // lock remains, so of two locks the first release answers nonzero and the second 0.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_NE(GlobalUnlock(h), 0);  // still locked once
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalUnlock(h), 0);  // not locked
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);  // freed
    EXPECT_EQ(GlobalFree(h), h);   // not a live block
    EXPECT_EQ(GlobalLock(h), nullptr);
}

TEST_F(Clipboard, RegisteredFormats) {
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    const UINT a = RegisterClipboardFormat("Test_Format_A");
    const UINT b = RegisterClipboardFormat("Test_Format_B");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(RegisterClipboardFormat("TEST_FORMAT_a"), a);
    // A reset empties the clipboard but keeps the registered names, which are matched without
    // regard to case.
    ResetClipboard();
    EXPECT_EQ(RegisterClipboardFormat("test_format_b"), b);
}

TEST_F(Clipboard, OpeningRules) {
    HGLOBAL h = Block("x", 1);
    // A refused block stays with the caller, which is why the same one can be offered again once
    // the clipboard is open.
    EXPECT_EQ(SetClipboardData(0xC000, h), nullptr);  // closed
    EXPECT_EQ(EmptyClipboard(), 0);
    EXPECT_EQ(CloseClipboard(), 0);
    EXPECT_NE(OpenClipboard(nullptr), 0);
    EXPECT_EQ(OpenClipboard(nullptr), 0);  // already open
    EXPECT_EQ(SetClipboardData(0xC000, h), h);
    EXPECT_NE(CloseClipboard(), 0);
    EXPECT_NE(IsClipboardFormatAvailable(0xC000), 0);  // without opening
    EXPECT_EQ(GetClipboardData(0xC000), nullptr);      // closed
    ASSERT_NE(OpenClipboard(nullptr), 0);
    EXPECT_EQ(GetClipboardData(0xC000), h);
    // A new block of the format frees the old one.
    HGLOBAL h2 = Block("yz", 2);
    EXPECT_EQ(SetClipboardData(0xC000, h2), h2);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(Bytes(GetClipboardData(0xC000)), "yz");
    EXPECT_NE(EmptyClipboard(), 0);
    EXPECT_EQ(GlobalSize(h2), 0u);
    EXPECT_EQ(IsClipboardFormatAvailable(0xC000), 0);
    EXPECT_EQ(GetClipboardData(0xC000), nullptr);
    CloseClipboard();
}

TEST_F(Clipboard, TextFormsMadeFromEachOther) {
    const AnsiString ansi = "Привет\tмир"_a;
    const WideString wide = WideOf(ansi);
    struct Case {
        const char* name;
        UINT set;
        std::string setBytes;
        UINT get;
        std::string expected;
    } cases[] = {
        {"CF_TEXT from CF_UNICODETEXT", CF_UNICODETEXT,
         std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2), CF_TEXT,
         ansi + std::string(1, '\0')},
        {"CF_UNICODETEXT from CF_TEXT", CF_TEXT, ansi + std::string(1, '\0'), CF_UNICODETEXT,
         std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2)},
        {"Latin text only in Unicode", CF_UNICODETEXT, std::string("a\0b\0\0\0", 6), CF_TEXT,
         std::string("ab\0", 3)},
        {"text cut at its NUL", CF_TEXT, std::string("ab\0cd", 5), CF_UNICODETEXT,
         std::string("a\0b\0\0\0", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetClipboard();
        ASSERT_NE(OpenClipboard(nullptr), 0);
        SetClipboardData(c.set, Block(c.setBytes.data(), c.setBytes.size()));
        CloseClipboard();
        // The other text form is announced before anyone has asked for it; GetClipboardData makes
        // it on the first request. Text ends at its first NUL, so the five bytes of "ab", NUL,
        // "cd" become three two-byte characters, 6 bytes in all.
        EXPECT_NE(IsClipboardFormatAvailable(c.get), 0);
        ASSERT_NE(OpenClipboard(nullptr), 0);
        HGLOBAL made = GetClipboardData(c.get);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Bytes(made), c.expected);
        EXPECT_EQ(GetClipboardData(c.get), made);  // made once, kept
        CloseClipboard();
    }
    // Setting the text anew drops the form made from the old text.
    ResetClipboard();
    ASSERT_NE(OpenClipboard(nullptr), 0);
    SetClipboardData(CF_TEXT, Block("old", 4));
    HGLOBAL made = GetClipboardData(CF_UNICODETEXT);
    SetClipboardData(CF_TEXT, Block("new", 4));
    // A made block lives only as long as the text it came from, so a handle kept across a new
    // SetClipboardData is dead. The next request converts "new" and its NUL into 8 bytes.
    EXPECT_EQ(GlobalSize(made), 0u);
    EXPECT_EQ(Bytes(GetClipboardData(CF_UNICODETEXT)), std::string("n\0e\0w\0\0\0", 8));
    CloseClipboard();
}
