/*
 * Converts between string lists, bytes and text, edits lists in place, and adds component, UUID
 * and alias helpers. Several functions are thin layers over shared ones: those that fill either a
 * caller's list or a new one go through FillList, the ini functions find a header with
 * IniFindSection and bound its body with SectionEnd, and StrEncode and StrDecode mirror each other
 * through Bin2HexStr and Hex2BinStr. The state kept between calls is the two cached ini objects,
 * freed by zvUtils_Done, and the per-thread random generator in StrEncode.
 */
#include "core/zvUtils.h"

#include <random>
#include <thread>

#include "core/zvConst.h"
#include "core/zvSysConv.h"
#include "core/zvSysFile.h"
#include "core/zvSysText.h"
#include "platform/os/Process.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/ComBase.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StrBasics.h"

// Both fields are set before the thread starts, so the worker needs no lock to read them. The
// thread is detached and nobody can wait for it, so sender and the object behind method must stay
// alive until the call has run.
TNotifyThread* RunNotifyThread(const TNotifyEvent& method, TObject* sender) {
    auto* t = new TNotifyThread;
    t->Method = method;
    t->Sender = sender;
    std::thread([t] {
        std::unique_ptr<TNotifyThread> self(t);  // frees itself when done
        if (self->Method) self->Method(self->Sender);
    }).detach();
    return t;
}

AnsiString Strings2CSV(const TStrings* lines, char delim) {
    AnsiString line;
    if (!lines) return line;
    // A single empty line is written as a pair of quotes, since an empty result already stands for
    // a list without lines.
    if (lines->Count() == 1 && lines->Strings(0).empty()) return "\"\"";
    for (Integer i = 0; i < lines->Count(); ++i) CSVAdd(line, lines->Strings(i), delim);
    return line;
}

// Each line is built as blanks and then overwritten at computed columns: the hex groups first,
// then '|' and the text column. A negative bytesPerGroup gives the group size without the text
// column, and zero or negative groupsPerLine leaves out the hex part. With 4 groups of 2 bytes a
// line covers 8 bytes, the hex part is 4 * 5 = 20 wide, '|' stands at index 20 and the text fills
// 21 to 28.
void Bin2HexView(const void* data, Integer size, TStrings* lines, Integer groupsPerLine,
                 Integer bytesPerGroup) {
    if (!lines || !data || size <= 0) return;
    const Integer g = bytesPerGroup < 0 ? -bytesPerGroup : bytesPerGroup;
    const bool textColumn = bytesPerGroup > 0;
    const Integer groups = groupsPerLine < 0 ? 0 : groupsPerLine;
    // The step must be at least 1 or the loop over start would not advance. Without hex groups a
    // line covers g bytes, and when g is 0 as well it covers one.
    const Integer perLine = groups * g > 0 ? groups * g : (g > 0 ? g : 1);
    const Integer width = groups * (2 * g + 1);
    const Byte* bytes = static_cast<const Byte*>(data);
    lines->BeginUpdate();
    TScopeExit endUpdate([&] { lines->EndUpdate(); });
    for (Integer start = 0; start < size; start += perLine) {
        Integer n = size - start < perLine ? size - start : perLine;
        // The line has its full width even for a short last row, so the bar stays in the same
        // column on every line.
        AnsiString line(size_t(width + (textColumn ? 1 + perLine : 0)), ' ');
        if (textColumn) {
            line[size_t(width)] = '|';
            for (Integer i = 0; i < n; ++i) {
                char c = char(bytes[start + i]);
                // Bytes below 32 become dots so that line breaks and tabs in the data cannot
                // disturb the layout. The test is made unsigned because bytes from 128 up could be
                // negative as char.
                line[size_t(width + 1 + i)] = static_cast<unsigned char>(c) < 32 ? '.' : c;
            }
        }
        if (groups != 0 && g > 0) {
            for (Integer k = 0; k * g < n && k < groups; ++k) {
                // The last group may be cut short: with n = 3 and g = 2 the second group holds one
                // byte, and its two digits go to column 5.
                Integer inGroup = n - k * g < g ? n - k * g : g;
                AnsiString hex = Digit2Hex(bytes + start + k * g, inGroup);
                line.replace(size_t(k * (2 * g + 1)), hex.size(), hex);
            }
        }
        lines->Add(line);
    }
}

AnsiString Bin2HexView(const void* data, Integer size, Integer groupsPerLine,
                       Integer bytesPerGroup) {
    TStringList lines;
    Bin2HexView(data, size, &lines, groupsPerLine, bytesPerGroup);
    AnsiString text;
    // Every line gets a line break, the last one too; no data gives an empty text.
    for (Integer i = 0; i < lines.Count(); ++i) text += lines.Strings(i) + "\r\n";
    return text;
}

// Writes two upper-case digits for each byte, high half first, so byte 79 becomes "4F". Null data
// or a size of zero or less gives an empty text.
AnsiString Bin2HexStr(const void* data, Integer size) {
    static const char kDigits[] = "0123456789ABCDEF";
    AnsiString out;
    if (!data || size <= 0) return out;
    out.reserve(size_t(size) * 2);
    const Byte* b = static_cast<const Byte*>(data);
    for (Integer i = 0; i < size; ++i) {
        out += kDigits[b[i] >> 4];
        out += kDigits[b[i] & 15];
    }
    return out;
}

AnsiString Bin2HexStr(const AnsiString& s) {
    return Bin2HexStr(s.data(), Integer(s.size()));
}

namespace {
// Accepts both letter cases and answers -1 for any other character, which callers must test before
// they combine two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Reads digits in pairs and reports no error: "4A4B" gives two bytes, "4A4" gives one because the
// odd last digit is dropped, and "4Axx4B" also gives one because reading stops at the bad pair.
AnsiString Hex2BinStr(const AnsiString& s) {
    AnsiString out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) break;  // the result ends after the last pair converted
        out += char(hi * 16 + lo);
    }
    return out;
}

// Works byte by byte, so a character of several bytes becomes several escapes. Letters, digits and
// - . _ ~ stay as they are; a space becomes "%20", not '+'.
AnsiString UrlEncode(const AnsiString& s) {
    static const char kDigits[] = "0123456789ABCDEF";
    AnsiString out;
    for (char ch : s) {
        // The unsigned copy keeps c >> 4 within 0 to 15; a negative char would index outside
        // kDigits.
        unsigned char c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// Undoes UrlEncode and is lenient with other input: a '%' without two hex digits after it is
// copied as it stands, so "100%" comes back unchanged. A '+' is not turned into a space.
AnsiString UrlDecode(const AnsiString& s) {
    AnsiString out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                // Skips the two digits; the loop's own step then passes the '%'.
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Puts two random key bytes in front of the text, runs BinEncode over the text alone and writes
// everything as hex. A text of n bytes therefore gives 2 * (n + 2) digits: 3 bytes give 10. The
// same text usually encodes differently each time, so compare decoded texts, not encoded ones.
AnsiString StrEncode(const AnsiString& s) {
    // One generator for each thread, seeded at its first use there, so concurrent callers need no
    // lock.
    static thread_local std::mt19937 rng{std::random_device{}()};
    Word key = Word(rng() & 0xFFFF);
    AnsiString buf(2 + s.size(), '\0');
    buf[0] = char(key & 0xFF);
    buf[1] = char(key >> 8);
    std::copy(s.begin(), s.end(), buf.begin() + 2);
    // Only the first key byte drives BinEncode; the second is stored but takes no part. The test
    // for an empty text is needed because buf[2] would then lie past the last character.
    if (!s.empty()) BinEncode(&buf[2], Integer(s.size()), Byte(buf[0]));
    return Bin2HexStr(buf);
}

// Applies BinEncode again with the stored first byte, so the round trip rests on BinEncode undoing
// itself. Anything under 6 digits cannot hold the 4 key digits and one text byte, and gives an
// empty text, as does the 4-digit form of an empty text.
AnsiString StrDecode(const AnsiString& e) {
    if (e.size() < 6) return AnsiString();
    AnsiString bytes = Hex2BinStr(e);
    // Hex2BinStr stops at a bad digit, so even a long input can yield fewer bytes than the key
    // takes, and substr(2) would then throw.
    if (bytes.size() < 2) return AnsiString();
    AnsiString text = bytes.substr(2);
    if (!text.empty()) BinEncode(&text[0], Integer(text.size()), Byte(bytes[0]));
    return text;
}

std::unique_ptr<TStringList> CreateSortedList() {
    auto list = std::make_unique<TStringList>();
    list->SetSorted(true);
    list->SetDuplicates(dupIgnore);
    return list;
}

std::unique_ptr<TStringList> CommaMap(const AnsiString& text) {
    if (text.empty()) return nullptr;
    auto list = std::make_unique<TStringList>();
    list->SetCommaText(text);
    return list;
}

// Looks key up without regard to case. The first match wins, then the last "*" line, then def.
// Without a map the key itself is the answer, so a null map means no translation. With the lines
// "a=1" and "*=9", key "A" gives "1" and key "b" gives "9".
AnsiString SeekMap(const TStrings* map, const AnsiString& key, const AnsiString& def) {
    if (!map) return key;
    Integer chosen = -1, star = -1;
    for (Integer i = 0; i < map->Count(); ++i) {
        AnsiString name = GetStrName(map->Strings(i));
        if (AnsiSameText(name, key)) {
            chosen = i;
            break;
        }
        // Only remembered, because a later line may still match the key exactly and takes
        // precedence.
        if (name == "*") star = i;
    }
    if (chosen < 0) chosen = star;
    if (chosen < 0) return def;
    AnsiString line = map->Strings(chosen);
    size_t eq = line.find('=');
    // A chosen line without '=' maps the key to itself.
    return eq == AnsiString::npos ? key : line.substr(eq + 1);
}

// Keeps the most recent item first. An item already present, compared without case, is moved to
// the front in its stored spelling instead of being added again.
void Accumulate(TStrings* lines, const AnsiString& item, Integer max) {
    for (Integer i = lines->Count() - 1; i >= 0; --i) {
        if (AnsiSameText(lines->Strings(i), item)) {
            lines->Move(i, 0);
            return;
        }
    }
    // A negative max is a position, not a limit: -2 inserts a new item at index 2 and trims
    // nothing.
    if (max < 0) {
        lines->Insert(-max, item);
        return;
    }
    // Makes room before inserting, so a full list of 3 with max 3 ends with 3 again. One line at
    // most is dropped, so a list already longer than max is not cut down to it.
    if (lines->Count() >= max && lines->Count() > 0) lines->Delete(lines->Count() - 1);
    lines->Insert(0, item);
}

// The result counts the items in commaText, not the growth of lines, since with asValues an item
// may replace the value of an existing name.
Integer StringsAddCText(TStrings* lines, const AnsiString& commaText, bool asValues) {
    if (!lines) return 0;
    std::unique_ptr<TStringList> items = CommaMap(commaText);
    if (!items) return 0;
    for (Integer i = 0; i < items->Count(); ++i) {
        AnsiString s = items->Strings(i);
        if (asValues) {
            AnsiString name, value;
            NameValue(s, name, value);
            lines->SetValues(name, value);
        } else {
            lines->Add(s);
        }
    }
    return items->Count();
}

Integer IndexOfValue(const TStrings* lines, const AnsiString& value) {
    for (Integer i = 0; i < lines->Count(); ++i)
        if (AnsiSameText(GetStrValue(lines->Strings(i)), value)) return i;
    return -1;
}

namespace {
// A line without '=' counts as a name in full.
AnsiString SName(const AnsiString& s) {
    size_t eq = s.find('=');
    return eq == AnsiString::npos ? s : s.substr(0, eq);
}
}  // namespace

AnsiString StrKindPart(const AnsiString& s, TStrKind kind) {
    switch (kind) {
        case skName:
            return GetStrName(s);
        case skVal:
            return GetStrValue(s);
        case skSName:
            return SName(s);
        default:
            return s;
    }
}

Integer IndexOfSName(const TStrings* lines, const AnsiString& name) {
    for (Integer i = 0; i < lines->Count(); ++i)
        if (AnsiSameText(SName(lines->Strings(i)), name)) return i;
    return -1;
}

// Tests the length and the '=' right after the name before comparing the text. "ab" thus finds
// "AB=1" but not "abc=1", and a name that itself contains '=' can be found too.
Integer StringsNameIndex(const TStrings* lines, const AnsiString& name) {
    for (Integer i = 0; i < lines->Count(); ++i) {
        AnsiString s = lines->Strings(i);
        if (s.size() > name.size() && s[name.size()] == '=' &&
            AnsiStrLIComp(s.c_str(), name.c_str(), Cardinal(name.size())) == 0)
            return i;
    }
    return -1;
}

// An empty result can mean either a missing name or an empty value; only in the second case has a
// line been deleted.
AnsiString ExtractValue(TStrings* lines, const AnsiString& name) {
    Integer i = lines->IndexOfName(name);
    if (i < 0) return AnsiString();
    AnsiString value = lines->ValueFromIndex(i);
    lines->Delete(i);
    return value;
}

// Deletes the first match only and returns the index it had, or -1 when nothing matched.
Integer StringsRemove(TStrings* lines, const AnsiString& text, TStrKind kind) {
    Integer i;
    switch (kind) {
        case skName:
            i = lines->IndexOfName(text);
            break;
        case skVal:
            i = IndexOfValue(lines, text);
            break;
        case skSName:
            i = IndexOfSName(lines, text);
            break;
        default:
            i = lines->IndexOf(text);
            break;
    }
    if (i >= 0) lines->Delete(i);
    return i;
}

Integer StringsRemoveAll(TStrings* lines, const AnsiString& text, TStrKind kind) {
    Integer removed = 0;
    // Runs from the end so that a deletion does not shift the lines still to be visited.
    for (Integer i = lines->Count() - 1; i >= 0; --i) {
        if (AnsiSameText(StrKindPart(lines->Strings(i), kind), text)) {
            lines->Delete(i);
            ++removed;
        }
    }
    return removed;
}

// Overwrites dest from its first line and appends once it runs out. Lines of a longer dest beyond
// the source's count stay. Source and dest may be the same plain list, which reduces each line to
// its part in place.
void ListStrings(const TStrings* source, TStrings* dest, TStrKind kind) {
    for (Integer i = 0; i < source->Count(); ++i) {
        AnsiString part = StrKindPart(source->Strings(i), kind);
        if (i < dest->Count())
            dest->SetStrings(i, part);
        else
            dest->Add(part);
    }
}

Variant Strings2VarArray(const TStrings* lines) {
    if (!lines) return Variant();
    // An empty list asks for the bounds 0 to -1 and puts no element; a null list gives an
    // unassigned Variant instead.
    Variant a = VarArrayCreate({0, lines->Count() - 1}, varOleStr);
    for (Integer i = 0; i < lines->Count(); ++i)
        VarArrayPut(a, Variant(WideOf(lines->Strings(i))), {i});
    return a;
}

namespace {
// Fills a list the caller gave, or a new one that is freed again when filling fails.
template <typename F>
TStrings* FillList(TStrings* lines, F&& fill) {
    if (lines) {
        fill(lines);
        return lines;
    }
    auto created = std::make_unique<TStringList>();
    fill(created.get());
    // Ownership passes to the caller only here, after filling has succeeded. A list the caller
    // supplied keeps whatever was added before a failure.
    return created.release();
}
}  // namespace

TStrings* VarArray2Strings(const Variant& v, TStrings* lines) {
    return FillList(lines, [&](TStrings* out) {
        // Uses the array's own bounds, so arrays that do not start at 0 work as well. Only one
        // index is passed, so v must have a single dimension.
        Integer lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
        for (Integer i = lo; i <= hi; ++i) out->Add(VarArrayGet(v, {i}).AsString());
    });
}

TStringDynArray Strings2Array(const TStrings* lines) {
    TStringDynArray out;
    for (Integer i = 0; i < lines->Count(); ++i) out.push_back(lines->Strings(i));
    return out;
}

// Gives one item more than there are delimiters and keeps empty ones: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty item.
TStrings* SplitStr(const AnsiString& s, const AnsiString& delim, TStrings* lines) {
    return FillList(lines, [&](TStrings* out) {
        // Searching for an empty text would succeed at start each time without moving on, and the
        // loop would never end.
        if (delim.empty()) {
            out->Add(s);
            return;
        }
        size_t start = 0;
        for (;;) {
            size_t p = s.find(delim, start);
            if (p == AnsiString::npos) {
                out->Add(s.substr(start));
                break;
            }
            out->Add(s.substr(start, p - start));
            start = p + delim.size();
        }
    });
}

TStrings* SplitStr(const AnsiString& s, char delim, TStrings* lines) {
    return FillList(lines, [&](TStrings* out) {
        for (const AnsiString& field : SplitStrToArray(s, delim)) out->Add(field);
    });
}

TStringDynArray SplitStrToArray(const AnsiString& s, char delim) {
    TStringDynArray out;
    Integer pos = 0;  // the first field starts at 1 without skipping a delimiter
    // The test comes last so that an empty text still gives one field. UnDelim moves pos forward
    // through its reference.
    do {
        out.push_back(UnDelim(s, pos, delim));
    } while (pos <= Integer(s.size()));
    return out;
}

// Groups n fields to a line and keeps the delimiters inside each group: "a,b,c,d,e" with n = 2
// gives "a,b", "c,d" and "e".
TStrings* SplitBlockStr(const AnsiString& s, char delim, Integer n, TStrings* lines) {
    return FillList(lines, [&](TStrings* out) {
        if (n < 1) n = 1;
        AnsiString block;
        Integer items = 0;
        size_t start = 0;
        for (;;) {
            size_t p = s.find(delim, start);
            AnsiString item = s.substr(start, p == AnsiString::npos ? AnsiString::npos : p - start);
            // Counts items rather than testing block for emptiness, so a leading empty field keeps
            // its delimiter, as in ",a".
            if (items > 0) block += delim;
            block += item;
            ++items;
            if (items == n || p == AnsiString::npos) {
                // Empty blocks are dropped: with n = 1, "a,,b" gives only "a" and "b", unlike
                // SplitStr.
                if (!block.empty()) out->Add(block);
                block.clear();
                items = 0;
            }
            if (p == AnsiString::npos) break;
            start = p + 1;
        }
    });
}

// Quotes only items that need it and doubles any quote inside them. With ',' '"' and flags 1, the
// items a b and x"y give "a b","x""y". A zero quote turns quoting off, and items are then joined
// raw.
AnsiString Join(const TStrings* lines, char delim, char quote, Integer flags) {
    if (!lines || lines->Count() == 0) return AnsiString();
    // With a quote character, a list of one empty item stays distinct from an empty list.
    if (lines->Count() == 1 && lines->Strings(0).empty())
        return quote ? AnsiString(2, quote) : AnsiString();
    AnsiString out;
    AnsiString d(1, delim);
    for (Integer i = 0; i < lines->Count(); ++i) {
        AnsiString item = lines->Strings(i);
        if (quote) {
            bool q = false;
            for (char ch : item) {
                unsigned char c = static_cast<unsigned char>(ch);
                if (ch == quote || ch == delim)
                    q = true;
                else if ((flags & 1) && c >= 1 && c <= 32 && !((flags & 2) && c == ' '))
                    q = true;
                if (q) break;
            }
            if (q) {
                AnsiString quoted(1, quote);
                for (char ch : item) {
                    quoted += ch;
                    if (ch == quote) quoted += quote;
                }
                quoted += quote;
                item = quoted;
            }
        }
        if (i == 0)
            out = item;
        else
            out += d + item;
    }
    return out;
}

AnsiString JoinToComma(const TStrings* lines) {
    return Join(lines, ',', '"', 1);
}

AnsiString IntsToComma(const TList* list) {
    std::vector<Integer> values;
    // The list's pointers are themselves the numbers; nothing is dereferenced.
    if (list)
        for (Integer i = 0; i < list->Count(); ++i)
            values.push_back(Integer(reinterpret_cast<NativeInt>(list->Items(i))));
    return IntsToComma(values.data(), Integer(values.size()));
}

// Copies pointers, not the objects behind them. Both counts are read before dest is resized, so
// appending a list to itself doubles it. A null source empties dest unless append is set.
void ListAssign(const TList* source, TList* dest, bool append) {
    Integer kept = append ? dest->Count() : 0;
    Integer n = source ? source->Count() : 0;
    dest->SetCount(kept + n);
    for (Integer i = 0; i < n; ++i) dest->SetItems(kept + i, source->Items(i));
}

// Returns the name between the brackets, or an empty text when the line is no header. The minimum
// of 3 characters rules out "[]", so an empty result is unambiguous and name[0] exists.
AnsiString IniStr2Section(const AnsiString& s, Integer flags) {
    AnsiString t = Trim(s);
    if (t.size() < 3 || t.front() != '[' || t.back() != ']') return AnsiString();
    AnsiString name = t.substr(1, t.size() - 2);
    if ((flags & 1) && AnsiString("$%*:<>@").find(name[0]) != AnsiString::npos) return AnsiString();
    return name;
}

// Finds the first header with that name, ignoring case and outer blanks. It takes no flags, so
// "[$x]" can be found by name even where strict reading treats it as content.
Integer IniFindSection(const TStrings* lines, const AnsiString& section) {
    AnsiString header = "[" + section + "]";
    for (Integer i = 0; i < lines->Count(); ++i)
        if (AnsiSameText(Trim(lines->Strings(i)), header)) return i;
    return -1;
}

namespace {
// The index after the last line of the section whose header is at h.
Integer SectionEnd(const TStrings* lines, Integer h, Integer flags) {
    Integer i = h + 1;
    while (i < lines->Count() && IniStr2Section(lines->Strings(i), flags).empty()) ++i;
    return i;
}
}  // namespace

Integer IniRenameSection(TStrings* lines, const AnsiString& oldName, const AnsiString& newName,
                         Integer /*flags*/) {
    Integer h = IniFindSection(lines, oldName);
    if (h >= 0) lines->SetStrings(h, "[" + newName + "]");
    return h;
}

Integer IniRemoveSection(TStrings* lines, const AnsiString& section, Integer flags) {
    Integer h = IniFindSection(lines, section);
    if (h < 0) return -1;
    Integer end = SectionEnd(lines, h, flags);
    // Deletes upwards from the last line so that the lower indexes stay valid. The returned header
    // index lets IniWriteText put the section back in its old place.
    for (Integer i = end - 1; i >= h; --i) lines->Delete(i);
    return h;
}

// Empties dest even when the section is missing. Dest must be a different list from lines, or the
// text would be gone before it is searched.
TStrings* IniReadText(const TStrings* lines, const AnsiString& section, TStrings* dest,
                      Integer flags) {
    return FillList(dest, [&](TStrings* out) {
        out->BeginUpdate();
        TScopeExit endUpdate([&] { out->EndUpdate(); });
        out->Clear();
        Integer h = IniFindSection(lines, section);
        if (h >= 0) {
            Integer end = SectionEnd(lines, h, flags);
            for (Integer i = h + 1; i < end; ++i) {
                AnsiString t = Trim(lines->Strings(i));
                if (flags & 2) {
                    // With flag 2, blank lines, lines starting with '#' or ';' and lines that are
                    // no pair are left out; the rest lose the blanks around name and value.
                    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
                    AnsiString name, value;
                    if (!NameValue(t, name, value)) continue;
                    t = Trim(name) + "=" + Trim(value);
                }
                out->Add(t);
            }
        }
    });
}

// Replaces the whole section at its old position, or appends it when it is new. A null source
// leaves only the header. Source must not be lines itself, which changes during the copy.
void IniWriteText(TStrings* lines, const AnsiString& section, const TStrings* source,
                  Integer flags) {
    lines->BeginUpdate();
    TScopeExit endUpdate([&] { lines->EndUpdate(); });
    Integer at = IniRemoveSection(lines, section, flags);
    if (at < 0) at = lines->Count();
    lines->Insert(at++, "[" + section + "]");
    for (Integer i = 0; source && i < source->Count(); ++i) lines->Insert(at++, source->Strings(i));
}

AnsiString IniRead(const TStrings* lines, const AnsiString& section, const AnsiString& key,
                   const AnsiString& def, Integer flags) {
    Integer h = IniFindSection(lines, section);
    if (h < 0) return def;
    Integer end = SectionEnd(lines, h, flags);
    for (Integer i = h + 1; i < end; ++i) {
        AnsiString s = lines->Strings(i);
        Integer eq = NameValueStarting(s, key);
        // The result of NameValueStarting serves as the offset where the value begins. A key that
        // is present with nothing after it returns an empty text, not def.
        if (eq > 0) return Trim(s.substr(size_t(eq)));
    }
    return def;
}

// Replaces the first line with this key as a whole. A new key goes in at the section's end, after
// any blank lines that close it, and a missing section is appended to the list.
void IniWrite(TStrings* lines, const AnsiString& section, const AnsiString& key,
              const AnsiString& value, Integer flags) {
    AnsiString line = key + "=" + value;
    Integer h = IniFindSection(lines, section);
    if (h < 0) {
        lines->Add("[" + section + "]");
        lines->Add(line);
        return;
    }
    Integer end = SectionEnd(lines, h, flags);
    for (Integer i = h + 1; i < end; ++i) {
        if (NameValueStarting(lines->Strings(i), key) > 0) {
            lines->SetStrings(i, line);
            return;
        }
    }
    lines->Insert(end, line);
}

bool GetCompInfo(const TComponent* c, Integer bit) {
    // The mask keeps the shift within 0 to 31, so bit 33 means bit 1; shifting a 32-bit value by
    // more would be undefined.
    return (Cardinal(c->DesignInfo()) >> (bit & 31)) & 1;
}

void SetCompInfo(TComponent* c, Integer bit, bool value) {
    Cardinal mask = Cardinal(1) << (bit & 31);
    Cardinal info = Cardinal(c->DesignInfo());
    c->SetDesignInfo(LongInt(value ? info | mask : info & ~mask));
}

bool RemoveCompInfo(TComponent* c, Integer bit) {
    bool was = GetCompInfo(c, bit);
    SetCompInfo(c, bit, false);
    return was;
}

// Looks only at components directly under owner, not deeper and not at owner itself, and takes the
// first match.
TComponent* FindTypedComponent(TComponent* owner, TComponentClass cls, bool create) {
    for (Integer i = 0; i < owner->ComponentCount(); ++i)
        if (owner->Components(i)->InheritsFrom(cls)) return owner->Components(i);
    return create ? CreateComponent(cls, owner) : nullptr;
}

// Unlike the class form, this one asks owner itself first and never creates anything.
TComponent* FindTypedComponent(TComponent* owner, const TIID& iid, void** obj) {
    if (owner->GetInterface(iid, obj)) return owner;
    for (Integer i = 0; i < owner->ComponentCount(); ++i)
        if (owner->Components(i)->GetInterface(iid, obj)) return owner->Components(i);
    return nullptr;
}

void CompSetAnyName(TComponent* c, const AnsiString& name) {
    if (!c) return;
    try {
        TComponent* owner = c->Owner();
        if (!owner) {
            c->SetName(name);
            return;
        }
        AnsiString candidate = name;
        for (Integer n = 1;; ++n) {
            TComponent* other = owner->FindComponent(candidate);
            // The component's own present name counts as free, so setting the same name again adds
            // no number.
            if (!other || other == c) break;
            // The number is added to the original name, not to the last candidate: if Grid and
            // Grid1 are taken, Grid2 comes next.
            candidate = name + IntToStr(n);
        }
        c->SetName(candidate);
    } catch (const Exception&) {
        // A name the component refuses leaves it as it was.
    }
}

AnsiString GenerateUUID() {
    AnsiString s = GUIDToString(CreateGUID());
    return NormalizeUUID(s);
}

// Strips one brace at each end, independently, and lowers the case, so braced and bare forms of
// one UUID compare equal in SameUUID. The format is not checked.
AnsiString NormalizeUUID(const AnsiString& s) {
    if (s.size() <= 1) return s;
    AnsiString t = s;
    if (!t.empty() && t.back() == '}') t.pop_back();
    if (!t.empty() && t.front() == '{') t.erase(0, 1);
    return LowerCase(t);
}

bool SameUUID(const AnsiString& a, const AnsiString& b) {
    return NormalizeUUID(a) == NormalizeUUID(b);
}

// Up to 30 characters, dots simply become underscores. Longer names have their parts shortened
// from the last to the first until the total fits: "Database.SourceCustomers.OrderLines" has 35,
// cutting the last part to "Ord" brings it to 28, and the result is
// "Database_SourceCustomers_Ord". Different names can end up with the same alias.
AnsiString AliasOf(const AnsiString& name) {
    if (name.size() <= 30) return StringReplace(name, ".", "_", {rfReplaceAll});
    std::vector<AnsiString> parts;
    size_t start = 0;
    for (;;) {
        size_t p = name.find('.', start);
        parts.push_back(name.substr(start, p == AnsiString::npos ? AnsiString::npos : p - start));
        if (p == AnsiString::npos) break;
        start = p + 1;
    }
    Integer length = Integer(name.size());
    for (size_t k = parts.size(); k-- > 0 && length > 30;) {
        AnsiString& part = parts[k];
        // Parts of up to 4 characters are left alone, so a name with many short parts can stay
        // above 30.
        if (part.size() <= 4) continue;
        AnsiString before = part;
        AnsiString rest = part;
        bool dest = false;
        if (AnsiStrLIComp(rest.c_str(), "Source", 6) == 0) {
            rest.erase(0, 6);
        } else if (AnsiStrLIComp(rest.c_str(), "Dest", 4) == 0) {
            rest.erase(0, 4);
            dest = true;
        }
        // Three letters remain after the prefix is removed: "SourceCustomer" becomes "Cus" and
        // "DestCustomer" becomes "DCus", whose extra letter keeps the two apart.
        AnsiString shortened = rest.substr(0, 3);
        if (dest) shortened = AnsiString(1, before[0]) + shortened;
        length -= Integer(before.size()) - Integer(shortened.size());
        part = shortened;
    }
    AnsiString out;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '_';
        out += parts[k];
    }
    return out;
}

namespace {
std::unique_ptr<TCustomIniFile> gAppIni;
std::unique_ptr<TCustomIniFile> gCompsIni;
}  // namespace

// The file name is settled on the first call and kept; a later change of the setting has no effect
// until AppIniPin or zvUtils_Done drops the object.
TCustomIniFile* AppIni() {
    if (!gAppIni) {
        AnsiString name = GetGlobalStr("UserCfg", "Zelvan.");
        if (name.empty())
            name = ChangeFileExt(AppFileName, ".ini");
        else if (ExtractFilePath(name).empty())
            name = AppPath + name;
        gAppIni = std::make_unique<TIniFile>(name);
    }
    return gAppIni.get();
}

void AppIniPin(const AnsiString& fileName) {
    // Pointers obtained from AppIni before this call dangle afterwards. The next AppIni call looks
    // the name up again.
    gAppIni.reset();
    SetEnvironmentVariable("Zelvan.UserCfg", fileName);
}

TCustomIniFile* CompsIniFile() {
    if (!gCompsIni) gCompsIni = std::make_unique<TIniFile>(AppPath + "Zelvan.ini");
    return gCompsIni.get();
}

// Frees both objects, so pointers handed out earlier must no longer be used.
void zvUtils_Done() {
    gAppIni.reset();
    gCompsIni.reset();
}
