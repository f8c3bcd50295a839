/*
 * Finds published properties and methods by name at run time and converts property values to and
 * from names. A lookup starts at the table the object's virtual PropTable() or MethodTable()
 * returns and follows Parent links upward, so the most derived entry is met first. Accessors
 * called with a property name resolve it to a TPropInfo and pass that to the overload taking the
 * entry, which calls the function pointers stored in it. The enumeration and set helpers translate
 * between ordinals or bits and EnumNames, and the templates that build the entries call back into
 * them. Values refused here are reported through PropertyError.
 */
#include "platform/classes/TypInfo.h"

#include "platform/classes/Components.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

// Root of the property chain: the null Parent ends the lookup loops. A function-local static is
// built on first call, so a descendant's table can take its address whatever the order in which
// sources are initialised.
const TPropTable& TPersistent::StaticPropTable() {
    static const TPropTable table{nullptr, {}};
    return table;
}

const TPropTable& TPersistent::PropTable() const {
    return StaticPropTable();
}

const TMethodTable& TPersistent::StaticMethodTable() {
    static const TMethodTable table{nullptr, {}};
    return table;
}

const TMethodTable& TPersistent::MethodTable() const {
    return StaticMethodTable();
}

// Returns the address of the table entry, the form TBoundMethod::Code holds, not a callable
// address. A descendant's method hides an ancestor's of the same name.
const TMethodEntry* TPersistent::MethodAddress(const AnsiString& Name) const {
    if (Name.empty()) return nullptr;
    for (const TMethodTable* t = &MethodTable(); t; t = t->Parent)
        for (const TMethodEntry& m : t->Methods)
            if (SameText(m.Name, Name)) return &m;
    return nullptr;
}

// Matches by entry address, so a copy of an entry or one from an unrelated class gives "".
AnsiString TPersistent::MethodName(const TMethodEntry* Code) const {
    if (!Code) return AnsiString();
    for (const TMethodTable* t = &MethodTable(); t; t = t->Parent)
        for (const TMethodEntry& m : t->Methods)
            if (&m == Code) return m.Name;
    return AnsiString();
}

// Must not return: callers such as Find dereference or call through a pointer straight after the
// check that leads here.
void PropertyError(const char* Msg, const AnsiString& Arg) {
    throw EPropertyError(Format(Msg, {Arg}));
}

const TPropInfo* GetPropInfo(const TPersistent* Instance, const AnsiString& PropName) {
    if (!Instance) return nullptr;
    for (const TPropTable* t = &Instance->PropTable(); t; t = t->Parent)
        for (const TPropInfo& p : t->Props)
            if (SameText(p.Name, PropName)) return &p;
    return nullptr;
}

std::vector<const TPropInfo*> GetPropList(const TPersistent* Instance) {
    std::vector<const TPropTable*> chain;
    for (const TPropTable* t = Instance ? &Instance->PropTable() : nullptr; t; t = t->Parent)
        chain.push_back(t);
    std::vector<const TPropInfo*> result;
    // Tables were collected from the most derived up, so walking backwards puts ancestors first.
    // With an ancestor listing Name, Tag and a descendant listing Tag, Caption, the result is
    // Name, the descendant's Tag, Caption.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const TPropInfo& p : (*it)->Props) {
            bool replaced = false;
            for (const TPropInfo*& q : result)
                if (SameText(q->Name, p.Name)) {
                    q = &p;  // a descendant's entry takes its ancestor's place
                    replaced = true;
                }
            if (!replaced) result.push_back(&p);
        }
    }
    return result;
}

std::vector<const TPropInfo*> GetPropList(const TPersistent* Instance,
                                          std::initializer_list<TTypeKind> Kinds) {
    std::vector<const TPropInfo*> result;
    for (const TPropInfo* p : GetPropList(Instance))
        for (TTypeKind k : Kinds)
            if (p->Kind == k) {
                result.push_back(p);
                // Stops at the first match, so a kind given twice does not add the property twice.
                break;
            }
    return result;
}

bool IsPublishedProp(const TPersistent* Instance, const AnsiString& PropName) {
    return GetPropInfo(Instance, PropName) != nullptr;
}

namespace {
// Turns a failed lookup, a null Instance included, into an exception, so the by-name overloads can
// use the reference unchecked.
const TPropInfo& Find(const TPersistent* Instance, const AnsiString& PropName) {
    const TPropInfo* info = GetPropInfo(Instance, PropName);
    if (!info) PropertyError(SUnknownProperty, PropName);
    return *info;
}
}  // namespace

// Info must come from the table chain of Instance's class: the stored accessor casts to the
// publishing class without a check.
Variant GetPropValue(const TPersistent* Instance, const TPropInfo& Info) {
    return Info.GetVariant(Instance, Info);
}

void SetPropValue(TPersistent* Instance, const TPropInfo& Info, const Variant& Value) {
    // Events have no SetVariant either, so writing one here raises the read-only error;
    // SetMethodProp is their way in.
    if (!Info.SetVariant) PropertyError(SReadOnlyProperty);
    Info.SetVariant(Instance, Info, Value);
}

Variant GetPropValue(const TPersistent* Instance, const AnsiString& PropName) {
    return GetPropValue(Instance, Find(Instance, PropName));
}

void SetPropValue(TPersistent* Instance, const AnsiString& PropName, const Variant& Value) {
    SetPropValue(Instance, Find(Instance, PropName), Value);
}

AnsiString GetPropText(const TPersistent* Instance, const TPropInfo& Info) {
    return Info.GetText(Instance, Info);
}

void SetPropText(TPersistent* Instance, const TPropInfo& Info, const AnsiString& Value) {
    if (!Info.SetText) PropertyError(SReadOnlyProperty);
    Info.SetText(Instance, Info, Value);
}

AnsiString GetPropText(const TPersistent* Instance, const AnsiString& PropName) {
    return GetPropText(Instance, Find(Instance, PropName));
}

void SetPropText(TPersistent* Instance, const AnsiString& PropName, const AnsiString& Value) {
    SetPropText(Instance, Find(Instance, PropName), Value);
}

Int64 GetOrdProp(const TPersistent* Instance, const TPropInfo& Info) {
    if (!Info.GetOrd) PropertyError(SInvalidPropertyValue);
    return Info.GetOrd(Instance);
}

TBoundMethod GetMethodProp(const TPersistent* Instance, const TPropInfo& Info) {
    if (Info.Kind != tkMethod || !Info.GetMethod) PropertyError(SInvalidPropertyValue);
    return Info.GetMethod(Instance);
}

void SetMethodProp(TPersistent* Instance, const TPropInfo& Info, const TBoundMethod& Value) {
    if (Info.Kind != tkMethod || !Info.SetMethod) PropertyError(SInvalidPropertyValue);
    // A null Code skips the checks and clears the event. Otherwise they must all hold, because
    // MethodThunk later casts Call to the event's own signature, and a mismatch would be undefined
    // behaviour. The type_info objects are compared by value, as one type may have several.
    if (Value.Code) {
        // The caller casts Data to the method's class and passes the event's arguments.
        if (!Value.Data || !Value.Data->InheritsFrom(Value.Code->Owner) || !Info.Signature ||
            *Value.Code->Signature != *Info.Signature)
            PropertyError(SInvalidPropertyValue);
    }
    Info.SetMethod(Instance, Value);
}

bool IsStoredProp(const TPersistent* Instance, const TPropInfo& Info) {
    return !Info.Stored || Info.Stored(Instance);
}

bool IsDefaultPropValue(const TPersistent* Instance, const TPropInfo& Info) {
    if (Info.Kind == tkMethod) return Info.GetMethod(Instance).Code == nullptr;
    // Covers integers, enumerations, Booleans and sets. Tag, published with default 0, is at its
    // default when it reads 0 and not when it reads 5; a property marked NoDefault is never at its
    // default.
    if (Info.GetOrd) return Info.Default != NoDefault && Info.GetOrd(Instance) == Info.Default;
    Variant v = Info.GetVariant(Instance, Info);
    switch (Info.Kind) {
        case tkFloat:
            return v.AsDouble() == 0.0;
        case tkLString:
        case tkString:
        case tkWString:
            return v.AsString().empty();
        case tkVariant:
            return v.IsEmpty();
        case tkClass:
            // ToVariant wraps an object reference with OfAny, so nil shows as a null pointer
            // inside the Variant, not as an empty Variant.
            return v.Data().VAny == nullptr;
        default:
            return false;
    }
}

AnsiString GetEnumName(const TPropInfo& Info, Integer Value) {
    if (!Info.EnumNames || Value < 0 || Value >= Info.EnumCount) return AnsiString();
    return Info.EnumNames[Value];
}

Integer GetEnumValue(const TPropInfo& Info, const AnsiString& Name) {
    for (Integer i = 0; i < Info.EnumCount; ++i)
        if (SameText(Info.EnumNames[i], Name)) return i;
    return -1;
}

AnsiString SetToString(const TPropInfo& Info, uint64_t Bits) {
    AnsiString r;
    // The limit of 64 keeps the shift defined. Bits without a name are dropped: with names a, b,
    // c, bits 5 give "a,c".
    for (Integer i = 0; i < Info.EnumCount && i < 64; ++i) {
        if (!(Bits & (uint64_t(1) << i))) continue;
        if (!r.empty()) r += ',';
        r += Info.EnumNames[i];
    }
    return r;
}

uint64_t StringToSet(const TPropInfo& Info, const AnsiString& Value) {
    AnsiString s = Trim(Value);
    if (!s.empty() && s.front() == '[') {
        if (s.back() != ']') PropertyError(SInvalidPropertyValue);
        s = s.substr(1, s.size() - 2);
    }
    uint64_t bits = 0;
    size_t p = 0;
    // With names a, b, c, "[a, c]" becomes "a, c": the first pass sets bit 0, the second trims "
    // c" and sets bit 2, giving 5. The <= allows a last pass at the end of the string, where an
    // empty name is accepted, so "" and "[]" give 0.
    while (p <= s.size()) {
        size_t e = s.find(',', p);
        if (e == AnsiString::npos) e = s.size();
        AnsiString name = Trim(s.substr(p, e - p));
        if (!name.empty()) {
            Integer v = GetEnumValue(Info, name);
            if (v < 0 || v >= 64) PropertyError(SInvalidPropertyValue);
            bits |= uint64_t(1) << v;
        } else if (e < s.size()) {
            PropertyError(SInvalidPropertyValue);  // an empty name between commas
        }
        p = e + 1;
    }
    return bits;
}

namespace typinfo_detail {

Int64 EnumFromVariant(const TPropInfo& info, const Variant& v) {
    Integer n;
    if (const AnsiString* s = v.StrPtr()) {
        n = GetEnumValue(info, *s);
    } else if (v.VType() == varOleStr) {
        n = GetEnumValue(info, v.AsString());
    } else if (v.VType() == varBoolean) {
        n = v.AsBoolean() ? 1 : 0;
    } else {
        n = v.AsInteger();
    }
    // Also catches the -1 that GetEnumValue returns for an unknown name. Strings are looked up as
    // names only, so "1" is not read as an ordinal.
    if (n < 0 || n >= info.EnumCount) PropertyError(SInvalidPropertyValue);
    return n;
}

uint64_t SetFromVariant(const TPropInfo& info, const Variant& v) {
    if (v.StrPtr() || v.VType() == varOleStr) return StringToSet(info, v.AsString());
    Int64 bits = v.AsInt64();
    // Mask of the named bits: 3 names give 7, so 5 passes and 8 is refused. A full 64 is handled
    // apart because shifting by 64 is undefined.
    uint64_t all = info.EnumCount >= 64 ? ~uint64_t(0) : (uint64_t(1) << info.EnumCount) - 1;
    if (bits < 0 || (uint64_t(bits) & ~all)) PropertyError(SInvalidPropertyValue);
    return uint64_t(bits);
}

// Null and objects that are not components give "".
AnsiString ObjectText(const TObject* obj) {
    if (auto* c = dynamic_cast<const TComponent*>(obj)) return c->Name();
    return AnsiString();
}

}  // namespace typinfo_detail

// ---- the platform classes' own tables ---------------------------------------------------

namespace {
// Makes IsStoredProp answer false whatever the value, while the property stays readable and
// writable by name.
bool NeverStored(const TObject*) {
    return false;
}
}  // namespace

const TPropTable& TComponent::StaticPropTable() {
    // The name travels beside the properties in component streams, so it is not stored.
    static const TPropTable table{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&TComponent::Name, &TComponent::SetName>("Name", NoDefault, &NeverStored),
         PublishedProp<&TComponent::Tag, &TComponent::SetTag>("Tag", 0)}};
    return table;
}
