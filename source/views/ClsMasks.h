// ClsMasks: the process-wide table of classifiers (Id, Name and the edit mask that shows a
// code of the classifier, with other keys such as the characters a string code allows), and
// the routines that format a code by a mask and read it back.
//
// The table is read from the library's raw resource "CLSMASKS" and then from the optional
// file AppPath + "ClsMasks.txt", whose entries are merged into it by Id. The text: a
// sequence of objects {Id: 1, Name: Year, Mask: 9999} read by the lax JSON reader as raw
// 8-bit text (keys and values quoted or not; commas optional; a value keeps its backslash
// sequences as written); ToString writes the exact form
//   {"Id": 1,"Name": "Year","Mask": "9999"} CR LF ,{"Id": 2,...} CR LF ...
//
// Codes that do not fit raise instead of being cut: UnFormatCLS64 refuses more digits than
// an Int64 holds, UnFormatCLS a code above the Integer range, FormatCLS a result longer than
// its 40-character buffer (a long mask included). Entries without an Id are written back by
// ToString without their "Id" member, so a table read and written again keeps them.
//
// The table is built on the first call of GlobalHbkDescr and is not locked: the package is
// used from one thread.
#pragma once

#include "core/zvSysStr.h"
#include "core/zvUtilsProps.h"
#include "platform/classes/Lists.h"
#include "platform/classes/RawResources.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/Sets.h"
#include "platform/variant/Variant.h"

// A classifier Id.
using TClsType = int16_t;

enum TClsFormat { cfDelim, cfSpace };
using TClsFormats = TSet<TClsFormat>;

// The size of FormatCLS's output buffer: no formatted code is longer.
constexpr Integer ClsFormatBufferSize = 40;

inline constexpr TResString SClsValueError{65400, "Неверное значение классификатора"_z};
inline constexpr TResString SClsMaskTooLong{
    65401, "Код классификатора по маске \"%s\" длиннее %d символов"_z};

// The digits, Ё, ё and А..я of code page 1251: the base of "Chars" values that begin with
// '+' or '-'.
TCharSet ClsDefaultChars();

// One classifier: Id (0 when its text had none), Name and its other keys as pairs in the
// order read ("Mask", "Chars" and any other key, kept and written back).
class THbkDescr : public TStrPairs {
public:
    ZV_CLASS(THbkDescr, TStrPairs)
    THbkDescr(Integer AId, const AnsiString& AName) : Id(AId), Name(AName) {}

    Integer Id = 0;
    AnsiString Name;

    // No "Chars" pair or an empty one: Chars unchanged. A value beginning with '+' or '-'
    // adds or removes its characters (Str2CharSet's range mode) to or from Chars, which
    // first becomes ClsDefaultChars when it is empty. Any other value replaces Chars.
    void GetValidChars(TCharSet& Chars) const;
};

// The entries in the order first added; the list owns them (an entry taken out is freed).
class THbkDescrList : public TList {
public:
    ZV_CLASS(THbkDescrList, TList)
    THbkDescrList() = default;
    ~THbkDescrList() override;

    THbkDescr* Get(Integer Index) const { return static_cast<THbkDescr*>(TList::Get(Index)); }
    void Put(Integer Index, THbkDescr* Item) { TList::Put(Index, Item); }

    // The first entry with that Id, or with that Name compared without case; nil if none.
    THbkDescr* Find(Integer Id) const;
    THbkDescr* Find(const AnsiString& Name) const;
    // Integer Variants by Id; any other Variant as text: by Id when it reads as a non-zero
    // integer, else by Name.
    THbkDescr* FindBy(const Variant& Cls) const;
    // The entry with that Id, appended with an empty Name when missing.
    THbkDescr* NewDescr(Integer Id);

    // Reads the text and merges its entries; false (nothing changes) for an empty text.
    // Raises EJSONError for a text nested deeper than the JSON reader allows.
    bool Parse(const AnsiString& Text);
    AnsiString ToString() const;

    void LoadFromFile(const AnsiString& FileName);
    // The whole stream from position 0.
    void LoadFromStream(TStream* Stream);
    // A raw data resource of the module (nil: the package's own).
    void LoadFromResource(const AnsiString& Name, HMODULE Instance);

protected:
    void Notify(Pointer Ptr, TListNotification Action) override;
};

// The process-wide table, built on the first call: the resource "CLSMASKS", then the file
// AppPath + "ClsMasks.txt" (missing: nothing; unreadable: one GlobalAlert "Error reading "
// + the path + CR LF + the message, and the entries read so far stay).
THbkDescrList* GlobalHbkDescr();

// The "Mask" of the classifier (an Id or a Name); empty when not found.
AnsiString GetEditMask(const Variant& Cls);

// Formats a code by the mask from the right: placeholders (0 9 # A a C c L l, the digits 1-8
// and Cyrillic letters) take the value's digits ('#' takes one and shows nothing), other
// characters are written when WithLiterals (but '!', '<', '>' never); digits beyond the
// mask stand on the left. A negative value gives the empty string. Raises when the result
// would not fit ClsFormatBufferSize characters.
AnsiString FormatCLS(Int64 Value, const AnsiString& Mask, bool WithLiterals);
// The value rounded to the nearest integer (halves to even); a value out of the Int64 range
// raises SClsValueError.
AnsiString FormatCLS(double Value, const AnsiString& Mask, bool WithLiterals);
AnsiString FormatCLSType(Int64 Value, const Variant& Cls, bool WithLiterals);
// The digits of the text (a blank counts as 0, other characters are skipped), with the '#'
// positions of the mask put back as zeros when the text has fewer digits than the mask.
// Raises SClsValueError for an empty text, for a text without a digit or blank (it holds no
// code) and for a code beyond the Int64 range.
Int64 UnFormatCLS64(const AnsiString& Text, const AnsiString& Mask);
// The same for a code in the Integer range; a longer code raises SClsValueError.
Integer UnFormatCLS(const AnsiString& Text, const AnsiString& Mask);
// The value aligned to the right of the mask (its part before the first ';'): missing
// leading positions '0' (blanks with cfSpace), extra leading characters dropped, literals
// written with cfDelim. An empty mask gives the value.
AnsiString FormatClsStr(const AnsiString& Value, const AnsiString& Mask, TClsFormats Formats);
AnsiString FormatClsStr(const AnsiString& Value, const AnsiString& Mask, bool WithLiterals);
// The code characters of the text (blanks as '0', separators dropped), padded with '0' to
// the mask's length or cut to its rightmost MaskLength characters; at most 255 characters.
AnsiString UnFormatClsStr(const AnsiString& Text, const AnsiString& Mask);

// "ctNone" and "Obsolete" give 0; else the identifier less its first two characters is
// looked up by Name.
bool IdentToClsType(const AnsiString& Ident, Integer& Id);
// 0 gives "ctNone"; a known Id "ct" + its Name.
bool ClsTypeToIdent(Integer Id, AnsiString& Ident);

void ClsMasks_Init();
void ClsMasks_Done();
