// Published properties: a table per class of the properties that component streaming and
// state texts read and write by name; and a table per class of its published methods, the
// targets of event properties by name.
//
// A class publishes with ZV_PUBLISHED() in its declaration and defines StaticPropTable()
// in its source, listing its own properties (PublishedProp<&C::Getter, &C::Setter>(...))
// and naming its parent's table; the table is built on first use. Each property has a
// name, a kind, accessors as Variant and as text, an ordinal default (NoDefault when none)
// and an optional stored test. Enumerations and sets carry their value names (Boolean
// properties are enumerations named "False" and "True"). Names compare without case.
//
// As Variant, enumerations and sets read as their names (sets as "a,b"), and take a name
// or an ordinal; as text, numbers use the format settings. A missing property raises
// EPropertyError "Property X does not exist", a write to a read-only one "Property is
// read-only", a value that does not fit "Invalid property value".
//
// Events: an event property (PublishedEvent<&C::OnClick>, kind tkMethod) holds a
// std::function; as a TBoundMethod it answers the published method it was bound to through
// SetMethodProp (nil when unassigned or assigned any other callable). A class publishes
// methods with ZV_PUBLISHED_METHODS() and StaticMethodTable() listing
// PublishedMethod<&C::Method>("Method") and naming its parent's table. A method binds to an
// event only when their parameter lists are the same and the object is of the method's
// class; otherwise "Invalid property value". As text an event reads as the method's name.
#pragma once

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/classes/Persistent.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/Sets.h"
#include "platform/variant/Variant.h"

enum TTypeKind : Byte {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray
};

// The "no default" mark of ordinal properties.
constexpr Int64 NoDefault = Int64(0x80000000);

// A published method: its name, its class, the type of its parameter list (typeid of
// void(Args...)) and a caller void (*)(TObject* Self, Args...) stored untyped.
struct TMethodEntry {
    const char* Name;
    TClass Owner;
    const std::type_info* Signature;
    void (*Call)();
};

struct TMethodTable {
    const TMethodTable* Parent;
    std::vector<TMethodEntry> Methods;
};

// A method pointer of an event property (the platform's TMethod, by published method): a
// published method and the object it is called on.
struct TBoundMethod {
    const TMethodEntry* Code = nullptr;
    TObject* Data = nullptr;
    bool operator==(const TBoundMethod&) const = default;
};

struct TPropInfo {
    const char* Name;
    TTypeKind Kind;
    Variant (*GetVariant)(const TObject* Instance, const TPropInfo& Info);
    void (*SetVariant)(TObject* Instance, const TPropInfo& Info,
                       const Variant& Value);  // nil: read-only
    AnsiString (*GetText)(const TObject* Instance, const TPropInfo& Info);
    void (*SetText)(TObject* Instance, const TPropInfo& Info,
                    const AnsiString& Value);  // nil: read-only
    // The ordinal value (integers, Booleans, enumerations, set bits); nil for other kinds.
    Int64 (*GetOrd)(const TObject* Instance);
    Int64 Default;
    bool (*Stored)(const TObject* Instance);  // nil: always stored
    const char* const* EnumNames;             // enumerations and sets
    Integer EnumCount;
    TClass PropClass;  // tkClass
    // tkMethod: the bound method and the event's parameter list.
    TBoundMethod (*GetMethod)(const TObject* Instance);
    void (*SetMethod)(TObject* Instance, const TBoundMethod& Value);
    const std::type_info* Signature;
    // tkInteger: the name the integer-constant registry (IntConsts.h) knows the type by, for
    // values written as identifiers; nil for a plain integer.
    const char* IntegerType;
};

struct TPropTable {
    const TPropTable* Parent;
    std::vector<TPropInfo> Props;
};

#define ZV_PUBLISHED()                             \
    static const TPropTable& StaticPropTable();    \
    const TPropTable& PropTable() const override { \
        return StaticPropTable();                  \
    }

#define ZV_PUBLISHED_METHODS()                         \
    static const TMethodTable& StaticMethodTable();    \
    const TMethodTable& MethodTable() const override { \
        return StaticMethodTable();                    \
    }

// The property of that name (the most derived one), or nil.
const TPropInfo* GetPropInfo(const TPersistent* Instance, const AnsiString& PropName);
// Every property, ancestors' first, each name once.
std::vector<const TPropInfo*> GetPropList(const TPersistent* Instance);
// Those of the kinds given, in the same order.
std::vector<const TPropInfo*> GetPropList(const TPersistent* Instance,
                                          std::initializer_list<TTypeKind> Kinds);
bool IsPublishedProp(const TPersistent* Instance, const AnsiString& PropName);

Variant GetPropValue(const TPersistent* Instance, const AnsiString& PropName);
void SetPropValue(TPersistent* Instance, const AnsiString& PropName, const Variant& Value);
Variant GetPropValue(const TPersistent* Instance, const TPropInfo& Info);
void SetPropValue(TPersistent* Instance, const TPropInfo& Info, const Variant& Value);
AnsiString GetPropText(const TPersistent* Instance, const TPropInfo& Info);
void SetPropText(TPersistent* Instance, const TPropInfo& Info, const AnsiString& Value);
AnsiString GetPropText(const TPersistent* Instance, const AnsiString& PropName);
void SetPropText(TPersistent* Instance, const AnsiString& PropName, const AnsiString& Value);
Int64 GetOrdProp(const TPersistent* Instance, const TPropInfo& Info);
// The method an event property is bound to, and binding one (a nil Code clears the event).
TBoundMethod GetMethodProp(const TPersistent* Instance, const TPropInfo& Info);
void SetMethodProp(TPersistent* Instance, const TPropInfo& Info, const TBoundMethod& Value);
// The stored test (true without one).
bool IsStoredProp(const TPersistent* Instance, const TPropInfo& Info);
// True when the value is the property's default: the ordinal default, 0.0 for floats, ""
// for strings, Unassigned for Variants, nil for objects and events.
bool IsDefaultPropValue(const TPersistent* Instance, const TPropInfo& Info);

// The name of an enumeration value ("" when out of range) and the value of a name without
// case (-1 when none).
AnsiString GetEnumName(const TPropInfo& Info, Integer Value);
Integer GetEnumValue(const TPropInfo& Info, const AnsiString& Name);
// "a,b" from set bits and back (brackets and blanks allowed on reading).
AnsiString SetToString(const TPropInfo& Info, uint64_t Bits);
uint64_t StringToSet(const TPropInfo& Info, const AnsiString& Value);

[[noreturn]] void PropertyError(const char* Msg, const AnsiString& Arg = AnsiString());

// ---- building tables ------------------------------------------------------------------

namespace typinfo_detail {

template <typename M>
struct Getter;
template <typename C, typename R>
struct Getter<R (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
};
template <typename C, typename R>
struct Getter<R (C::*)() const noexcept> : Getter<R (C::*)() const> {};

template <typename T>
struct IsSet : std::false_type {};
template <typename E>
struct IsSet<TSet<E>> : std::true_type {};

template <typename T>
constexpr TTypeKind KindOf() {
    if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>)
        return tkEnumeration;
    else if constexpr (IsSet<T>::value)
        return tkSet;
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
        return tkInteger;
    else if constexpr (std::is_integral_v<T>)
        return tkInt64;
    else if constexpr (std::is_floating_point_v<T>)
        return tkFloat;
    else if constexpr (std::is_same_v<T, AnsiString>)
        return tkLString;
    else if constexpr (std::is_same_v<T, WideString>)
        return tkWString;
    else if constexpr (std::is_same_v<T, Variant>)
        return tkVariant;
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>)
        return tkClass;
    else
        static_assert(sizeof(T) == 0, "no published form for this property type");
}

Int64 EnumFromVariant(const TPropInfo& info, const Variant& v);
uint64_t SetFromVariant(const TPropInfo& info, const Variant& v);
AnsiString ObjectText(const TObject* obj);

template <typename T>
Variant ToVariant(const T& v, const TPropInfo& info) {
    if constexpr (std::is_same_v<T, bool>)
        return Variant(v);
    else if constexpr (std::is_enum_v<T>)
        return Variant(GetEnumName(info, Integer(v)));
    else if constexpr (IsSet<T>::value)
        return Variant(SetToString(info, v.Bits()));
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
        return Variant(Integer(v));
    else if constexpr (std::is_integral_v<T>)
        return Variant(static_cast<long long>(v));
    else if constexpr (std::is_floating_point_v<T>)
        return Variant(double(v));
    else if constexpr (std::is_pointer_v<T>)
        return Variant::OfAny(const_cast<void*>(static_cast<const void*>(v)));
    else
        return Variant(v);
}

template <typename T>
T FromVariant(const Variant& v, const TPropInfo& info) {
    if constexpr (std::is_same_v<T, bool>)
        return v.AsBoolean();
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(EnumFromVariant(info, v));
    else if constexpr (IsSet<T>::value)
        return T::FromBits(SetFromVariant(info, v));
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
        return static_cast<T>(v.AsInteger());
    else if constexpr (std::is_integral_v<T>)
        return static_cast<T>(v.AsInt64());
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(v.AsDouble());
    else if constexpr (std::is_same_v<T, AnsiString>)
        return v.AsString();
    else if constexpr (std::is_same_v<T, WideString>)
        return v.AsWideString();
    else if constexpr (std::is_same_v<T, Variant>)
        return v;
    else if constexpr (std::is_pointer_v<T>) {
        // An object as varAny (GetPropValue's form); nil clears the reference.
        if (v.IsEmpty()) return nullptr;
        if (v.VType() == varAny) {
            auto* obj = static_cast<TObject*>(v.Data().VAny);
            if (!obj) return nullptr;
            if (auto* typed = dynamic_cast<T>(obj)) return typed;
        }
        PropertyError(SInvalidPropertyValue);
    } else
        PropertyError(SInvalidPropertyValue);
}

template <typename T>
AnsiString ToText(const T& v, const TPropInfo& info) {
    if constexpr (std::is_same_v<T, bool>)
        return v ? "True" : "False";
    else if constexpr (std::is_enum_v<T>)
        return GetEnumName(info, Integer(v));
    else if constexpr (IsSet<T>::value)
        return SetToString(info, v.Bits());
    else if constexpr (std::is_integral_v<T>)
        return IntToStr(static_cast<Int64>(v));
    else if constexpr (std::is_floating_point_v<T>)
        return FloatToStr(Extended(v));
    else if constexpr (std::is_same_v<T, AnsiString>)
        return v;
    else if constexpr (std::is_pointer_v<T>)
        return ObjectText(v);
    else
        return ToVariant(v, info).AsString();
}

template <typename T>
T FromText(const AnsiString& s, const TPropInfo& info) {
    if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T> || IsSet<T>::value) {
        return FromVariant<T>(Variant(s), info);
    } else if constexpr (std::is_integral_v<T>) {
        Int64 n;
        if (!TryStrToInt64(s, n)) PropertyError(SInvalidPropertyValue);
        if constexpr (sizeof(T) <= 4)
            if (n < Int64(INT32_MIN) || n > Int64(UINT32_MAX)) PropertyError(SInvalidPropertyValue);
        return static_cast<T>(n);
    } else if constexpr (std::is_floating_point_v<T>) {
        Extended x;
        if (!TryStrToFloat(s, x)) PropertyError(SInvalidPropertyValue);
        return static_cast<T>(x);
    } else if constexpr (std::is_same_v<T, AnsiString>) {
        return s;
    } else {
        return FromVariant<T>(Variant(s), info);
    }
}

template <typename F>
struct FieldOf;
template <typename C, typename F>
struct FieldOf<F C::*> {
    using Class = C;
    using Value = F;
};
template <typename F>
struct EventSig;
template <typename R, typename... A>
struct EventSig<std::function<R(A...)>> {
    using Type = R(A...);
};

// What an event holds when bound to a published method.
template <typename Sig>
struct MethodThunk;
template <typename R, typename... A>
struct MethodThunk<R(A...)> {
    TBoundMethod Method;
    R operator()(A... a) const {
        return reinterpret_cast<R (*)(TObject*, A...)>(Method.Code->Call)(Method.Data,
                                                                          std::forward<A>(a)...);
    }
};

template <auto M, typename T = decltype(M)>
struct MethodCaller;
template <auto M, typename C, typename R, typename... A>
struct MethodCaller<M, R (C::*)(A...)> {
    using Class = C;
    using Sig = R(A...);
    static R Call(TObject* Self, A... a) {
        return (static_cast<C*>(Self)->*M)(std::forward<A>(a)...);
    }
};

}  // namespace typinfo_detail

// The table entry of a published method M (a member function of a TPersistent class).
template <auto M>
TMethodEntry PublishedMethod(const char* Name) {
    using Caller = typinfo_detail::MethodCaller<M>;
    return TMethodEntry{Name, Caller::Class::StaticClass(), &typeid(typename Caller::Sig),
                        reinterpret_cast<void (*)()>(&Caller::Call)};
}

// The table entry of an event property: Field is a std::function data member.
template <auto Field>
TPropInfo PublishedEvent(const char* Name) {
    using namespace typinfo_detail;
    using C = typename FieldOf<decltype(Field)>::Class;
    using F = typename FieldOf<decltype(Field)>::Value;
    using Sig = typename EventSig<F>::Type;
    TPropInfo info{};
    info.Name = Name;
    info.Kind = tkMethod;
    info.Default = NoDefault;
    info.Signature = &typeid(Sig);
    info.GetMethod = [](const TObject* obj) {
        const auto* thunk =
            (static_cast<const C*>(obj)->*Field).template target<MethodThunk<Sig>>();
        return thunk ? thunk->Method : TBoundMethod{};
    };
    info.SetMethod = [](TObject* obj, const TBoundMethod& m) {
        if (m.Code)
            static_cast<C*>(obj)->*Field = MethodThunk<Sig>{m};
        else
            static_cast<C*>(obj)->*Field = nullptr;
    };
    info.GetVariant = [](const TObject* obj, const TPropInfo& i) {
        TBoundMethod m = i.GetMethod(obj);
        return m.Code ? Variant(AnsiString(m.Code->Name)) : Variant();
    };
    info.GetText = [](const TObject* obj, const TPropInfo& i) {
        TBoundMethod m = i.GetMethod(obj);
        return m.Code ? AnsiString(m.Code->Name) : AnsiString();
    };
    return info;
}

// The table entry of a property read by Get (a const member function) and written by Set
// (a member function taking the value, or nullptr for a read-only property).
template <auto Get, auto Set>
TPropInfo PublishedProp(const char* Name, Int64 Default = NoDefault,
                        bool (*Stored)(const TObject*) = nullptr,
                        const char* const* EnumNames = nullptr, Integer EnumCount = 0) {
    using namespace typinfo_detail;
    using C = typename Getter<decltype(Get)>::Class;
    using T = typename Getter<decltype(Get)>::Value;
    constexpr bool readOnly = std::is_same_v<decltype(Set), std::nullptr_t>;
    static const char* const kBoolNames[] = {"False", "True"};
    if constexpr (std::is_same_v<T, bool>) {
        EnumNames = kBoolNames;
        EnumCount = 2;
    }
    TPropInfo info{};
    info.Name = Name;
    info.Kind = KindOf<T>();
    info.Default = Default;
    info.Stored = Stored;
    info.EnumNames = EnumNames;
    info.EnumCount = EnumCount;
    if constexpr (std::is_pointer_v<T>) info.PropClass = std::remove_pointer_t<T>::StaticClass();
    info.GetVariant = [](const TObject* obj, const TPropInfo& i) {
        return ToVariant<T>((static_cast<const C*>(obj)->*Get)(), i);
    };
    info.GetText = [](const TObject* obj, const TPropInfo& i) {
        return ToText<T>((static_cast<const C*>(obj)->*Get)(), i);
    };
    if constexpr (!readOnly) {
        info.SetVariant = [](TObject* obj, const TPropInfo& i, const Variant& v) {
            (static_cast<C*>(obj)->*Set)(FromVariant<T>(v, i));
        };
        info.SetText = [](TObject* obj, const TPropInfo& i, const AnsiString& s) {
            (static_cast<C*>(obj)->*Set)(FromText<T>(s, i));
        };
    }
    if constexpr (std::is_same_v<T, bool>) {
        info.GetOrd = [](const TObject* obj) {
            return Int64((static_cast<const C*>(obj)->*Get)() ? 1 : 0);
        };
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        info.GetOrd = [](const TObject* obj) {
            return static_cast<Int64>((static_cast<const C*>(obj)->*Get)());
        };
    } else if constexpr (IsSet<T>::value) {
        info.GetOrd = [](const TObject* obj) {
            return Int64((static_cast<const C*>(obj)->*Get)().Bits());
        };
    }
    return info;
}
