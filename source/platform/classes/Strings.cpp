/*
 * Implements string lists in two layers: TStrings builds text, name/value, delimited and stream
 * forms from a few primitives such as Get, Insert and Delete, and TStringList supplies those
 * primitives over a vector of string and object pairs. Changes are bracketed by Changing and
 * Changed, and BeginUpdate/EndUpdate pairs nest so that a bulk operation notifies once. File and
 * stream loading ends in SetTextStr, and both delimited setters end in SplitDelimited. A sorted
 * TStringList relies on its items following CompareStrings, because Find searches them by halving;
 * direct inserts and text changes are therefore refused while it is sorted.
 */
#include "platform/classes/Strings.h"

#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Takes an unsigned char so that bytes from 0x80 up, letters in a 1251 text, do not compare as
// negative. Zero is included so that scans using this test stop at the terminator.
inline bool IsBlankOrNul(unsigned char c) {
    return c <= ' ';
}

// Text of Value quoted with Quote, each Quote inside doubled.
AnsiString QuotedStr(const AnsiString& value, char quote) {
    AnsiString r;
    r.reserve(value.size() + 2);
    r += quote;
    for (char c : value) {
        r += c;
        if (c == quote) r += quote;
    }
    r += quote;
    return r;
}

// Reads a quoted item starting at p (on the opening quote) and leaves p after the closing
// quote. A quote without its closing partner takes the rest of the text.
AnsiString ExtractQuoted(const char*& p, char quote) {
    AnsiString r;
    ++p;
    while (*p) {
        if (*p == quote) {
            // A doubled quote stands for one quote character. From "a""b",c the result is a"b, and
            // p is left on the comma.
            if (p[1] == quote) {
                r += quote;
                p += 2;
                continue;
            }
            ++p;
            return r;
        }
        r += *p++;
    }
    return r;
}

}  // namespace

// ---- TStrings -------------------------------------------------------------------------

void TStrings::Error(const char* Msg, Integer Data) {
    throw EStringListError(Format(Msg, {Data}));
}

Integer TStrings::Add(const AnsiString& S) {
    Integer result = GetCount();
    Insert(result, S);
    return result;
}

Integer TStrings::AddObject(const AnsiString& S, TObject* AObject) {
    Integer result = Add(S);
    PutObject(result, AObject);
    return result;
}

// Items are added one by one with their object pointers, so both lists then refer to the same
// objects. The scope exit ends the update even when an add throws.
void TStrings::AddStrings(const TStrings* Strings) {
    BeginUpdate();
    TScopeExit endUpdate([&] { EndUpdate(); });
    for (Integer i = 0; i < Strings->GetCount(); ++i)
        AddObject(Strings->Get(i), Strings->GetObject(i));
}

// Takes over the content and the delimiter, quote and separator characters; sorting and duplicate
// settings are not touched here. A source that is not a TStrings is passed to TPersistent.
void TStrings::Assign(const TPersistent* Source) {
    if (auto* src = dynamic_cast<const TStrings*>(Source)) {
        BeginUpdate();
        TScopeExit endUpdate([&] { EndUpdate(); });
        Clear();
        delimiter_ = src->delimiter_;
        quoteChar_ = src->quoteChar_;
        nameValueSeparator_ = src->nameValueSeparator_;
        AddStrings(src);
        return;
    }
    TPersistent::Assign(Source);
}

void TStrings::BeginUpdate() {
    // Called while the count is still 0, since TStringList::Changing notifies only at 0.
    if (updateCount_ == 0) SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate() {
    // Lowered first, for the same reason: the outermost EndUpdate must reach SetUpdateState with
    // the count at 0 for Changed to notify.
    --updateCount_;
    if (updateCount_ == 0) SetUpdateState(false);
}

void TStrings::InsertObject(Integer Index, const AnsiString& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings::Exchange(Integer Index1, Integer Index2) {
    BeginUpdate();
    TScopeExit endUpdate([&] { EndUpdate(); });
    // The first string and object are held in locals, because the following Put overwrites their
    // place.
    AnsiString s = Get(Index1);
    TObject* o = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, o);
}

// NewIndex counts positions after the removal, so it is where the item ends up: moving index 0 to
// 2 in a, b, c, d gives b, c, a, d.
void TStrings::Move(Integer CurIndex, Integer NewIndex) {
    if (CurIndex == NewIndex) return;
    BeginUpdate();
    TScopeExit endUpdate([&] { EndUpdate(); });
    AnsiString s = Get(CurIndex);
    TObject* o = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
}

// Compares the strings exactly, case included, whereas IndexOf goes through CompareStrings.
// Objects are ignored.
bool TStrings::Equals(const TStrings* Strings) const {
    Integer n = GetCount();
    if (n != Strings->GetCount()) return false;
    for (Integer i = 0; i < n; ++i)
        if (Get(i) != Strings->Get(i)) return false;
    return true;
}

Integer TStrings::CompareStrings(const AnsiString& S1, const AnsiString& S2) const {
    return AnsiCompareText(S1, S2);
}

Integer TStrings::IndexOf(const AnsiString& S) const {
    for (Integer i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

// The name is what stands before the first separator, so with '=' the line "a=b=c" has the name
// "a". Lines without a separator never match, not even for an empty name.
Integer TStrings::IndexOfName(const AnsiString& Name) const {
    for (Integer i = 0; i < GetCount(); ++i) {
        AnsiString s = Get(i);
        size_t p = s.find(nameValueSeparator_);
        if (p != AnsiString::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

Integer TStrings::IndexOfObject(const TObject* AObject) const {
    for (Integer i = 0; i < GetCount(); ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

// The base keeps no objects: this answers null and PutObject drops what it is given. TStringList
// has its own versions that store them.
TObject* TStrings::GetObject(Integer) const {
    return nullptr;
}

// Replaces by deleting and inserting, so the object is fetched first and put back with the new
// text.
void TStrings::Put(Integer Index, const AnsiString& S) {
    TObject* o = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, o);
}

void TStrings::PutObject(Integer, TObject*) {}

AnsiString TStrings::Names(Integer Index) const {
    AnsiString s = Get(Index);
    size_t p = s.find(nameValueSeparator_);
    return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString TStrings::Values(const AnsiString& Name) const {
    Integer i = IndexOfName(Name);
    if (i < 0) return AnsiString();
    AnsiString s = Get(i);
    // Skips the name and one separator: for "Host=db" and the name "Host" the value starts at
    // index 5. A missing name and an empty value both answer an empty string.
    return s.size() > Name.size() + 1 ? s.substr(Name.size() + 1) : AnsiString();
}

// An empty value removes the line, or does nothing when the name is absent. For a new name an
// empty line is added first, so that both cases end in the same Put.
void TStrings::SetValues(const AnsiString& Name, const AnsiString& Value) {
    Integer i = IndexOfName(Name);
    if (!Value.empty()) {
        if (i < 0) i = Add(AnsiString());
        Put(i, Name + nameValueSeparator_ + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

AnsiString TStrings::ValueFromIndex(Integer Index) const {
    if (Index < 0) return AnsiString();
    AnsiString s = Get(Index);
    size_t n = Names(Index).size() + 1;
    return s.size() > n ? s.substr(n) : AnsiString();
}

void TStrings::SetValueFromIndex(Integer Index, const AnsiString& Value) {
    if (!Value.empty()) {
        // A negative index appends a line, whose name is empty, so it becomes the separator
        // followed by the value.
        if (Index < 0) Index = Add(AnsiString());
        Put(Index, Names(Index) + nameValueSeparator_ + Value);
    } else if (Index >= 0) {
        Delete(Index);
    }
}

// The last string gets a line break too, which lets SetTextStr read the text back without losing
// an empty last line.
AnsiString TStrings::GetTextStr() const {
    AnsiString r;
    for (Integer i = 0; i < GetCount(); ++i) {
        r += Get(i);
        r += "\r\n";
    }
    return r;
}

// CR, LF and CR LF each end one line, so "a\r\n\r\nb" gives "a", "" and "b". A break at the very
// end adds no further empty line.
void TStrings::SetTextStr(const AnsiString& Value) {
    BeginUpdate();
    TScopeExit endUpdate([&] { EndUpdate(); });
    Clear();
    size_t p = 0, n = Value.size();
    while (p < n) {
        size_t start = p;
        while (p < n && Value[p] != '\n' && Value[p] != '\r') ++p;
        Add(Value.substr(start, p - start));
        if (p < n && Value[p] == '\r') ++p;
        if (p < n && Value[p] == '\n') ++p;
    }
}

AnsiString TStrings::CommaText() const {
    // The comma form is the delimited form with ',' and '"' whatever the list's settings.
    Integer n = GetCount();
    // A list with one empty string is written as two quotes, since a bare empty text would read
    // back as an empty list.
    if (n == 1 && Get(0).empty()) return "\"\"";
    AnsiString r;
    for (Integer i = 0; i < n; ++i) {
        AnsiString s = Get(i);
        const char* p = s.c_str();
        while (!(IsBlankOrNul(static_cast<unsigned char>(*p)) || *p == '"' || *p == ',')) ++p;
        // The scan stopped before the terminator, so the string holds a blank, quote or comma and
        // needs quoting. The strings a b and c"d become "a b","c""d". Empty strings in a longer
        // list stay unquoted, as in a,,b.
        if (*p) s = QuotedStr(s, '"');
        if (i) r += ',';
        r += s;
    }
    return r;
}

// Works as CommaText does but with the list's own delimiter and quote, so the text reads back
// correctly only if SetDelimitedText runs with the same two characters.
AnsiString TStrings::DelimitedText() const {
    Integer n = GetCount();
    if (n == 1 && Get(0).empty()) return AnsiString(2, quoteChar_);
    AnsiString r;
    for (Integer i = 0; i < n; ++i) {
        AnsiString s = Get(i);
        const char* p = s.c_str();
        while (
            !(IsBlankOrNul(static_cast<unsigned char>(*p)) || *p == quoteChar_ || *p == delimiter_))
            ++p;
        if (*p) s = QuotedStr(s, quoteChar_);
        if (i) r += delimiter_;
        r += s;
    }
    return r;
}

namespace {
// Splits Value into List at Delimiter and at runs of blanks outside quotes.
void SplitDelimited(TStrings& list, const AnsiString& value, char delimiter, char quote) {
    // Zero is not a blank here, otherwise the skipping loops would run past the terminator.
    auto blank = [](char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; };
    list.BeginUpdate();
    TScopeExit endUpdate([&] { list.EndUpdate(); });
    list.Clear();
    const char* p = value.c_str();
    while (blank(*p)) ++p;
    while (*p) {
        AnsiString s;
        if (*p == quote) {
            s = ExtractQuoted(p, quote);
        } else {
            const char* p1 = p;
            while (static_cast<unsigned char>(*p) > ' ' && *p != delimiter) ++p;
            s.assign(p1, size_t(p - p1));
        }
        list.Add(s);
        while (blank(*p)) ++p;
        if (*p == delimiter) {
            // A delimiter as the last character means one more, empty item, which the outer loop
            // would not see because the text has ended.
            if (p[1] == 0) list.Add(AnsiString());
            do ++p;
            while (blank(*p));
        }
    }
}
}  // namespace

void TStrings::SetCommaText(const AnsiString& Value) {
    SplitDelimited(*this, Value, ',', '"');
}

void TStrings::SetDelimitedText(const AnsiString& Value) {
    SplitDelimited(*this, Value, delimiter_, quoteChar_);
}

void TStrings::LoadFromFile(const AnsiString& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TStrings::SaveToFile(const AnsiString& FileName) const {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

// Takes the bytes from the stream's position to its end. They are read before the list is touched,
// so an exception while reading leaves the old content in place.
void TStrings::LoadFromStream(TStream* Stream) {
    Int64 size = Stream->Size() - Stream->Position();
    if (size > Int64(MaxInt)) throw EReadError(SReadError);
    AnsiString data(size_t(size > 0 ? size : 0), '\0');
    Integer got = data.empty() ? 0 : Stream->Read(data.data(), Integer(data.size()));
    // A short read is not an error; the text is cut to what arrived.
    data.resize(size_t(got > 0 ? got : 0));
    BeginUpdate();
    TScopeExit endUpdate([&] { EndUpdate(); });
    SetTextStr(data);
}

void TStrings::SaveToStream(TStream* Stream) const {
    AnsiString s = GetTextStr();
    // WriteBuffer counts in Integer, so a longer text is refused before the cast.
    if (s.size() > size_t(MaxInt)) throw EWriteError(SWriteError);
    Stream->WriteBuffer(s.data(), Integer(s.size()));
}

// ---- TStringList ----------------------------------------------------------------------

TStringList::~TStringList() {
    // Handlers are detached first, so nothing done while the list is torn down can call them with
    // a half-destroyed sender.
    OnChange = nullptr;
    OnChanging = nullptr;
}

// Error throws, so code after this call may index items_ directly.
void TStringList::CheckIndex(Integer Index) const {
    if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
}

// Silent inside an update; the outermost EndUpdate brings the one notification through
// SetUpdateState.
void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

Integer TStringList::Add(const AnsiString& S) {
    return AddObject(S, nullptr);
}

// Inserts through InsertItem directly, because InsertObject refuses sorted lists. When the list is
// sorted, Find sets result to the insert position even if the string is not found.
Integer TStringList::AddObject(const AnsiString& S, TObject* AObject) {
    Integer result;
    if (!sorted_) {
        result = GetCount();
    } else if (Find(S, result)) {
        switch (duplicates_) {
            case dupIgnore:
                // Answers the index of the string already there; AObject is not stored.
                return result;
            case dupError:
                // Error throws, so control does not fall through to dupAccept.
                Error(SDuplicateString, 0);
            case dupAccept:
                break;
        }
    }
    InsertItem(result, S, AObject);
    return result;
}

// Does no checks of its own: the index must lie between 0 and the count, and in a sorted list it
// must be the one from Find.
void TStringList::InsertItem(Integer Index, const AnsiString& S, TObject* AObject) {
    Changing();
    items_.insert(items_.begin() + Index, TStringItem{S, AObject});
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    Changing();
    // Swapping with an empty vector releases the storage, which clear() would keep. Only the
    // object pointers go; the objects are not deleted. An empty list returns above without
    // notifying.
    std::vector<TStringItem>().swap(items_);
    Changed();
}

void TStringList::Delete(Integer Index) {
    CheckIndex(Index);
    Changing();
    items_.erase(items_.begin() + Index);
    Changed();
}

void TStringList::Exchange(Integer Index1, Integer Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(items_[size_t(Index1)], items_[size_t(Index2)]);
    Changed();
}

// Valid only while the items are in CompareStrings order. Index receives the match, or the place
// where S belongs: looking for "bb" in a, b, c sets it to 2 and answers false.
bool TStringList::Find(const AnsiString& S, Integer& Index) const {
    bool result = false;
    Integer L = 0, H = GetCount() - 1;
    while (L <= H) {
        // Added as unsigned so that the sum of two large indexes cannot overflow.
        Integer I = Integer((unsigned(L) + unsigned(H)) >> 1);
        Integer C = CompareStrings(items_[size_t(I)].FString, S);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                result = true;
                // Without dupAccept any match will do, and since H is now I - 1 this ends the
                // loop. With dupAccept the search goes on to the left, so in a, b, b, c looking
                // for b ends at index 1, the first of the equals.
                if (duplicates_ != dupAccept) L = I;
            }
        }
    }
    Index = L;
    return result;
}

Integer TStringList::IndexOf(const AnsiString& S) const {
    if (!sorted_) return TStrings::IndexOf(S);
    Integer result;
    return Find(S, result) ? result : -1;
}

void TStringList::Insert(Integer Index, const AnsiString& S) {
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(Integer Index, const AnsiString& S, TObject* AObject) {
    if (sorted_) Error(SSortedListError, 0);
    // An index equal to the count is allowed and appends.
    if (Index < 0 || Index > GetCount()) Error(SListIndexError, Index);
    InsertItem(Index, S, AObject);
}

AnsiString TStringList::Get(Integer Index) const {
    CheckIndex(Index);
    return items_[size_t(Index)].FString;
}

TObject* TStringList::GetObject(Integer Index) const {
    CheckIndex(Index);
    return items_[size_t(Index)].FObject;
}

void TStringList::Put(Integer Index, const AnsiString& S) {
    // New text could break the sorted order, so it is refused. PutObject has no such test, because
    // objects play no part in the order.
    if (sorted_) Error(SSortedListError, 0);
    CheckIndex(Index);
    Changing();
    items_[size_t(Index)].FString = S;
    Changed();
}

void TStringList::PutObject(Integer Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    items_[size_t(Index)].FObject = AObject;
    Changed();
}

void TStringList::SetCapacityImpl(Integer NewCapacity) {
    // Only ever enlarges the storage; smaller requests are ignored.
    if (NewCapacity > 0 && size_t(NewCapacity) > items_.capacity())
        items_.reserve(size_t(NewCapacity));
}

Integer TStringList::CompareStrings(const AnsiString& S1, const AnsiString& S2) const {
    return caseSensitive_ ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

// Sorts L to R in place, recursing into the left part and looping on the right. Equal items may
// change their relative order. Compare has to be consistent, because the inner scans have no
// bounds test and stop only on its answers.
void TStringList::QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare) {
    Integer I, J, P;
    do {
        I = L;
        J = R;
        P = Integer((unsigned(L) + unsigned(R)) >> 1);
        do {
            while (Compare(this, I, P) < 0) ++I;
            while (Compare(this, J, P) > 0) --J;
            if (I <= J) {
                std::swap(items_[size_t(I)], items_[size_t(J)]);
                // Compare works on indexes, so P must follow the pivot item when a swap moves it.
                // Sorting c, a, b starts with P at 1; swapping items 0 and 1 moves the pivot a,
                // and P becomes 0.
                if (P == I)
                    P = J;
                else if (P == J)
                    P = I;
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J) QuickSort(L, J, Compare);
        L = I;
    } while (I < R);
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    // A sorted list is left alone, since another order would break Find.
    if (sorted_ || GetCount() <= 1) return;
    Changing();
    QuickSort(0, GetCount() - 1, Compare);
    Changed();
}

void TStringList::Sort() {
    // Uses the same CompareStrings as Find, so the result is ready for binary search.
    CustomSort([](TStringList* list, Integer i1, Integer i2) {
        return list->CompareStrings(list->items_[size_t(i1)].FString,
                                    list->items_[size_t(i2)].FString);
    });
}

void TStringList::SetSorted(bool Value) {
    if (sorted_ == Value) return;
    // Sort must run while sorted_ is still false, because CustomSort does nothing on a sorted
    // list. Switching sorting off keeps the current order.
    if (Value) Sort();
    sorted_ = Value;
}

// The setting changes what CompareStrings answers, so a sorted list is sorted again. sorted_ is
// cleared meanwhile because CustomSort would otherwise return at once.
void TStringList::SetCaseSensitive(bool Value) {
    if (caseSensitive_ == Value) return;
    caseSensitive_ = Value;
    if (sorted_) {
        // A sorted list must follow the new order at once.
        sorted_ = false;
        Sort();
        sorted_ = true;
    }
}

void TStrings::DefineProperties(TFiler* Filer) {
    TPersistent::DefineProperties(Filer);
    // The whole list travels as one string in its text form, so the objects are not part of what
    // is written.
    Filer->DefineProperty(
        "Strings", [this](TReader& Reader) { SetText(Reader.ReadString()); },
        [this](TWriter& Writer) { Writer.WriteString(Text()); }, Count() > 0);
}
