// WinUtils: file version information.
#include "core/WinUtils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

namespace {
// The length reported for a version string can include its closing zero. One such byte is dropped,
// so "1.2" stored in 4 bytes gives 3 characters; a size of 0 reads nothing.
AnsiString WithoutTerminator(const BYTE* data, size_t size) {
    if (size > 0 && data[size - 1] == 0) --size;
    return AnsiString(reinterpret_cast<const char*>(data), size);
}
}  // namespace

namespace {
// Each key is four hex digits of language followed by four of code page. They are tried in this
// order, so the 0409 strings win when a file has both. The closing backslash lets the value name
// be appended directly.
const char* const kBlocks[] = {"\\StringFileInfo\\040904e4\\", "\\StringFileInfo\\041904e3\\"};

// The initialisers go by position, low word before high word: ms 0x00010002 fills the first field
// with 2 and the second with 1. Reordering the fields of TFileLongVersion would silently mix up
// the version parts.
TFileLongVersion LongOf(DWORD ms, DWORD ls) {
    return TFileLongVersion{Word(ms), Word(ms >> 16), Word(ls), Word(ls >> 16)};
}

// The file's version block; empty when it has none.
std::vector<char> LoadBlock(const AnsiString& fileName) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSize(fileName, &handle);
    std::vector<char> data;
    if (size == 0) return data;
    data.resize(size);
    // A failed read must not leave a zero-filled buffer, because callers take a non-empty block as
    // a valid one.
    if (!GetFileVersionInfo(fileName, handle, size, data.data())) data.clear();
    return data;
}

// Sets value only on success. The empty check comes first so that VerQueryValue is not handed a
// block without data.
bool QueryString(const std::vector<char>& block, const AnsiString& path, AnsiString& value) {
    void* p = nullptr;
    UINT len = 0;
    if (block.empty() || !VerQueryValue(block.data(), path, &p, &len) || !p) return false;
    value = WithoutTerminator(static_cast<const BYTE*>(p), len);
    return true;
}
}  // namespace

// Looks only under the fixed keys in kBlocks, not under the languages the file lists. The first
// key that has the name wins, even if its text is empty; on false, value is empty.
bool GetFileVersion(const AnsiString& fileName, AnsiString& value, const AnsiString& name) {
    value.clear();
    std::vector<char> block = LoadBlock(fileName);
    for (const char* b : kBlocks)
        if (QueryString(block, b + name, value)) return true;
    value.clear();
    return false;
}

bool GetFileVersion(HMODULE module, AnsiString& value) {
    return GetFileVersion(GetModuleName(module), value, "FileVersion");
}

AnsiString LongVersionToString(const TFileLongVersion& v) {
    return Format("%d.%d.%d.%d",
                  {Integer(v.Major), Integer(v.Minor), Integer(v.Release), Integer(v.Build)});
}

// FixedInfo points into Data, so it is reset before Data is replaced and stays null if the new
// file has no version block. LangIndex is left as it was; GetValue checks it against the new list.
void TFileVersionInfo::SetFileName(const AnsiString& fileName) {
    fileName_ = fileName;
    FixedInfo = nullptr;
    Langs.clear();
    Data = LoadBlock(fileName);
    if (Data.empty()) return;
    void* p = nullptr;
    UINT len = 0;
    if (VerQueryValue(Data.data(), "\\", &p, &len) && p && len >= sizeof(VS_FIXEDFILEINFO))
        FixedInfo = static_cast<const VS_FIXEDFILEINFO*>(p);
    if (VerQueryValue(Data.data(), "\\VarFileInfo\\Translation", &p, &len) && p) {
        const BYTE* b = static_cast<const BYTE*>(p);
        // Each entry takes 4 bytes, and an incomplete one at the end is ignored. Joining single
        // bytes needs no alignment: 09 04 E4 04 gives 0x04E40409, with the language in the low
        // word and the code page in the high word.
        for (UINT i = 0; i + 4 <= len; i += 4)
            Langs.push_back(Cardinal(b[i]) | Cardinal(b[i + 1]) << 8 | Cardinal(b[i + 2]) << 16 |
                            Cardinal(b[i + 3]) << 24);
    }
}

TDateTime TFileVersionInfo::FileDate() const {
    if (!FixedInfo) return 0;
    TTimeStamp stamp;
    stamp.Date = Integer(FixedInfo->dwFileDateMS);
    stamp.Time = Integer(FixedInfo->dwFileDateLS);
    return TimeStampToDateTime(stamp);
}

TFileLongVersion TFileVersionInfo::FileLongVersion() const {
    return FixedInfo ? LongOf(FixedInfo->dwFileVersionMS, FixedInfo->dwFileVersionLS)
                     : TFileLongVersion();
}

TFileLongVersion TFileVersionInfo::ProductLongVersion() const {
    return FixedInfo ? LongOf(FixedInfo->dwProductVersionMS, FixedInfo->dwProductVersionLS)
                     : TFileLongVersion();
}

Cardinal TFileVersionInfo::FileFlags() const {
    // Only bits that the mask marks as valid are reported.
    return FixedInfo ? FixedInfo->dwFileFlags & FixedInfo->dwFileFlagsMask : 0;
}

// The text from the string table is preferred, and the numeric version stands in when it is
// missing or empty. The result is empty only if the file has no version block or the stored text
// is used up by neither case.
AnsiString TFileVersionInfo::FileVersion() const {
    if (Data.empty()) return AnsiString();
    AnsiString s = GetStrValue("FileVersion");
    return s.empty() ? LongVersionToString(FileLongVersion()) : s;
}

AnsiString TFileVersionInfo::ProductInfo(bool withDescription) const {
    AnsiString result = Trim(GetStrValue("ProductName"));
    if (!(ProductLongVersion() == TFileLongVersion()))
        result += " " + LongVersionToString(ProductLongVersion());
    if (withDescription) {
        AnsiString description = Trim(GetStrValue("FileDescription"));
        // A description that repeats the product name, ignoring case, adds nothing and is dropped.
        if (!description.empty() && !AnsiSameText(description, Trim(GetStrValue("ProductName"))))
            result += " - " + description;
    }
    return result;
}

AnsiString TFileVersionInfo::GetStrValue(const AnsiString& name) const {
    void* p = nullptr;
    UINT len = 0;
    if (!GetValue(name, p, len)) return AnsiString();
    return WithoutTerminator(static_cast<const BYTE*>(p), len);
}

// Builds the path by putting the selected language key in place of "~" in RootTemplate. On success
// buffer points into Data, so it must not be freed or used after the next SetFileName.
bool TFileVersionInfo::GetValue(const AnsiString& name, void*& buffer, UINT& length) const {
    buffer = nullptr;
    length = 0;
    if (Data.empty() || LangIndex < 0 || LangIndex >= LangCount()) return false;
    AnsiString path =
        StringReplace(RootTemplate, "~", LangKey(LangIndex), TReplaceFlags()) + "\\" + name;
    return VerQueryValue(Data.data(), path, &buffer, &length);
}

Cardinal TFileVersionInfo::LangAndCodepage(Integer i) const {
    return i >= 0 && i < LangCount() ? Langs[size_t(i)] : 0;
}

// Swaps the halves into key order, language first: 0x04E40409 gives the digits 0409, then 04E4.
// The precision keeps leading zeros, without which the path would not match. An index out of range
// gives eight zeros.
AnsiString TFileVersionInfo::LangKey(Integer i) const {
    Cardinal v = LangAndCodepage(i);
    return Format("%.4x%.4x", {Integer(v & 0xFFFF), Integer(v >> 16)});
}
