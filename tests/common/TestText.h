// Shared test helpers: AnsiString values print as UTF-8 in failure messages, and a
// per-test temporary folder.
//
// The build includes this header first in every test file (before gtest.h), because the
// printer must be declared before gtest uses it.
#pragma once

#include <gtest/gtest-printers.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/rtl/CodePage.h"

namespace testing::internal {
// AnsiString is std::string holding 1251 bytes: show them as readable UTF-8 text.
template <>
class UniversalPrinter<std::string> {
public:
    static void Print(const std::string& s, std::ostream* os) {
        *os << '"';
        for (char c : Utf8Of(s)) {
            unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\')
                *os << '\\' << c;
            else if (u < 0x20)
                *os << "\\x"
                    << "0123456789ABCDEF"[u >> 4] << "0123456789ABCDEF"[u & 15];
            else
                *os << c;
        }
        *os << '"';
    }
};
}  // namespace testing::internal

#include <gtest/gtest.h>

// A fresh empty folder for one test, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::filesystem::path& Path() const { return path_; }
    // The path of a file inside the folder, as 1251 text (names are ASCII in tests).
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
