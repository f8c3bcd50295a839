// zvDBUtils: the library's field classes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/zvSysStr.h"
#include "core/zvUtils.h"
#include "data/zvDBUtils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

// ---- TLongStringField --------------------------------------------------------------------

void TLongStringField::CheckTypeSize(Integer Value) {
    // Any size the buffer arithmetic (size + 1) can hold.
    if (Value < 0 || Value == INT32_MAX) DatabaseError(SInvalidFieldSize);
}

// Reads the raw bytes into a zeroed buffer and cuts the text at its first NUL. A false result from
// GetData gives an empty string. The terminator is forced at index Size, so a value filling the
// whole field still ends there: with Size 10 the buffer has 12 bytes and byte 10 is set to zero.
AnsiString TLongStringField::GetAsString() const {
    const size_t size = size_t(Size());
    std::vector<char> buf(size + 2, '\0');
    if (!GetData(buf.data())) return AnsiString();
    buf[size] = '\0';
    if (Transliterate() && buf[0] != '\0') DataSet()->Translate(buf.data(), buf.data(), false);
    return AnsiString(buf.data());
}

Variant TLongStringField::GetAsVariant() const {
    if (IsNull()) return Null;
    return Variant(GetAsString());
}

// Text longer than Size is cut without an error: with Size 5, "abcdefg" is stored as "abcde". The
// zeroed buffer supplies the terminator and clears the bytes after a shorter text.
void TLongStringField::SetAsStringImpl(const AnsiString& v) {
    const size_t size = size_t(Size());
    std::vector<char> buf(size + 1, '\0');
    std::memcpy(buf.data(), v.data(), std::min(v.size(), size));
    if (Transliterate() && buf[0] != '\0') DataSet()->Translate(buf.data(), buf.data(), true);
    SetData(buf.data());
}

// ---- TBoolField --------------------------------------------------------------------------

namespace {

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
Smallint Clamp16(Int64 v) {
    return Smallint(std::clamp<Int64>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

// A nonzero number counts as true, and a null field reads as 0 and so as false.
bool TBoolField::GetAsBoolean() const {
    return GetAsInteger() != 0;
}

Integer TBoolField::GetAsInteger() const {
    Smallint v = 0;
    if (!GetData(&v)) return 0;
    return v;
}

void TBoolField::SetAsIntegerImpl(Integer v) {
    // A plain cast would turn 65536 into 0 and so a true value into false; clamping keeps it
    // nonzero.
    Smallint x = Clamp16(v);
    SetData(&x);
}

// The fraction is dropped, so 0.9 stores 0. The clamp must come before the cast, because
// converting an out-of-range double to Integer is undefined; 1e12 ends as 32767 after both clamps.
// NaN has no place in that range and raises an error.
void TBoolField::SetAsFloatImpl(double v) {
    if (std::isnan(v)) DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    SetAsIntegerImpl(Integer(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX))));
}

// Text that reads as a whole number is stored as that number, so "2" keeps its value instead of
// becoming a plain true. Other text is left to the base class.
void TBoolField::SetAsStringImpl(const AnsiString& v) {
    Int64 n;
    if (TryStrToInt64(Trim(v), n)) {
        Smallint x = Clamp16(n);
        SetData(&x);
        return;
    }
    TBooleanField::SetAsStringImpl(v);
}

// Whole numbers pass through Int64 so that a large unsigned value meets the clamp with its sign
// intact. Fractional types share the NaN and truncation rules of SetAsFloatImpl.
void TBoolField::SetVarValue(const Variant& v) {
    switch (v.VType()) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64: {
            Smallint x = Clamp16(v.AsInt64());
            SetData(&x);
            return;
        }
        case varSingle:
        case varDouble:
        case varCurrency:
            SetAsFloatImpl(v.AsDouble());
            return;
        default:
            TBooleanField::SetVarValue(v);
    }
}

TWordBoolField::TWordBoolField(TComponent* AOwner) : TBoolField(AOwner) {
    // The declared type matches the two-byte Smallint buffer that the inherited getters and
    // setters pass to GetData and SetData.
    SetDataType(ftSmallint);
}

// ---- TStringsField -----------------------------------------------------------------------

TStringsField::TStringsField(TComponent* AOwner) : TIntegerField(AOwner), Items_(new TStringList) {
    SetAlignment(taLeftJustify);
    TFieldChars all;
    all.set();
    // The base is an integer field, but users may type item names here, so every character has to
    // be accepted.
    SetValidChars(all);
    // The handler captures this, which holds because the field owns Items_ and deletes it in its
    // destructor.
    Items_->OnChange = [this](TObject*) {
        if (OnItemsChange) OnItemsChange(this);
    };
}

TStringsField::~TStringsField() {
    delete Items_;
}

// The lines are copied into the field's own list, so the caller keeps ownership of Value. Null
// empties the list.
void TStringsField::SetItems(const TStrings* Value) {
    if (Value)
        Items_->Assign(Value);
    else
        Items_->Clear();
}

// Gives the number stored in the field for an item. With an offset of 1, the first line of a plain
// list gives 1, while the line "5=Red" of a value list gives 6. A bad index or an unreadable
// number gives -1, and a negative number is returned without the offset.
Integer TStringsField::ItemValue(Integer Index) const {
    if (Index < 0 || Index >= Items_->Count()) return -1;
    Integer v = Index;
    if (ValueList_) v = StrToIntDef(Trim(Items_->Names(Index)), -1);
    return v < 0 ? v : v + OffsetItems_;
}

AnsiString TStringsField::ItemName(Integer Index) const {
    if (Index < 0 || Index >= Items_->Count()) return AnsiString();
    return ValueList_ ? Items_->ValueFromIndex(Index) : Items_->Strings(Index);
}

// Turns an item's text into its stored number, the reverse of CheckValue. Value is left untouched
// when the result is false.
bool TStringsField::FindValue(const AnsiString& Text, Integer& Value) const {
    if (ValueList_) {
        for (Integer i = 0; i < Items_->Count(); ++i) {
            // The first line with this text decides: if its number cannot be read the search
            // fails, even when a later line has the same text.
            if (!AnsiSameText(Items_->ValueFromIndex(i), Text)) continue;
            Integer n;
            if (!TryStrToInt(Trim(Items_->Names(i)), n)) return false;
            Value = n + OffsetItems_;
            return true;
        }
        return false;
    }
    Integer i = Items_->IndexOf(Text);
    if (i < 0) return false;
    Value = i + OffsetItems_;
    return true;
}

// Finds the item for a stored number; -1 and an empty Text mean that none matches. With an offset
// of 1 in a plain list, value 1 gives index 0. The subtraction is done in Int64 so that extreme
// values cannot overflow.
Integer TStringsField::CheckValue(Integer Value, AnsiString& Text) const {
    const Int64 raw = Int64(Value) - OffsetItems_;
    Integer index = -1;
    if (ValueList_) {
        for (Integer i = 0; i < Items_->Count(); ++i) {
            Integer n;
            if (TryStrToInt(Trim(Items_->Names(i)), n) && n == raw) {
                index = i;
                break;
            }
        }
    } else if (raw >= 0 && raw < Items_->Count()) {
        index = Integer(raw);
    }
    Text = index >= 0 ? ItemName(index) : AnsiString();
    return index;
}

// In a bit list the value is a set of items rather than one item, so there is no single line to
// look up.
bool TStringsField::IsValidValue(Integer Value) const {
    if (BitList_) return true;
    AnsiString text;
    return CheckValue(Value, text) >= 0;
}

// Fills List with stored numbers, not indexes, in the order of the item names. The numbers are
// packed into the pointers themselves, so there is nothing to free. Equal names keep their list
// order. For a bit list the result is false and List is left empty.
bool TStringsField::GetOrderMap(TList* List) const {
    if (!List) return false;
    List->Clear();
    if (BitList_) return false;
    std::vector<Integer> order(size_t(Items_->Count()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = Integer(i);
    std::stable_sort(order.begin(), order.end(), [&](Integer a, Integer b) {
        return AnsiCompareText(ItemName(a), ItemName(b)) < 0;
    });
    for (Integer i : order)
        List->Add(reinterpret_cast<Pointer>(static_cast<NativeInt>(ItemValue(i))));
    return true;
}

namespace {

// The range test must come first, as shifting by 32 or more is undefined. The unsigned cast lets
// bit 31 be tested like the others.
bool BitOf(Integer set, Integer v) {
    return v >= 0 && v < 32 && (static_cast<uint32_t>(set) >> v & 1u) != 0;
}

}  // namespace

void TStringsField::GetText(AnsiString& Text, bool DisplayText) const {
    if (IsNull()) {
        Text.clear();
        return;
    }
    if (Items_->Count() == 0) {
        TIntegerField::GetText(Text, DisplayText);
        return;
    }
    const Integer value = AsInteger();
    // With no offset in a plain list, value 5 has bits 0 and 2 set and shows the first and third
    // names joined by a comma.
    if (BitList_) {
        Text.clear();
        for (Integer i = 0; i < Items_->Count(); ++i) {
            const Integer v = ItemValue(i);
            if (v < 0 || !BitOf(value, v)) continue;
            if (!Text.empty()) Text += ',';
            Text += ItemName(i);
        }
        return;
    }
    AnsiString name;
    // A number with no matching item is shown as digits, so the user still sees what is stored.
    Text = CheckValue(value, name) >= 0 ? name : IntToStr(value);
}

void TStringsField::SetTextImpl(const AnsiString& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    Integer number;
    // A number is taken as the stored value itself, offset included; names are searched when the
    // text is not a number.
    if (!TryStrToInt(Trim(Value), number)) {
        if (BitList_) {
            uint32_t set = 0;
            std::unique_ptr<TStringList> parts(new TStringList);
            SplitStr(Value, ',', parts.get());
            for (Integer i = 0; i < parts->Count(); ++i) {
                Integer v;
                // Unknown names and bits outside 0..31 are skipped, and the remaining names still
                // form the set.
                if (FindValue(Trim(parts->Strings(i)), v) && v >= 0 && v < 32) set |= 1u << v;
            }
            SetAsInteger(Integer(set));
            return;
        }
        Integer v;
        if (FindValue(Value, v))
            SetAsInteger(v);
        else
            Clear();
        return;
    }
    // A number that matches no item is ignored and the field keeps its previous value, whereas an
    // unknown single name clears it.
    if (IsValidValue(number)) SetAsInteger(number);
}
