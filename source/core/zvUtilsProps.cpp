/*
 * Presents values from different holders as one bag, reached by name or by index. The base class
 * reduces those calls to GetCount, GetItem, IndexOf and SetItem, so a descendant supplies just
 * these four. TVarPairs does so over a Variant, whose layout is judged once at construction and
 * steers the later reads and writes. SysPropsOf hands back a Variant's own bag if it carries one
 * and otherwise wraps it. The string pair list shares no state with the bags.
 */
#include "core/zvUtilsProps.h"

#include "core/zvUtils.h"
#include "platform/classes/Lists.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"

// ---- TSysPropsImpl ----------------------------------------------------------------------

bool TSysPropsImpl::GetInterface(const TIID& IID, void** Obj) {
    // ISysPropsStore shares ISysPropList's IID; only ISysPropList is ever answered for it.
    IUnknown* p = nullptr;
    // Both interface bases lead to IUnknown, so the cast has to name one. Answering IUnknown with
    // the same pointer each time is what COM uses to compare object identity.
    if (IID == IUnknown::IID() || IID == ISysProps::IID() || IID == ISysPropList::IID())
        p = static_cast<ISysPropList*>(this);
    else if (IID == ISysPropEnum::IID())
        p = static_cast<ISysPropEnum*>(this);
    if (!p) return TInterfacedObject::GetInterface(IID, Obj);
    p->AddRef();
    *Obj = p;
    return true;
}

WordBool TSysPropsImpl::GetItem(Integer, Variant*, WideString*) {
    return 0;
}

Integer TSysPropsImpl::IndexOf(const WideString& Name) {
    AnsiString name = AnsiOf(Name);
    Integer n = GetCount();
    WideString item;
    for (Integer i = 0; i < n; ++i)
        if (GetItem(i, nullptr, &item) && TextEqual(AnsiOf(item), name)) return i;
    return -1;
}

void TSysPropsImpl::SetItem(Integer, const Variant*, const WideString*) {}

// An unknown name becomes index -1, which GetItem must refuse; the answer is then an Empty
// Variant.
Variant TSysPropsImpl::GetProp(const WideString& Name) {
    Variant v;
    if (!GetItem(IndexOf(Name), &v, nullptr)) return Variant();
    return v;
}

// A missing name reaches SetItem as -1 and so appends. Name is passed for an existing item too, so
// TVarPairs rewrites it in the letter case given here.
void TSysPropsImpl::SetProp(const WideString& Name, const Variant& Value) {
    SetItem(IndexOf(Name), &Value, &Name);
}

WideString TSysPropsImpl::GetNames(Integer Index) {
    WideString name;
    if (!GetItem(Index, nullptr, &name)) return WideString();
    return name;
}

Variant TSysPropsImpl::GetIProp(Integer Index) {
    Variant v;
    if (!GetItem(Index, &v, nullptr)) return Variant();
    return v;
}

// A negative index goes on to SetItem, where TVarPairs appends a pair whose name stays Empty.
void TSysPropsImpl::SetIProp(Integer Index, const Variant& Value) {
    if (Index < GetCount()) SetItem(Index, &Value, nullptr);
}

// ---- TVarPairs ------------------------------------------------------------------------

namespace {
constexpr WordBool kTrue = -1;

Integer LowOf(const Variant& a) {
    return VarArrayLowBound(a, 1);
}
Integer HighOf(const Variant& a) {
    return VarArrayHighBound(a, 1);
}
Integer CountOf(const Variant& a) {
    return HighOf(a) - LowOf(a) + 1;
}
Variant EmptyArray() {
    return VarArrayCreate({0, -1}, varVariant);
}
}  // namespace

TVarPairs::TVarPairs() : data_(new Variant()), ownsData_(true) {
    Init();
}

TVarPairs::TVarPairs(Variant& V, bool ownCopy)
    : data_(ownCopy ? new Variant(V) : &V), ownsData_(ownCopy) {
    Init();
}

TVarPairs::TVarPairs(const Variant& V) : data_(new Variant(V)), ownsData_(true) {
    Init();
}

TVarPairs::~TVarPairs() {
    if (ownsData_) delete data_;
}

// An Empty Variant is turned into an empty array in place, the caller's own included when it is
// not copied. The first element decides the layout, so an empty array counts as nested and pairs
// added later are nested too.
void TVarPairs::Init() {
    if (data_->IsEmpty()) *data_ = EmptyArray();
    if (VarIsArray(*data_) && CountOf(*data_) > 0)
        flat_ = VarArrayGet(*data_, {LowOf(*data_)}).VType() == varOleStr;
}

Integer TVarPairs::GetCount() {
    if (!VarIsArray(*data_)) return 1;
    Integer n = CountOf(*data_);
    // A trailing name without a value is not counted: 5 elements give 2 pairs.
    return flat_ ? n / 2 : n;
}

// A std::exception raised by an element of the wrong shape is turned into false. Value is filled
// before Name, so after false the outputs must not be used.
WordBool TVarPairs::GetItem(Integer Index, Variant* Value, WideString* Name) {
    try {
        const Variant& d = *data_;
        if (!VarIsArray(d)) {
            if (Index != 0) return 0;
            if (Value) *Value = d;
            if (Name) Name->clear();
            return kTrue;
        }
        if (Index < 0 || Index >= GetCount()) return 0;
        if (flat_) {
            Integer at = LowOf(d) + 2 * Index;
            if (Value) *Value = VarArrayGet(d, {at + 1});
            if (Name) *Name = VarToWideStr(VarArrayGet(d, {at}));
        } else {
            Variant pair = VarArrayGet(d, {LowOf(d) + Index});
            Integer low = LowOf(pair);
            if (Value) *Value = VarArrayGet(pair, {low + 1});
            if (Name) *Name = VarToWideStr(VarArrayGet(pair, {low}));
        }
        return kTrue;
    } catch (const std::exception&) {
        return 0;
    }
}

// A single value answers to any name, so SetProp on it arrives at SetItem with index 0.
Integer TVarPairs::IndexOf(const WideString& Name) {
    if (!VarIsArray(*data_)) return 0;
    return TSysPropsImpl::IndexOf(Name);
}

void TVarPairs::SetItem(Integer Index, const Variant* Value, const WideString* Name) {
    Variant& d = *data_;
    // Writing to a single value discards it: an empty nested array takes its place, and index 0
    // becomes an append because no item 0 exists yet.
    if (!VarIsArray(d)) {
        d = EmptyArray();
        if (Index == 0) Index = -1;
    }
    if (flat_) {
        Integer at;
        if (Index < 0) {
            // A trailing name without its value keeps its pair (value Empty), so the new
            // pair lands on a name slot and stays readable under its name.
            Integer n = CountOf(d);
            // With low bound 0, 4 elements put the new pair at 4 and 5; 5 elements put it at 6 and
            // 7, and slot 5 stays Empty.
            at = LowOf(d) + n + (n % 2);
            VarArrayRedim(d, at + 1);
        } else {
            if (Index >= GetCount()) return;
            at = LowOf(d) + 2 * Index;
        }
        if (Name) VarArrayPut(d, Variant(*Name), {at});
        if (Value) VarArrayPut(d, *Value, {at + 1});
        return;
    }
    Integer at;
    Variant pair;
    if (Index < 0) {
        at = HighOf(d) + 1;
        VarArrayRedim(d, at);
        pair = VarArrayCreate({0, 1}, varVariant);
    } else {
        if (Index >= GetCount()) return;
        at = LowOf(d) + Index;
        pair = VarArrayGet(d, {at});
    }
    Integer low = LowOf(pair);
    if (Name) VarArrayPut(pair, Variant(*Name), {low});
    if (Value) VarArrayPut(pair, *Value, {low + 1});
    // A new pair is not in the array until this put; the redim above only made an Empty slot for
    // it.
    VarArrayPut(d, pair, {at});
}

// ---- SysPropsOf -------------------------------------------------------------------------

namespace {
ComPtr<ISysProps> OwnPropsOf(const Variant& V) {
    TVarType t = V.VType();
    if (t != varUnknown && t != varDispatch) return nullptr;
    return QueryTo<ISysProps>(V.AsUnknown());
}

ComPtr<ISysProps> AsProps(TVarPairs* pairs) {
    return ComPtr<ISysProps>(pairs);
}
}  // namespace

// ownCopy matters for the wrapping alone: a bag found inside V is returned itself, so changes
// reach that object.
ComPtr<ISysProps> SysPropsOf(Variant& V, bool ownCopy) {
    if (ComPtr<ISysProps> own = OwnPropsOf(V)) return own;
    return AsProps(new TVarPairs(V, ownCopy));
}

ComPtr<ISysProps> SysPropsOf(const Variant& V, bool) {
    if (ComPtr<ISysProps> own = OwnPropsOf(V)) return own;
    return AsProps(new TVarPairs(V));
}

// A last argument without a partner is dropped, so 5 arguments set 2 pairs. A repeated name
// replaces the earlier value, since SetProp looks it up first.
ComPtr<ISysProps> SysPropsOf(std::initializer_list<Variant> Args) {
    ComPtr<ISysProps> props = AsProps(new TVarPairs());
    const Variant* a = Args.begin();
    for (size_t i = 0; i + 1 < Args.size(); i += 2) props->SetProp(VarToWideStr(a[i]), a[i + 1]);
    return props;
}

// ---- TStrPairs --------------------------------------------------------------------------

void TStrPairs::Add(const AnsiString& Name, const AnsiString& Value) {
    Items.push_back({Name, Value});
}

// With setExisting, a name repeated within Pairs ends up with its last value; otherwise duplicates
// are appended, and lookups find the first.
void TStrPairs::Add(const TDynStrPairs& Pairs, bool setExisting) {
    for (const TStrPair& p : TDynStrPairs(Pairs)) {  // Pairs may be Items itself
        if (setExisting)
            SetValue(p.Name, p.Value);
        else
            Add(p.Name, p.Value);
    }
}

Integer TStrPairs::IndexOf(const AnsiString& Name) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (TextEqual(Items[i].Name, Name)) return Integer(i);
    return -1;
}

AnsiString TStrPairs::GetValue(const AnsiString& Name) const {
    Integer i = IndexOf(Name);
    return i < 0 ? AnsiString() : Items[size_t(i)].Value;
}

void TStrPairs::SetValue(const AnsiString& Name, const AnsiString& Value) {
    Integer i = IndexOf(Name);
    if (i < 0)
        Add(Name, Value);
    else
        Items[size_t(i)].Value = Value;
}

// Takes out the first match only, so a later duplicate then becomes visible to GetValue.
Integer TStrPairs::Remove(const AnsiString& Name) {
    Integer i = IndexOf(Name);
    if (i >= 0) Delete(i);
    return i;
}

void TStrPairs::Delete(Integer Index) {
    if (Index < 0 || Index >= Count()) TList::Error(SListIndexError, Index);
    Items.erase(Items.begin() + Index);
}
