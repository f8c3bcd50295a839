/*
 * Converts GUIDs to and from braced text, makes random ones, and turns failed HRESULTs into
 * exceptions. Parsing goes through one routine that reports failure by its result; the raising
 * form only wraps it. Errors take two steps: a fixed table gives the text of a code, and the
 * raising check falls back to the hexadecimal code when the table has none. The only state kept
 * between calls is one random generator for each thread.
 */
#include "platform/rtl/ComBase.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ResStrings.h"

AnsiString GUIDToString(const TGUID& g) {
    // The text is 38 characters long, so 40 bytes also hold the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2,
                  g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

namespace {
// Writes out only when all n digits are valid. The length is not checked here, so the caller must
// ensure that pos + n stays inside s; with n above 8 the 32-bit value would lose its top digits.
bool ParseHex(const AnsiString& s, size_t pos, int n, uint32_t& out) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        char c = s[pos + size_t(i)];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + uint32_t(d);
    }
    out = v;
    return true;
}
}  // namespace

bool TryStringToGUID(const AnsiString& s, TGUID& g) {
    // The size test must come first, because the fixed positions after it are read on the strength
    // of it.
    if (s.size() != 38 || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-' || s[37] != '}')
        return false;
    uint32_t v;
    // Filled as a local copy, so g keeps its old value when a later group is bad.
    TGUID r{};
    if (!ParseHex(s, 1, 8, v)) return false;
    r.D1 = v;
    if (!ParseHex(s, 10, 4, v)) return false;
    r.D2 = uint16_t(v);
    if (!ParseHex(s, 15, 4, v)) return false;
    r.D3 = uint16_t(v);
    for (int i = 0; i < 2; ++i) {
        if (!ParseHex(s, 20 + size_t(2 * i), 2, v)) return false;
        r.D4[i] = uint8_t(v);
    }
    for (int i = 0; i < 6; ++i) {
        // Position 24 is a dash, so these bytes start at 25: i = 0 reads characters 25 and 26, i =
        // 5 reads 35 and 36.
        if (!ParseHex(s, 25 + size_t(2 * i), 2, v)) return false;
        r.D4[2 + i] = uint8_t(v);
    }
    g = r;
    return true;
}

TGUID StringToGUID(const AnsiString& s) {
    TGUID g;
    if (!TryStringToGUID(s, g)) throw EConvertError("'" + s + "' is not a valid GUID value");
    return g;
}

TGUID CreateGUID() {
    // Each thread seeds its own generator on its first call, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    uint64_t a = rng(), b = rng();
    TGUID g;
    std::memcpy(&g, &a, 8);
    std::memcpy(reinterpret_cast<char*>(&g) + 8, &b, 8);
    // Version 4 wants the digit 4 at the top of D3 and the bits 10 at the top of D4[0]: 0xABCD
    // becomes 0x4BCD, 0xFF becomes 0xBF. The copies above would overwrite this if they came later.
    g.D3 = uint16_t((g.D3 & 0x0FFF) | 0x4000);
    g.D4[0] = uint8_t((g.D4[0] & 0x3F) | 0x80);
    return g;
}

AnsiString SysErrorMessage(HRESULT code) {
    switch (code) {
        case S_OK:
            return "The operation completed successfully";
        case E_NOTIMPL:
            return "Not implemented";
        case E_NOINTERFACE:
            return "No such interface supported";
        case E_POINTER:
            return "Invalid pointer";
        case E_ABORT:
            return "Operation aborted";
        case E_FAIL:
            return "Unspecified error";
        case E_UNEXPECTED:
            return "Catastrophic failure";
        case E_OUTOFMEMORY:
            return "Not enough storage is available to complete this operation";
        case E_INVALIDARG:
            return "The parameter is incorrect";
        case E_ACCESSDENIED:
            return "Access is denied";
        case E_HANDLE:
            return "The handle is invalid";
        case CLASS_E_NOAGGREGATION:
            return "Class does not support aggregation";
        case CLASS_E_CLASSNOTAVAILABLE:
            return "ClassFactory cannot supply requested class";
        case REGDB_E_CLASSNOTREG:
            return "Class not registered";
        case CO_E_CLASSSTRING:
            return "Invalid class string";
        case DISP_E_UNKNOWNINTERFACE:
            return "Unknown interface";
        case DISP_E_MEMBERNOTFOUND:
            return "Member not found";
        case DISP_E_PARAMNOTFOUND:
            return "Parameter not found";
        case DISP_E_TYPEMISMATCH:
            return "Type mismatch";
        case DISP_E_UNKNOWNNAME:
            return "Unknown name";
        case DISP_E_EXCEPTION:
            return "Exception occurred";
        case DISP_E_OVERFLOW:
            return "Out of present range";
        case DISP_E_BADINDEX:
            return "Invalid index";
        case DISP_E_BADPARAMCOUNT:
            return "Invalid number of parameters";
        case DISP_E_DIVBYZERO:
            return "Division by zero";
        case TYPE_E_CANTLOADLIBRARY:
            return "Error loading type library/DLL";
        case STG_E_INVALIDFUNCTION:
            return "Unable to perform requested operation";
        case STG_E_FILENOTFOUND:
            return "The file could not be found";
        case STG_E_ACCESSDENIED:
            return "Access denied";
        case STG_E_INVALIDPOINTER:
            return "Invalid pointer error";
        case STG_E_INVALIDPARAMETER:
            return "Invalid parameter error";
        case STG_E_MEDIUMFULL:
            return "There is insufficient disk space to complete operation";
        case STG_E_READFAULT:
            return "A disk error occurred during a read operation";
        case STG_E_WRITEFAULT:
            return "A disk error occurred during a write operation";
        default:
            // Empty means that no text is known, which OleCheck relies on to choose its fallback.
            return AnsiString();
    }
}

void OleCheck(HRESULT hr) {
    if (Succeeded(hr)) return;
    AnsiString msg = SysErrorMessage(hr);
    // For example, 0x80040200 is not in the table and gives "OLE error 80040200".
    if (msg.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "OLE error %.8X", uint32_t(hr));
        msg = buf;
    }
    throw EOleSysError(msg, hr);
}
