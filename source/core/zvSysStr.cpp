// zvSys string toolkit: padding, searching, name=value texts, delimited lists, replacing,
// character sets as text, builders and the bracket and identifier tests.
#include "core/zvSysStr.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/rtl/CodePage.h"

namespace {

// Char may be signed, and then the 1251 letters from 128 up would be negative and pass tests such
// as "below 33". Code comparisons here go through this conversion.
inline unsigned char U(char c) {
    return static_cast<unsigned char>(c);
}
// The length as a signed Integer, so that sums with negative positions and differences such as
// width - len don't wrap as size_t would.
inline Integer Len(const AnsiString& s) {
    return Integer(s.size());
}

}  // namespace

// ---- Padding, trimming, copying

AnsiString TrimLeftZeros(const AnsiString& s) {
    // Text made up of zeros alone gives "", not "0": "0012" becomes "12" and "000" becomes empty.
    size_t i = s.find_first_not_of('0');
    return i == AnsiString::npos ? AnsiString() : s.substr(i);
}

// A width equal to the length pads with nothing and returns s unchanged. Text longer than width is
// shortened only when cut is set, and then its start is kept whatever part says.
AnsiString ExpanseStr(const AnsiString& s, Integer width, char ch, bool cut, TStrPart part) {
    Integer len = Len(s);
    if (width >= len) {
        size_t pad = size_t(width - len);
        switch (part) {
            case spTail:
                return s + AnsiString(pad, ch);
            case spLead:
                return AnsiString(pad, ch) + s;
            case spBody:
                // An odd pad puts the extra character behind: "ab" to width 5 has a pad of 3, one
                // in front and two after.
                return AnsiString(pad / 2, ch) + s + AnsiString(pad - pad / 2, ch);
        }
    }
    // The lower bound of 0 matters because a negative width would turn into a huge size_t and keep
    // the whole text.
    if (cut) return s.substr(0, size_t(std::max(width, 0)));
    return s;
}

// The tail and lead cases stop at the first character outside the set. The body case removes
// members everywhere, the inside of the text included.
AnsiString TrimChars(const AnsiString& s, const TCharSet& set, TStrPart part) {
    size_t b = 0, e = s.size();
    switch (part) {
        case spTail:
            while (e > 0 && set.Contains(s[e - 1])) --e;
            return s.substr(0, e);
        case spLead:
            while (b < e && set.Contains(s[b])) ++b;
            return s.substr(b);
        case spBody:
            break;
    }
    AnsiString r;
    r.reserve(s.size());
    for (char c : s)
        if (!set.Contains(c)) r += c;
    return r;
}

AnsiString SpaceReduce(const AnsiString& s) {
    AnsiString t = Trim(s), r;
    r.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (U(t[i]) < 33) {
            while (i + 1 < t.size() && U(t[i + 1]) < 33) ++i;
            r += ' ';
        } else {
            r += t[i];
        }
    }
    return r;
}

AnsiString CopyStr(const AnsiString& s, Integer index, Integer count) {
    // With a length of 10, index -1 becomes 10 (the last character) and -3 becomes 8.
    if (index < 0) index += Len(s) + 1;
    return Copy(s, index, count);
}

// The range is fixed first and trimmed afterwards, so blanks inside it count towards count and the
// result may be shorter. Nothing is read beyond the range to make up for them.
AnsiString TrimCopy(const AnsiString& s, Integer index, Integer count) {
    Integer len = Len(s);
    if (index < 0) index += len + 1;
    if (index < 1) index = 1;
    if (count <= 0) return AnsiString();
    // The sum is done in 64 bits because callers may pass a very large count to mean "to the end":
    // index 2 with count 2147483647 would overflow 32 bits. The minimum then brings it back to the
    // length.
    Integer last = Integer(std::min<Int64>(len, Int64(index) + count - 1));
    while (index <= last && U(s[size_t(index - 1)]) < 33) ++index;
    while (last >= index && U(s[size_t(last - 1)]) < 33) --last;
    return index > last ? AnsiString() : s.substr(size_t(index - 1), size_t(last - index + 1));
}

AnsiString DefaultText(const AnsiString& s, const AnsiString& def) {
    return s.empty() ? def : s;
}

AnsiString IncludeTrailChar(const AnsiString& s, char ch) {
    // Empty text stays empty, so an empty folder name doesn't turn into a lone delimiter.
    return s.empty() || s.back() == ch ? s : s + ch;
}

AnsiString ExcludeTrailChar(const AnsiString& s, char ch) {
    // Removes one character at most: "a//" without '/' is "a/".
    return !s.empty() && s.back() == ch ? s.substr(0, s.size() - 1) : s;
}

AnsiString IncludeLeadChar(const AnsiString& s, char ch) {
    return s.empty() || s.front() == ch ? s : ch + s;
}

AnsiString ExcludeLeadChar(const AnsiString& s, char ch) {
    return !s.empty() && s.front() == ch ? s.substr(1) : s;
}

AnsiString CutStr(const AnsiString& s, Integer max) {
    if (Len(s) <= max) return s;
    // A max of 10 keeps seven characters and the dots. Below 3 the kept part is empty and the
    // three dots remain.
    return s.substr(0, size_t(std::max(max - 3, 0))) + "...";
}

// Widens a kept head and tail alternately, each step stopping at a delimiter, and keeps the
// last pair that fits: the result never exceeds max and never ends inside a name, except
// when not even one character at each end fits.
// Keeps max characters in all: a head and a tail around "...". The tail starts as the file
// name (with its delimiter) when that fits beside one character in front; then whole parts
// are taken from either end, the shorter side first, while one fits; what room is left is
// filled character by character, again the shorter side first.
AnsiString CutPath(const AnsiString& path, Integer max) {
    const Integer len = Len(path);
    if (len <= max) return path;
    // Below 5 there is no room for the dots and one character at each end, so the plain cut is
    // used.
    if (max < 5) return CutStr(path, max);
    // What is left for head and tail beside the dots. It is smaller than len, so the two parts
    // can't overlap as long as their sum stays within it.
    const Integer budget = max - 3;
    auto delim = [&](Integer i) {
        char c = path[size_t(i)];
        return c == '/' || c == ':' || c == '\\';
    };
    Integer head = 1, tail = 1;  // characters kept in front and behind
    for (Integer i = len - 1; i > 0; --i)
        if (delim(i)) {
            // Only the last delimiter is tried. For "C:/work/data/report.txt" (23 characters) and
            // max 20 the budget is 17; "/report.txt" takes 11 and leaves room for the head, so
            // tail becomes 11.
            if (1 + (len - i) <= budget) tail = len - i;
            break;
        }
    // The head up to and with the next delimiter; the tail back to and with the previous one.
    auto nextHead = [&] {
        // Starting at index head, the first character not yet kept, makes each step grow the head
        // by at least one, which is what ends the loop below. nextTail does the same from the
        // other side.
        Integer i = head;
        while (i < len && !delim(i)) ++i;
        return std::min(i + 1, len);
    };
    auto nextTail = [&] {
        Integer i = len - tail - 1;
        while (i >= 0 && !delim(i)) --i;
        return i < 0 ? len : len - i;
    };
    for (;;) {
        const Integer h = nextHead(), t = nextTail();
        const bool headFits = h + tail <= budget, tailFits = head + t <= budget;
        // The tail goes first only while it is the shorter side; otherwise the head is tried, and
        // the tail again if the head's next part is too long. In the example the head grows to
        // "C:/" (3), then "work/" would need 19 of 17 and the loop stops.
        if (tail < head && tailFits)
            tail = t;
        else if (headFits)
            head = h;
        else if (tailFits)
            tail = t;
        else
            break;
    }
    // Fills the rest by single characters. In the example 14 of 17 are used, so the head grows
    // from 3 to 6 and the result is "C:/wor.../report.txt", exactly 20 long.
    while (head + tail < budget) {
        if (tail < head)
            ++tail;
        else
            ++head;
    }
    return path.substr(0, size_t(head)) + "..." + path.substr(size_t(len - tail));
}

AnsiString NearText(const AnsiString& s, Integer& pos, Integer width) {
    Integer len = Len(s);
    pos -= width / 2;
    // Moves the window back so that it ends with the text: length 100, width 20 and pos 95 give
    // 85, then 81. When the text is shorter than the window this goes to 0 or below, and the next
    // line sets it to 1; the order of the two tests matters.
    if (pos + width > len + 1) pos = len - width + 1;
    if (pos <= 0) pos = 1;
    return Copy(s, pos, width);
}

AnsiString ExtractChars(const AnsiString& s, const TCharSet& set, bool exclude) {
    AnsiString r;
    // The comparison with exclude serves both ways: members are kept when it is false, the others
    // when it is true.
    for (char c : s)
        if (set.Contains(c) != exclude) r += c;
    return r;
}

AnsiString DupChar(const AnsiString& s, char ch) {
    AnsiString r;
    r.reserve(s.size());
    for (char c : s) {
        // Doubling a character is the usual way to write a quote inside quoted text: "it's"
        // becomes "it''s" for ch = '\''.
        r += c;
        if (c == ch) r += c;
    }
    return r;
}

char BackChar(char ch) {
    switch (ch) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '{':
            return '}';
        case '"':
        case '%':
        case '\'':
            return ch;
        default:
            return '\0';
    }
}

char RussUpCase(char ch) {
    unsigned char u = U(ch);
    // In 1251 'ё' (184) and 'Ё' (168) lie outside the run of the other letters and aren't 32
    // apart, so they need their own case. For the rest, 'я' 255 becomes 223.
    if (u == 184) return char(168);
    if (u >= 224) return char(u - 32);
    if (u >= 'a' && u <= 'z') return char(u - 32);
    return ch;
}

// ---- Searching

Integer PosFrom(const AnsiString& sub, const AnsiString& s, Integer from) {
    // An empty sub is answered with 0 here, because find would report a match at the start
    // position.
    if (sub.empty() || from <= 0 || from > Len(s)) return 0;
    size_t i = s.find(sub, size_t(from - 1));
    return i == AnsiString::npos ? 0 : Integer(i + 1);
}

Integer LastCharPos(char ch, const AnsiString& s, Integer from) {
    Integer len = Len(s);
    // A negative from means the end, but a from past the end finds nothing and isn't brought back
    // to the last character.
    if (from < 0) from = len;
    if (from == 0 || from > len) return 0;
    for (Integer i = from; i >= 1; --i)
        if (s[size_t(i - 1)] == ch) return i;
    return 0;
}

Integer CharPos(char ch, const AnsiString& s, Integer from) {
    if (from <= 0 || from > Len(s)) return 0;
    size_t i = s.find(ch, size_t(from - 1));
    return i == AnsiString::npos ? 0 : Integer(i + 1);
}

Integer CharsPos(const TCharSet& set, const AnsiString& s, Integer from) {
    if (from <= 0 || set.Empty()) return 0;
    for (Integer i = from; i <= Len(s); ++i)
        if (set.Contains(s[size_t(i - 1)])) return i;
    return 0;
}

Integer DelimCount(const AnsiString& s, char ch, Integer from) {
    if (from < 1) from = 1;
    // Starting at 1 makes the result the number of fields: "a,b,c" gives 3, and empty text still
    // counts as one field.
    Integer n = 1;
    for (Integer i = from; i <= Len(s); ++i)
        if (s[size_t(i - 1)] == ch) ++n;
    return n;
}

// The delimiters passed on the way stay in the result: "a,b,c,d" with count 2 gives "a,b". With
// fewer than count delimiters, or an empty delimiter, the rest of s is returned.
AnsiString SubStrList(const AnsiString& delimiter, const AnsiString& s, Integer count,
                      Integer from) {
    if (from < 1) from = 1;
    if (from > Len(s)) return AnsiString();
    if (count < 1) count = 1;
    size_t at = size_t(from - 1);
    for (Integer k = 0; !delimiter.empty(); ++k) {
        // The first search starts at from itself; later ones start behind the delimiter just
        // found, or the same one would be found again.
        at = s.find(delimiter, k == 0 ? at : at + delimiter.size());
        if (at == AnsiString::npos) break;
        if (k + 1 == count) return s.substr(size_t(from - 1), at - size_t(from - 1));
    }
    return s.substr(size_t(from - 1));
}

// ---- Lookups

Integer CharSetIndex(char ch, const std::vector<TCharSet>& sets) {
    for (size_t i = 0; i < sets.size(); ++i)
        if (sets[i].Contains(ch)) return Integer(i);
    return -1;
}

Integer ClassIndex(const TObject* obj, const std::vector<TClass>& classes, bool exact) {
    if (!obj) return -1;
    // The first match wins. Without exact a descendant also matches its ancestor's entry, so a
    // list holding both must name the descendant first to tell them apart.
    for (size_t i = 0; i < classes.size(); ++i)
        if (exact ? obj->ClassType() == classes[i] : obj->InheritsFrom(classes[i]))
            return Integer(i);
    return -1;
}

Integer IntIndex(Integer value, const std::vector<Integer>& values) {
    auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : Integer(it - values.begin());
}

// ---- Name=value texts

AnsiString GetStrName(const AnsiString& s) {
    size_t i = s.find('=');
    return i == AnsiString::npos ? s : s.substr(0, i);
}

AnsiString GetStrValue(const AnsiString& s, bool wholeWhenMissing) {
    size_t i = s.find('=');
    if (i == AnsiString::npos) return wholeWhenMissing ? s : AnsiString();
    // Only the first '=' splits, so the value may hold more of them: "a=b=c" gives "b=c".
    return s.substr(i + 1);
}

bool NameValue(const AnsiString& s, AnsiString& name, AnsiString& value, char separator) {
    size_t i = s.find(separator);
    if (i == AnsiString::npos) {
        // The name must be assigned before the value is cleared: a caller may pass the same
        // variable as s and value, and clearing first would lose the text.
        name = s;
        value.clear();
        return false;
    }
    // Both parts are cut out before either output is written, since s may be the same variable as
    // name or value.
    AnsiString n = s.substr(0, i), v = s.substr(i + 1);
    name = std::move(n);
    value = std::move(v);
    return true;
}

bool TrimNameValue(const AnsiString& s, AnsiString& name, AnsiString& value, char separator) {
    bool found = NameValue(s, name, value, separator);
    name = Trim(name);
    value = Trim(value);
    return found;
}

bool SplitStrPair(const AnsiString& s, AnsiString& a, AnsiString& b, const AnsiString& separator) {
    // An empty separator counts as absent. Without this test find would match at 0 and the split
    // would succeed with an empty first part.
    size_t i = separator.empty() ? AnsiString::npos : s.find(separator);
    if (i == AnsiString::npos) return false;
    AnsiString first = s.substr(0, i), second = s.substr(i + separator.size());
    a = std::move(first);
    b = std::move(second);
    return true;
}

// ---- Delimited lists

namespace {

// The walk behind both UnDelim forms. For "a,b" and pos 0 it returns "a" with pos 2, on the comma;
// the next call steps over it and returns "b" with pos 4. A caller that goes on while pos <=
// length also gets the empty last field of "a,".
template <typename IsDelim>
AnsiString UnDelimBy(const AnsiString& s, Integer& pos, IsDelim isDelim) {
    Integer len = Len(s);
    if (pos <= 0)
        pos = 1;
    else if (pos <= len && isDelim(s[size_t(pos - 1)]))
        ++pos;
    Integer start = pos;
    while (pos <= len && !isDelim(s[size_t(pos - 1)])) ++pos;
    return start > len ? AnsiString() : s.substr(size_t(start - 1), size_t(pos - start));
}

}  // namespace

// With pos > 0 a delimiter at pos is stepped over first; pos <= 0 starts at 1 without
// stepping, so a leading delimiter gives an empty first field.
AnsiString UnDelim(const AnsiString& s, Integer& pos, char delimiter) {
    return UnDelimBy(s, pos, [delimiter](char c) { return c == delimiter; });
}

AnsiString UnDelim(const AnsiString& s, Integer& pos, const TCharSet& delimiters) {
    return UnDelimBy(s, pos, [&delimiters](char c) { return delimiters.Contains(c); });
}

AnsiString TrimDelim(const AnsiString& s, Integer& pos, char delimiter) {
    // Only the returned field is trimmed; pos still refers to the untrimmed text, so the walk goes
    // on correctly.
    return Trim(UnDelim(s, pos, delimiter));
}

AnsiString NextWord(const AnsiString& s, Integer& pos, const TCharSet& wordChars,
                    bool oneSeparator) {
    Integer len = Len(s);
    if (pos < 1) pos = 1;
    if (oneSeparator) {
        // Stepping over a single separator lets empty words show: in "a,,b" from pos 2 the result
        // is "" with pos 3, and the next call gives "b". The other branch skips both commas at
        // once.
        if (pos <= len && !wordChars.Contains(s[size_t(pos - 1)])) ++pos;
    } else {
        while (pos <= len && !wordChars.Contains(s[size_t(pos - 1)])) ++pos;
    }
    Integer start = pos;
    while (pos <= len && wordChars.Contains(s[size_t(pos - 1)])) ++pos;
    return start > len ? AnsiString() : s.substr(size_t(start - 1), size_t(pos - start));
}

AnsiString Join(const TStringDynArray& items, char delimiter) {
    AnsiString r;
    for (size_t i = 0; i < items.size(); ++i) {
        // The index decides, not whether r is empty, so an empty first item keeps its place: ""
        // and "a" give ",a".
        if (i) r += delimiter;
        r += items[i];
    }
    return r;
}

AnsiString IntsToComma(const Integer* values, Integer count) {
    AnsiString r;
    if (!values) return r;
    for (Integer i = 0; i < count; ++i) {
        if (i) r += ',';
        r += std::to_string(values[i]);
    }
    return r;
}

void AddDelim(AnsiString& s, const AnsiString& item, const AnsiString& delimiter) {
    // Here the text decides: an empty item added first leaves no trace, and the next one gets no
    // delimiter before it. The form with n below can tell the two cases apart.
    if (!s.empty()) s += delimiter;
    s += item;
}

AnsiString ConcatWords(const AnsiString& a, const AnsiString& b, const AnsiString& separator) {
    return !a.empty() && !b.empty() ? a + separator + b : a + b;
}

void AddPChar(AnsiString& s, const char* chars, Integer count) {
    if (chars && count > 0) s.append(chars, size_t(count));
}

AnsiString AddFilter(const AnsiString& condition, const AnsiString& filter, const AnsiString& op) {
    if (condition.empty()) return filter;
    if (filter.empty()) return condition;
    // The brackets keep the precedence inside each side: "a=1 or b=2" with "c=3" and op "and"
    // becomes "(a=1 or b=2) and (c=3)". A side standing alone is returned without them.
    return "(" + condition + ") " + op + " (" + filter + ")";
}

AnsiString AddAndFilter(const AnsiString& condition, const AnsiString& filter) {
    return AddFilter(condition, filter, "and");
}

// ---- Replacing

AnsiString ReplaceChars(const AnsiString& s, const AnsiString& from, const AnsiString& to) {
    AnsiString r;
    r.reserve(s.size());
    for (char c : s) {
        size_t k = from.find(c);
        if (k == AnsiString::npos)
            r += c;
        else if (k < to.size())
            r += to[k];
    }
    return r;
}

AnsiString ReplaceCharsByChar(const AnsiString& s, const TCharSet& set, char newChar) {
    AnsiString r;
    r.reserve(s.size());
    for (char c : s) {
        if (!set.Contains(c))
            r += c;
        else if (newChar != '\0')
            r += newChar;
    }
    return r;
}

AnsiString ReplaceCharsByChar(const AnsiString& s, const AnsiString& chars, char newChar) {
    return ReplaceCharsByChar(s, TCharSet(chars), newChar);
}

AnsiString ReplaceCharsByChar(const AnsiString& s, char oldChar, char newChar) {
    return ReplaceCharsByChar(s, TCharSet().Include(oldChar), newChar);
}

// ---- Character sets as text

AnsiString CharSet2Str(const TCharSet& set, Integer mode) {
    AnsiString r;
    if (mode == 0) {
        for (unsigned c = 0; c < 256; ++c)
            if (set.Contains(char(c))) r += char(c);
        return r;
    }
    if (mode != 1) return r;
    // These two flags carry what was written last from one item to the next, because a new item
    // can change how the text before it reads.
    bool afterCode = false;    // the last item written was "#" + code
    bool afterSingle = false;  // the last item written was a single member
    auto item = [&](unsigned c, bool afterRange, bool rangeStart) {
        bool isDigit = c >= '0' && c <= '9';
        // A range starting with '.' right after a single member would read as "x..", so
        // that '.' is written as a code.
        bool dotAfterSingle = c == '.' && rangeStart && afterSingle;
        // A digit right after a code would become part of it: tab and '5' as "#95" would read as
        // code 95, so "#9#53" is written. After ".." a digit can't join a code and stays as it is.
        // Likewise '+' followed by the range '.' to '0' is written "+#46..0", since "+...0" would
        // read as a range from '+' to '.'.
        if (c < '!' || c == '#' || (isDigit && afterCode && !afterRange) || dotAfterSingle) {
            r += '#';
            r += std::to_string(c);
            afterCode = true;
        } else {
            r += char(c);
            afterCode = false;
        }
    };
    for (unsigned c = 0; c < 256; ++c) {
        if (!set.Contains(char(c))) continue;
        // Finds the end of the run starting at c. The bound of 255 keeps e + 1 from wrapping round
        // to character 0.
        unsigned e = c;
        while (e < 255 && set.Contains(char(e + 1))) ++e;
        item(c, false, e > c);
        if (e > c) {
            r += "..";
            item(e, true, false);
        }
        afterSingle = e == c;
        // Continues behind the run; the loop's own step then moves to e + 1.
        c = e;
    }
    return r;
}

TCharSet Str2CharSet(const AnsiString& text, Integer mode) {
    TCharSet set;
    if (mode == 0) return TCharSet(text);
    if (mode != 1) return set;
    size_t i = 0, n = text.size();
    // Reads one member and moves i past it. A '#' without a digit after it stands for itself.
    // Codes are reduced modulo 256 at each digit, so they can't overflow: "#300" gives 44.
    auto item = [&]() -> unsigned {
        if (text[i] == '#' && i + 1 < n && text[i + 1] >= '0' && text[i + 1] <= '9') {
            unsigned code = 0;
            for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
                code = (code * 10 + unsigned(text[i] - '0')) % 256;
            return code;
        }
        return U(text[i++]);
    };
    while (i < n) {
        unsigned first = item();
        // A range needs a character after the dots, so "a.." at the end of the text means 'a' and
        // '.'. A range whose end lies below its start adds nothing.
        if (i + 2 < n && text[i] == '.' && text[i + 1] == '.') {
            i += 2;
            unsigned last = item();
            // The counter is wider than a character; an 8-bit one would never get past a last of
            // 255.
            for (unsigned c = first; c <= last; ++c) set.Include(char(c));
        } else {
            set.Include(char(first));
        }
    }
    return set;
}

// ---- String builders

namespace {

// The string's length follows the builder rule; the memory beneath it at least doubles,
// so that a resize rarely has to move the text.
void SBNeed(AnsiString& s, Integer& n, size_t add) {
    if (n < 0) n = 0;
    size_t need = size_t(n) + add;
    if (s.size() < need) {
        // The first character gives a length of 256. With 256 used, one more needs 257; adding 256
        // / 64 = 4 and rounding up gives 512.
        size_t len = (need + size_t(n) / 64 + 255) / 256 * 256;
        if (len > s.capacity()) s.reserve(std::max(len, 2 * s.capacity()));
        s.resize(len);
    }
}

}  // namespace

void SBStr(AnsiString& s, const AnsiString& text, Integer& n) {
    SBNeed(s, n, text.size());
    // The address is taken after SBNeed, which may have moved the buffer; a pointer fetched
    // earlier could be stale.
    if (!text.empty()) std::memcpy(s.data() + n, text.data(), text.size());
    n += Len(text);
}

void SBChar(AnsiString& s, char ch, Integer& n) {
    SBNeed(s, n, 1);
    s[size_t(n++)] = ch;
}

void SBChar(AnsiString& s, char ch1, char ch2, Integer& n) {
    SBNeed(s, n, 2);
    s[size_t(n++)] = ch1;
    s[size_t(n++)] = ch2;
}

void SBPChar(AnsiString& s, const char* chars, Integer count, Integer& n) {
    // Nil or a zero count leaves both the buffer and n as they are, even a negative n.
    if (!chars || count == 0) return;
    size_t c = count < 0 ? std::char_traits<char>::length(chars) : size_t(count);
    SBNeed(s, n, c);
    std::copy(chars, chars + c, s.begin() + n);
    n += Integer(c);
}

void SBInt(AnsiString& s, Integer value, Integer& n) {
    // Eleven is the length of the longest value, "-2147483648". The room is reserved in full, but
    // n moves on only by the characters written; to_chars adds no terminator.
    SBNeed(s, n, 11);
    char* at = s.data() + n;
    n += Integer(std::to_chars(at, at + 11, value).ptr - at);
}

void AddDelim(AnsiString& s, const AnsiString& item, Integer& n, char delimiter) {
    // A negative n means "no item yet", while 0 means that the first item was empty. So an empty
    // first item is followed by a delimiter, and the caller must start with n = -1 for a list.
    if (n < 0)
        n = 0;
    else
        SBChar(s, delimiter, n);
    SBStr(s, item, n);
}

// ---- Tests

Integer BracesTest(const AnsiString& s, char& ch, const AnsiString& pairs) {
    std::vector<Integer> count(pairs.size(), 0);
    char quote = 0;
    ch = '\0';
    for (Integer i = 1; i <= Len(s); ++i) {
        char c = s[size_t(i - 1)];
        ch = c;
        if (quote) {
            // Only the same quote character closes, so brackets and the other quote are ignored in
            // between. A doubled quote closes and reopens at once, which leaves the state right.
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        for (size_t k = 0; k < pairs.size(); ++k) {
            if (c == pairs[k]) {
                ++count[k];
            } else if (c == BackChar(pairs[k]) && c != '\0') {
                // A closer with no opener before it is reported where it stands, with ch already
                // set to it: ")(" fails at 1 although the totals are equal.
                if (--count[k] < 0) return i;
            }
        }
    }
    // An open quote is reported before an open bracket, since a bracket's closer may have been
    // swallowed by the quoted part.
    if (quote) {
        ch = quote;
        return Len(s) + 1;
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (count[k] != 0) {
            // For an opener never closed ch is the missing closer, not the opener: "(a" returns 3
            // with ch = ')'.
            ch = BackChar(pairs[k]);
            return Len(s) + 1;
        }
    }
    return 0;
}

// Both sets need the extern declarations of the header: without them a const at namespace scope
// would be visible in this unit alone. The order of the letters has no meaning, as only membership
// is tested.
const TCharSet LatinLookAlikes{std::string_view("ABCEHKMOPTXacekmnopuxy")};
const TCharSet CyrillicLookAlikes{std::string_view("АВЕКМНОРСТХаекмнорсух"_z)};

Integer BadIdTest(const AnsiString& s) {
    Integer len = Len(s);
    if (len < 2) return 0;
    // Digits, blanks, the punctuation up to code 57 and '_' belong to neither alphabet and
    // separate words.
    auto neutral = [](unsigned char c) { return (c >= 1 && c <= 57) || c == '_'; };
    // Tells whether two characters lie on different sides of code 128, the ASCII half against the
    // half holding the Cyrillic letters of 1251. Code 0, used for "no neighbour", counts as
    // different from everything.
    auto switches = [](unsigned char a, unsigned char b) {
        return a == 0 || b == 0 || ((a < 128) != (b < 128));
    };
    const TCharSet lookAlike = LatinLookAlikes + CyrillicLookAlikes;
    unsigned char prev = 0;
    Integer wordStart = 1;
    for (Integer i = 1; i <= len; ++i) {
        unsigned char cur = U(s[size_t(i - 1)]);
        unsigned char next = i < len ? U(s[size_t(i)]) : 0;
        if (neutral(cur)) {
            // A new word may use the other alphabet: prev still holds the last letter of the word
            // before, and the test i > wordStart keeps the new word's first letter from being
            // reported against it.
            wordStart = i + 1;
            continue;
        }
        if (switches(cur, prev)) {
            // A look-alike letter that differs from the one before it is the likely intruder:
            // Latin "ab" followed by Cyrillic 'с' returns 3.
            if (i > wordStart && lookAlike.Contains(char(cur))) return i;
            if (!neutral(next) && switches(next, cur)) return i;
        }
        prev = cur;
    }
    return 0;
}
