// zvSys string toolkit: padding and trimming, searching, comparing with and without case,
// name=value texts, delimited lists kept in one string, replacing, character sets written
// as text, lookups in small arrays, string builders, word and field scanning, bracket
// balance and the Latin/Cyrillic look-alike test.
//
// Text is 8-bit code page 1251; positions are 1-based and 0 means "not found". A blank is a
// character of code 1 to 32 ("below 33" includes code 0). Every routine is stateless and
// returns new strings by value; nothing is kept at load or unload.
//
// Comparison families: Text... compares by the Russian locale without case, Txt... by the
// ASCII-only rules, Str... with case by the locale.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/rtl/ObjectModel.h"
#include "platform/rtl/StrBasics.h"

class Variant;

// A set of the 256 character codes.
class TCharSet {
public:
    constexpr TCharSet() = default;
    // The characters of members.
    constexpr explicit TCharSet(std::string_view members) {
        for (char c : members) Include(c);
    }
    static constexpr TCharSet Range(unsigned char first, unsigned char last) {
        TCharSet s;
        for (unsigned c = first; c <= last; ++c) s.Include(static_cast<char>(c));
        return s;
    }

    constexpr bool Contains(char c) const {
        unsigned u = static_cast<unsigned char>(c);
        return (bits_[u >> 6] >> (u & 63)) & 1;
    }
    constexpr TCharSet& Include(char c) {
        unsigned u = static_cast<unsigned char>(c);
        bits_[u >> 6] |= uint64_t(1) << (u & 63);
        return *this;
    }
    constexpr TCharSet& Exclude(char c) {
        unsigned u = static_cast<unsigned char>(c);
        bits_[u >> 6] &= ~(uint64_t(1) << (u & 63));
        return *this;
    }
    constexpr bool Empty() const { return !(bits_[0] | bits_[1] | bits_[2] | bits_[3]); }

    constexpr TCharSet operator+(const TCharSet& o) const {
        TCharSet s;
        for (int i = 0; i < 4; ++i) s.bits_[i] = bits_[i] | o.bits_[i];
        return s;
    }
    constexpr TCharSet operator-(const TCharSet& o) const {
        TCharSet s;
        for (int i = 0; i < 4; ++i) s.bits_[i] = bits_[i] & ~o.bits_[i];
        return s;
    }
    constexpr TCharSet operator*(const TCharSet& o) const {
        TCharSet s;
        for (int i = 0; i < 4; ++i) s.bits_[i] = bits_[i] & o.bits_[i];
        return s;
    }
    constexpr bool operator==(const TCharSet&) const = default;

private:
    uint64_t bits_[4]{};
};

// Which part of a text a routine works on: the end, the start or the whole text.
enum TStrPart { spTail, spLead, spBody };

struct TStrPair {
    AnsiString Name;
    AnsiString Value;
};
using TDynStrPairs = std::vector<TStrPair>;
using TStringDynArray = std::vector<AnsiString>;
using TIntegerDynArray = std::vector<Integer>;
using TVariantDynArray = std::vector<Variant>;

// Which part of a name=value line an operation uses: the whole line, the name as a string
// list gives it, the value, or the text before the first '=' (the whole line without one).
enum TStrKind { skStr, skName, skVal, skSName };
enum TNounForm { nfSNominative, nfSGenitive, nfPNominative };
// The row-by-row aggregates (TAggrValue and its descendants).
enum TAggregation { agNone, agSum, agMin, agMax, agAvg, agCount, agList, agMul, agUList };

using TLookupValueFunc = std::function<AnsiString(const AnsiString& name)>;
using TMapStrEvent = std::function<AnsiString(const AnsiString& text)>;
using TProgressEvent = std::function<void(TObject* sender, Integer count)>;
using TModifyQueryEvent = std::function<void(TObject* sender, bool& canModify)>;

// Mode word of StrEqual, StrEqualAny and the list routines: the low byte selects the test,
// the high byte of a like test holds the high byte of the like options.
constexpr Word seEqual = 0;
constexpr Word seStarts = 1;
constexpr Word seContains = 2;
constexpr Word seEnds = 3;
constexpr Word seLike = 4;
constexpr Word seNoCase = 0x100;
constexpr Word seNot = 0x400;  // StrEqualAny and the list routines: turn the answer round

// ---- Padding, trimming, copying

AnsiString TrimLeftZeros(const AnsiString& s);
// Pads to width with ch at the part given, or cuts to width when cut is set.
AnsiString ExpanseStr(const AnsiString& s, Integer width, char ch = ' ', bool cut = false,
                      TStrPart part = spTail);
AnsiString TrimChars(const AnsiString& s, const TCharSet& set, TStrPart part);
// Trims and turns every run of characters below 33 into one blank.
AnsiString SpaceReduce(const AnsiString& s);
// A negative index counts from the end (index + length + 1).
AnsiString CopyStr(const AnsiString& s, Integer index, Integer count);
// CopyStr with characters below 33 removed at both ends of the range.
AnsiString TrimCopy(const AnsiString& s, Integer index, Integer count);
AnsiString DefaultText(const AnsiString& s, const AnsiString& def);
AnsiString IncludeTrailChar(const AnsiString& s, char ch);
AnsiString ExcludeTrailChar(const AnsiString& s, char ch);
AnsiString IncludeLeadChar(const AnsiString& s, char ch);
AnsiString ExcludeLeadChar(const AnsiString& s, char ch);
// The first max - 3 characters and "..." when s is longer than max.
AnsiString CutStr(const AnsiString& s, Integer max);
// A head and a tail of the path around "...", exactly max long when cut: the file name is
// kept whenever it fits, whole parts between delimiters are preferred, and the room left is
// filled from both ends.
AnsiString CutPath(const AnsiString& path, Integer max);
// A window of width characters around pos; pos is left at the window's start.
AnsiString NearText(const AnsiString& s, Integer& pos, Integer width);
AnsiString ExtractChars(const AnsiString& s, const TCharSet& set, bool exclude);
AnsiString DupChar(const AnsiString& s, char ch);
// The closing partner of a bracket or quote character, #0 for any other.
char BackChar(char ch);
// Upper case in 1251 for 'ё' and 'а'..'я', ASCII upper case for the rest.
char RussUpCase(char ch);

// ---- Searching

Integer PosFrom(const AnsiString& sub, const AnsiString& s, Integer from);
// Last position <= from of ch (from < 0: the end).
Integer LastCharPos(char ch, const AnsiString& s, Integer from = -1);
Integer CharPos(char ch, const AnsiString& s, Integer from = 1);
Integer CharsPos(const TCharSet& set, const AnsiString& s, Integer from = 1);
// 1 + the number of ch at positions >= from.
// PosFrom on the locale upper-case forms.
Integer TextPos(const AnsiString& sub, const AnsiString& s, Integer from = 1);
// Last position <= from (from < 0: the end) where sub starts, by the locale comparison.
Integer LastPos(const AnsiString& sub, const AnsiString& s, Integer from = -1);
// First position >= from where word stands between delimiters (or the ends of s).
Integer WordPos(const AnsiString& word, const AnsiString& s, const TCharSet& delimiters,
                Integer from = 1, bool ignoreCase = true);
Integer DelimCount(const AnsiString& s, char ch, Integer from = 1);
// The text from from up to the count-th delimiter at or after from, or the rest of s.
AnsiString SubStrList(const AnsiString& delimiter, const AnsiString& s, Integer count,
                      Integer from = 1);

// ---- Comparing

// Equal lengths and equal by the Russian-locale comparison without case.
bool TextEqual(const AnsiString& a, const AnsiString& b);
bool TextEqualW(const WideString& a, const WideString& b);
// The first n characters equal: without case when mode has seNoCase, else ordinal.
bool CharsEqual(const char* p1, const char* p2, Integer n, Word mode);
// s against pattern by the mode word (seEqual ... seLike, seNoCase).
bool StrEqual(const AnsiString& s, const AnsiString& pattern, Word mode);
// StrEqual against any pattern; seNot turns the answer round.
bool StrEqualAny(const AnsiString& s, const TStringDynArray& patterns, Word mode);
// Pads the shorter text in front with '0', then compares without case ('9' < '10').
Integer CompareCode(const AnsiString& a, const AnsiString& b);
// Dotted versions field by field: the sign gives the order, the magnitude the number of
// the first differing field ('1.2' equals '1.2.0').
Integer CompareVer(const AnsiString& a, const AnsiString& b);

// ---- Lookups in small arrays (index or -1)

Integer TextIndex(const AnsiString& s, const TStringDynArray& list);  // TextEqual
bool TextIn(const AnsiString& s, const TStringDynArray& list);
Integer TxtIndex(const AnsiString& s, const TStringDynArray& list);  // ASCII SameText
bool TxtIn(const AnsiString& s, const TStringDynArray& list);
Integer StrIndex(const AnsiString& s, const TStringDynArray& list);  // AnsiSameStr
bool StrIn(const AnsiString& s, const TStringDynArray& list);

Integer CharSetIndex(char ch, const std::vector<TCharSet>& sets);
Integer ClassIndex(const TObject* obj, const std::vector<TClass>& classes, bool exact);
Integer IntIndex(Integer value, const std::vector<Integer>& values);

// ---- Name=value texts

AnsiString GetStrName(const AnsiString& s);
AnsiString GetStrValue(const AnsiString& s, bool wholeWhenMissing = false);
// Splits at the first separator; without one, name = s and value = "". True when found.
bool NameValue(const AnsiString& s, AnsiString& name, AnsiString& value, char separator = '=');
bool TrimNameValue(const AnsiString& s, AnsiString& name, AnsiString& value, char separator = '=');
// Splits at the first occurrence of separator; false (a and b untouched) when absent.
bool SplitStrPair(const AnsiString& s, AnsiString& a, AnsiString& b, const AnsiString& separator);

// The position of the '=' when s is optional blanks, name (without case), optional blanks
// and '='; else 0.
Integer NameValueStarting(const AnsiString& s, const AnsiString& name);

// ---- Delimited lists in one string

// The next field; pos is left on the delimiter that ends it (or after the end). See the
// source for how pos <= 0 starts the walk.
AnsiString UnDelim(const AnsiString& s, Integer& pos, char delimiter);
AnsiString UnDelim(const AnsiString& s, Integer& pos, const TCharSet& delimiters);
AnsiString TrimDelim(const AnsiString& s, Integer& pos, char delimiter);
// Skips non-word characters (at most one when oneSeparator), returns the run of word
// characters and leaves pos after it.
AnsiString NextWord(const AnsiString& s, Integer& pos, const TCharSet& wordChars,
                    bool oneSeparator = false);
// Deletes every field for which StrEqualAny(field, items, mode) holds, with one delimiter;
// returns the number removed.
Integer StrListRemoveCnt(AnsiString& list, const TStringDynArray& items, char delimiter, Word mode);
AnsiString StrListRemove(const AnsiString& list, const TStringDynArray& items, char delimiter,
                         Word mode);
// In a delimiter-separated NUL-terminated buffer, the first field of item's length that is
// CharsEqual to it under mode; nullptr when none.
const char* StrListScan(const char* chars, const AnsiString& item, char delimiter, Word mode);
// The start position of the first name=value field whose name is TextEqual to name, value
// its value; 0 and "" when none.
Integer StrListValue(const AnsiString& list, const AnsiString& name, AnsiString& value,
                     char delimiter);
AnsiString Join(const TStringDynArray& items, char delimiter);
// The integers in decimal joined by "," (nil or count <= 0: "").
AnsiString IntsToComma(const Integer* values, Integer count);
// Appends delimiter (when s is not empty), then item.
void AddDelim(AnsiString& s, const AnsiString& item, const AnsiString& delimiter);
AnsiString ConcatWords(const AnsiString& a, const AnsiString& b, const AnsiString& separator);
void AddPChar(AnsiString& s, const char* chars, Integer count);
// "(condition) operator (filter)", or whichever of the two is not empty.
AnsiString AddFilter(const AnsiString& condition, const AnsiString& filter, const AnsiString& op);
AnsiString AddAndFilter(const AnsiString& condition, const AnsiString& filter);

// ---- Replacing

// Every occurrence, without case.
void ReplaceText(AnsiString& s, const AnsiString& oldText, const AnsiString& newText);
// Replaces the last occurrence (rfReplaceAll: then every earlier one, right to left, none
// overlapping a replaced one). Returns the count with rfReplaceAll, else the position
// replaced (0 when none).
Integer StrReplaceLast(AnsiString& s, const AnsiString& oldText, const AnsiString& newText,
                       TReplaceFlags flags);

// The character at position k of from becomes to[k], or is deleted when to is shorter.
AnsiString ReplaceChars(const AnsiString& s, const AnsiString& from, const AnsiString& to);
// Every member becomes newChar, or is deleted when newChar is #0.
AnsiString ReplaceCharsByChar(const AnsiString& s, const TCharSet& set, char newChar);
AnsiString ReplaceCharsByChar(const AnsiString& s, const AnsiString& chars, char newChar);
AnsiString ReplaceCharsByChar(const AnsiString& s, char oldChar, char newChar);

// ---- Character sets as text

// Mode 0: the members in ascending order; mode 1: ranges "a..z", "#" + code for members
// below '!', for '#' and for a digit that directly follows such an item.
AnsiString CharSet2Str(const TCharSet& set, Integer mode);
TCharSet Str2CharSet(const AnsiString& text, Integer mode);

// ---- String builders
// s is a buffer whose length is its capacity; n, held by the caller, is the used length.
// Growth happens only when s is too short: to the needed length + n div 64, rounded up to a
// multiple of 256. The caller sets s's length to n when done.

void SBStr(AnsiString& s, const AnsiString& text, Integer& n);
void SBChar(AnsiString& s, char ch, Integer& n);
void SBChar(AnsiString& s, char ch1, char ch2, Integer& n);
// count < 0: up to the terminator.
void SBPChar(AnsiString& s, const char* chars, Integer count, Integer& n);
void SBInt(AnsiString& s, Integer value, Integer& n);
// The delimiter, then the item; a negative n marks the first item (no delimiter).
void AddDelim(AnsiString& s, const AnsiString& item, Integer& n, char delimiter);

// ---- Tests

// 0 when the pairs (opening characters; closers by BackChar) balance outside quotes, else
// the position of the fault (length + 1 for one left open) with ch the character at fault.
Integer BracesTest(const AnsiString& s, char& ch, const AnsiString& pairs);
// The position of the first character suggesting mixed Latin and Cyrillic letters, or 0.
Integer BadIdTest(const AnsiString& s);
// The Latin and the Cyrillic letters that look alike (1251).
extern const TCharSet LatinLookAlikes;
extern const TCharSet CyrillicLookAlikes;
