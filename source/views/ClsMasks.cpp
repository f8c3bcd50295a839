/*
 * Keeps a table of classifiers merged from a built-in text and an optional file, and converts
 * codes to and from text by edit masks. ClsMasks_Init registers the resource that GlobalHbkDescr
 * reads when it first builds the shared table, so it has to run before any lookup. The routines
 * that are given a mask keep no state and walk it from right to left, which lines codes up on
 * their last character. Numeric codes go through FormatCLS and UnFormatCLS64, string codes through
 * FormatClsStr and UnFormatClsStr, and the two pairs do not treat all mask characters alike.
 */
#include "views/ClsMasks.h"

#include <climits>
#include <cmath>
#include <memory>

#include "core/zvGlobal.h"
#include "core/zvJSON.h"
#include "core/zvSysFile.h"
#include "core/zvSysText.h"
#include "platform/classes/Streams.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

// The built-in text, compiled in from resources/ClsMasks.txt.
extern const unsigned char ZvClsMasksText[];
extern const size_t ZvClsMasksTextSize;

namespace {

const char kResourceName[] = "CLSMASKS";
const char kOverrideFile[] = "ClsMasks.txt";

bool IsCyrillic(char c) {
    const Byte b = Byte(c);
    return b == 0xA8 || b == 0xB8 || b >= 0xC0;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The platform's edit-mask characters that stand for one character of a code.
bool IsMaskChar(char c) {
    switch (c) {
        case '0':
        case '9':
        case '#':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
        case 'L':
        case 'l':
            return true;
        default:
            return false;
    }
}
// FormatCLS's placeholders: the mask characters, the other digits and Cyrillic letters.
bool IsFormatPlaceholder(char c) {
    // The digits 1 to 8 are placeholders here but not in IsMaskChar. With the mask "79", FormatCLS
    // shows 45 as "45", while FormatClsStr with cfDelim writes the 7 as a literal and gives "75".
    return IsMaskChar(c) || IsDigit(c) || IsCyrillic(c);
}
bool IsModifier(char c) {
    return c == '!' || c == '<' || c == '>';
}

// A letter or digit of code page 1251.
bool IsAlphaNumeric(char c) {
    // A byte whose upper and lower case forms differ is a letter, so Latin letters need no range
    // of their own.
    return IsDigit(c) || IsCyrillic(c) || AnsiUpperMap[Byte(c)] != AnsiLowerMap[Byte(c)];
}

// The part of a mask before its first ';'.
AnsiString MaskField(const AnsiString& mask) {
    const size_t p = mask.find(';');
    return p == AnsiString::npos ? mask : mask.substr(0, p);
}

[[noreturn]] void ValueError() {
    throw Exception(AnsiString(SClsValueError));
}

AnsiString Escaped(const AnsiString& s) {
    return TJSONWriter::ValToRaw(Variant(s), true);
}

}  // namespace

TCharSet ClsDefaultChars() {
    TCharSet s = TCharSet::Range('0', '9') + TCharSet::Range(0xC0, 0xFF);
    s.Include(char(0xA8));
    s.Include(char(0xB8));
    return s;
}

// ---- THbkDescr -----------------------------------------------------------------------------

void THbkDescr::GetValidChars(TCharSet& Chars) const {
    const AnsiString v = GetValue("Chars");
    if (v.empty()) return;
    if (v[0] == '+' || v[0] == '-') {
        // The default set is only a starting point for an empty Chars; a caller that passes its
        // own set has that one adjusted instead.
        if (Chars.Empty()) Chars = ClsDefaultChars();
        const TCharSet part = Str2CharSet(v.substr(1), 1);
        Chars = v[0] == '+' ? Chars + part : Chars - part;
    } else {
        Chars = Str2CharSet(v, 1);
    }
}

// ---- THbkDescrList -------------------------------------------------------------------------

THbkDescrList::~THbkDescrList() {
    // The base's Clear would not reach this class's Notify from its destructor.
    Clear();
}

void THbkDescrList::Notify(Pointer Ptr, TListNotification Action) {
    // The list stores untyped pointers, so the cast is what makes the entry's destructor run. A
    // pointer got from Find or Get must not be used after its entry leaves the list.
    if (Action == lnDeleted) delete static_cast<THbkDescr*>(Ptr);
    TList::Notify(Ptr, Action);
}

THbkDescr* THbkDescrList::Find(Integer Id) const {
    for (Integer i = 0; i < Count(); ++i)
        if (Get(i)->Id == Id) return Get(i);
    return nullptr;
}

THbkDescr* THbkDescrList::Find(const AnsiString& Name) const {
    for (Integer i = 0; i < Count(); ++i)
        if (AnsiSameText(Get(i)->Name, Name)) return Get(i);
    return nullptr;
}

THbkDescr* THbkDescrList::FindBy(const Variant& Cls) const {
    const TVarType t = Cls.VType();
    if (t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord)
        return Find(Cls.AsInteger());
    const AnsiString text = VarToStr(Cls);
    Integer id = 0;
    // "12" is looked up as Id 12 and "Year" as a Name. "0" is tried as a Name too, because 0
    // stands for an entry without an Id.
    if (TryStrToInt(text, id) && id != 0) return Find(id);
    return Find(text);
}

THbkDescr* THbkDescrList::NewDescr(Integer Id) {
    if (THbkDescr* d = Find(Id)) return d;
    auto* d = new THbkDescr(Id, AnsiString());
    Add(d);
    return d;
}

bool THbkDescrList::Parse(const AnsiString& Text) {
    if (Text.empty()) return false;
    // The text is read as raw 8-bit characters, so a UTF-8 byte order mark would otherwise reach
    // the reader as three stray characters.
    const bool bom = Text.size() >= 3 && Text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    TJSONReader r(bom ? Text.substr(3) : Text);
    r.Ansi = true;
    r.Lax = true;
    std::unique_ptr<THbkDescr> entry;
    AnsiString key;
    bool hasKey = false;
    while (r.Read()) {
        switch (r.Token()) {
            case jtStartObject:
                entry = std::make_unique<THbkDescr>(0, AnsiString());
                hasKey = false;
                break;
            case jtEndObject:
                if (entry) {
                    // The entry is complete only at its closing brace, since its Id may come after
                    // other keys. When the Id is already in the table, the pairs are merged into
                    // the stored entry, which keeps its Name and its place in the list; the
                    // temporary entry is then freed by reset.
                    if (THbkDescr* old = Find(entry->Id)) {
                        for (const TStrPair& p : entry->Items) old->SetValue(p.Name, p.Value);
                    } else {
                        // Ownership passes to the list here, so the reset below has nothing left
                        // to free.
                        Add(entry.release());
                    }
                    entry.reset();
                }
                hasKey = false;
                break;
            case jtPropName:
                if (entry) {
                    key = r.TokenText();
                    hasKey = true;
                }
                break;
            case jtString:
            case jtNull:
            case jtBoolean: {
                // A value counts only inside an object and directly after its key. Clearing hasKey
                // after each stored value keeps a second value from being filed under the same
                // key.
                if (!entry || !hasKey) break;
                const AnsiString value = r.TokenText();
                if (AnsiSameText(key, "Id")) {
                    Integer id = 0;
                    entry->Id = TryStrToInt(value, id) ? id : 0;
                } else if (AnsiSameText(key, "Name")) {
                    entry->Name = value;
                } else {
                    entry->Add(key, value);
                }
                hasKey = false;
                break;
            }
            default:
                break;
        }
    }
    return true;
}

AnsiString THbkDescrList::ToString() const {
    AnsiString out;
    bool first = true;
    for (Integer i = 0; i < Count(); ++i) {
        const THbkDescr* d = Get(i);
        // The comma goes before every entry but the first, after the previous entry's line break,
        // and no brackets surround the sequence.
        if (!first) out += ',';
        first = false;
        out += '{';
        // An entry without an Id is written without one, so that it reads back as it was.
        if (d->Id != 0) out += "\"Id\": " + IntToStr(d->Id) + ",";
        out += "\"Name\": \"" + Escaped(d->Name) + "\"";
        for (const TStrPair& p : d->Items)
            if (!p.Name.empty())
                out += ",\"" + Escaped(p.Name) + "\": \"" + Escaped(p.Value) + "\"";
        out += "}\r\n";
    }
    return out;
}

void THbkDescrList::LoadFromFile(const AnsiString& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

void THbkDescrList::LoadFromStream(TStream* Stream) {
    const Int64 size = Stream->Size();
    // The table is a few kilobytes; a stream that claims more than fits a string is refused.
    if (size < 0 || size > Int64(INT32_MAX))
        throw EReadError(Format("Размер текста классификаторов %d вне допустимого", {size}));
    AnsiString text(size_t(size), '\0');
    Stream->SetPosition(0);
    // The check above guarantees that the size fits the Integer length taken here. An empty stream
    // skips the read, and Parse then leaves the table as it was.
    if (size > 0) Stream->ReadBuffer(text.data(), Integer(size));
    Parse(text);
}

void THbkDescrList::LoadFromResource(const AnsiString& Name, HMODULE Instance) {
    const std::string_view bytes = LoadRawResource(Instance, Name);
    Parse(AnsiString(bytes));
}

// ---- the global table ----------------------------------------------------------------------

namespace {
THbkDescrList* gTable = nullptr;
}  // namespace

THbkDescrList* GlobalHbkDescr() {
    if (gTable) return gTable;
    gTable = new THbkDescrList;
    // The resource comes first so that the file can override it: pairs from the file are set over
    // those of the built-in entry with the same Id.
    gTable->LoadFromResource(kResourceName, nullptr);
    const AnsiString file = AppPath + kOverrideFile;
    try {
        if (FileExists(file)) gTable->LoadFromFile(file);
    } catch (const Exception& e) {
        GlobalAlert("Error reading " + file + "\r\n" + e.Message(), 0);
    }
    return gTable;
}

AnsiString GetEditMask(const Variant& Cls) {
    const THbkDescr* d = GlobalHbkDescr()->FindBy(Cls);
    return d ? d->GetValue("Mask") : AnsiString();
}

// ---- numeric codes -------------------------------------------------------------------------

AnsiString FormatCLS(Int64 Value, const AnsiString& Mask, bool WithLiterals) {
    if (Value < 0) return AnsiString();
    auto tooLong = [&]() -> AnsiString {
        throw Exception(Format(AnsiString(SClsMaskTooLong), {Mask, ClsFormatBufferSize}));
    };
    if (Integer(Mask.size()) > ClsFormatBufferSize) return tooLong();
    char buf[ClsFormatBufferSize];
    Integer w = ClsFormatBufferSize;
    Integer i = Integer(Mask.size()) - 1;
    uint64_t v = uint64_t(Value);
    // The body runs at least once, so 0 with an empty mask gives "0". Once the mask is used up,
    // the remaining digits are written as if more '9' stood on its left: 12345 with "99.99" and
    // literals gives "123.45".
    do {
        const char c = i >= 0 ? Mask[size_t(i)] : '9';
        if (i < 0 || IsFormatPlaceholder(c)) {
            // A '#' uses up its digit without writing it: 123 with "9#9" gives "13".
            if (c != '#') {
                if (w == 0) return tooLong();
                // The buffer fills from its end, and w is the index of the leftmost character
                // written, so the digits need no reversing.
                buf[--w] = char('0' + v % 10);
            }
            v /= 10;
        } else if (WithLiterals && !IsModifier(c)) {
            if (w == 0) return tooLong();
            buf[--w] = c;
        }
        --i;
    } while (i >= 0 || v != 0);
    return AnsiString(buf + w, size_t(ClsFormatBufferSize - w));
}

AnsiString FormatCLS(double Value, const AnsiString& Mask, bool WithLiterals) {
    const double r = std::nearbyint(Value);  // the default rounding: halves to even
    // The test is negated so that NaN, which fails every comparison, is refused too. The upper
    // bound is exclusive because 2^63 is exact as a double but does not fit an Int64.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) ValueError();
    return FormatCLS(Int64(r), Mask, WithLiterals);
}

AnsiString FormatCLSType(Int64 Value, const Variant& Cls, bool WithLiterals) {
    // An unknown classifier gives an empty mask, so the value comes out as plain digits.
    return FormatCLS(Value, GetEditMask(Cls), WithLiterals);
}

Int64 UnFormatCLS64(const AnsiString& Text, const AnsiString& Mask) {
    if (Text.empty()) ValueError();
    Int64 v = 0;
    Integer count = 0;
    auto append = [&](Integer digit) {
        if (__builtin_mul_overflow(v, Int64(10), &v) || __builtin_add_overflow(v, Int64(digit), &v))
            ValueError();
        // Counts positions, not significant digits: "007" counts as 3, which matters when the
        // length is compared with the mask's below.
        ++count;
    };
    for (char c : Text) {
        if (IsDigit(c))
            append(c - '0');
        else if (c == ' ')
            append(0);
    }
    // A text without a single digit or blank holds no code: it is refused like an empty one,
    // not read as the code 0.
    if (count == 0) ValueError();
    const AnsiString field = MaskField(Mask);
    const Integer length = MaskLength(Mask);
    // Only a mask with '#' can have lost digits in formatting. For other masks a shorter text is
    // simply a smaller number and needs no padding.
    if (field.find('#') != AnsiString::npos && length > count) {
        Int64 u = 1;
        for (Integer i = Integer(field.size()) - 1; i >= 0 && count < length; --i) {
            const char c = field[size_t(i)];
            if (IsDigit(c)) {
                if (__builtin_mul_overflow(u, Int64(10), &u)) ValueError();
            } else if (c == '#') {
                // Splits v at the weight u and moves the upper part one place left, leaving a zero
                // at the '#'. For "13" with "9#9" and a mask length of 3, u is 10 at the '#', so
                // head is 1 and the result is 100 + 3 = 103.
                Int64 head = v / u, shifted;
                if (__builtin_mul_overflow(head, u, &shifted) ||
                    __builtin_mul_overflow(shifted, Int64(10), &shifted) ||
                    __builtin_add_overflow(shifted, v % u, &v) ||
                    __builtin_mul_overflow(u, Int64(10), &u))
                    ValueError();
                ++count;
            }
        }
    }
    return v;
}

Integer UnFormatCLS(const AnsiString& Text, const AnsiString& Mask) {
    const Int64 v = UnFormatCLS64(Text, Mask);
    // Only the upper bound needs a test, because v is built from digits alone and overflow has
    // already raised.
    if (v > INT32_MAX) ValueError();
    return Integer(v);
}

// ---- string codes --------------------------------------------------------------------------

AnsiString FormatClsStr(const AnsiString& Value, const AnsiString& Mask, TClsFormats Formats) {
    const AnsiString m = MaskField(Mask);
    if (m.empty()) return Value;
    // Each mask character writes at most one character, so a buffer of the mask's length cannot
    // overflow.
    AnsiString res(m.size(), ' ');
    Integer r = Integer(Value.size()) - 1;
    Integer w = Integer(m.size()) - 1;
    for (Integer i = Integer(m.size()) - 1; i >= 0; --i) {
        const char c = m[size_t(i)];
        if (IsModifier(c)) continue;
        if (c == '#') {
            --r;
        } else if (IsMaskChar(c)) {
            char ch = r >= 0 ? Value[size_t(r)] : ' ';
            // This covers blanks inside the value as well as positions beyond its left end: "123"
            // with "99.99" and cfDelim gives "01.23".
            if (ch == ' ' && !Formats.Contains(cfSpace)) ch = '0';
            res[size_t(w--)] = ch;
            --r;
        } else if (Formats.Contains(cfDelim)) {
            res[size_t(w--)] = c;
        }
    }
    // Modifiers, '#' and omitted literals leave unused places on the left, which are cut off here.
    return res.substr(size_t(w + 1));
}

AnsiString FormatClsStr(const AnsiString& Value, const AnsiString& Mask, bool WithLiterals) {
    return FormatClsStr(Value, Mask, WithLiterals ? TClsFormats{cfDelim} : TClsFormats{});
}

AnsiString UnFormatClsStr(const AnsiString& Text, const AnsiString& Mask) {
    if (Mask.empty()) return Text;
    // Collected right-aligned: s holds the code characters in their order.
    AnsiString s;
    for (char c : Text) {
        // Blanks must become '0' before the filter below, which would otherwise drop them and
        // shift the characters to their left.
        if (c == ' ') c = '0';
        if (IsAlphaNumeric(c) || c == '_') s += c;
    }
    const Integer p = MaskLength(Mask);
    Integer count = Integer(s.size());
    if (p > 0 && count < p) {
        const AnsiString field = MaskField(Mask);
        Integer k = 0;  // characters passed, counted from the right
        for (Integer i = Integer(field.size()) - 1; i >= 0 && count < p; --i) {
            const char c = field[size_t(i)];
            if (!IsMaskChar(c)) continue;
            if (c == '#') {
                // The zero goes in with k characters to its right, matching the position of the
                // '#' in the mask: "13" with "9#9" and a mask length of 3 becomes "103".
                s.insert(s.size() - size_t(std::min<Integer>(k, Integer(s.size()))), 1, '0');
                ++count;
            } else if (k >= Integer(s.size())) {
                // The mask has passed the left end of the text, so the gap is filled in front:
                // "1.2" with "99.99" and a mask length of 4 becomes "0012".
                s.insert(s.begin(), '0');
                ++count;
            }
            ++k;
        }
    } else if (p > 0 && count > p) {
        s = s.substr(s.size() - size_t(p));
    }
    if (s.size() > 255) s.resize(255);
    return s;
}

// ---- identifiers ---------------------------------------------------------------------------

bool IdentToClsType(const AnsiString& Ident, Integer& Id) {
    if (AnsiSameText(Ident, "ctNone") || AnsiSameText(Ident, "Obsolete")) {
        Id = 0;
        return true;
    }
    if (Ident.size() < 2) return false;
    // The first two characters are skipped without being checked, so "ctYear" is looked up as
    // "Year". When nothing is found, Id keeps the caller's value.
    if (const THbkDescr* d = GlobalHbkDescr()->Find(Ident.substr(2))) {
        Id = d->Id;
        return true;
    }
    return false;
}

bool ClsTypeToIdent(Integer Id, AnsiString& Ident) {
    if (Id == 0) {
        Ident = "ctNone";
        return true;
    }
    if (const THbkDescr* d = GlobalHbkDescr()->Find(Id)) {
        Ident = "ct" + d->Name;
        return true;
    }
    return false;
}

// ---- unit ----------------------------------------------------------------------------------

void ClsMasks_Init() {
    RegisterRawResource(nullptr, kResourceName, ZvClsMasksText, ZvClsMasksTextSize);
}

void ClsMasks_Done() {
    // Frees the table and all its entries, so pointers returned by GlobalHbkDescr or Find end
    // here. Clearing gTable keeps a later call from returning the freed table.
    delete gTable;
    gTable = nullptr;
    UnregisterRawResource(nullptr, kResourceName);
}
