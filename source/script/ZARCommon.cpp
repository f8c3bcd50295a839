/*
 * Converts, compares and renders script values, and keeps the pool of constants and variables.
 * Pointers take part as 32-bit handles from one locked table: PtrHandleOf gives the number, and
 * VCast looks it up again through HandleObject. In TVarList an entry is known by its index, and
 * NewConst reuses an equal earlier constant, found through a hash index that IndexHashes first
 * brings up to date. Save and Load pass the pool through a stream as a count and its records,
 * without the hashes.
 */
#include "script/ZARCommon.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "core/zvSysConv.h"
#include "core/zvSysText.h"
#include "core/zvVar.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"

// ---- handle table -----------------------------------------------------------------------

namespace {
// An id indexes both Ptrs and Interfaces, so the two must grow together; Ids leads back from
// pointer to id. Lock guards all three.
struct THandleTable {
    std::mutex Lock;
    std::unordered_map<const void*, Integer> Ids;
    std::vector<void*> Ptrs{nullptr};  // id i is Ptrs[i]; id 0 is nil
    std::vector<bool> Interfaces{false};
};
THandleTable& Handles() {
    static THandleTable t;
    return t;
}
}  // namespace

Integer ObjectHandle(const void* p, bool isInterface) {
    if (!p) return 0;
    THandleTable& t = Handles();
    std::lock_guard<std::mutex> g(t.Lock);
    auto it = t.Ids.find(p);
    if (it != t.Ids.end()) {
        // The mark is raised and not lowered again: a pointer first seen in a varAny value and
        // later in a Dispatch value becomes an interface under its old id.
        if (isInterface) t.Interfaces[size_t(it->second)] = true;
        return it->second;
    }
    if (t.Ptrs.size() >= 0x7FFFFFFF) throw EOutOfMemory("Handle table full");
    Integer id = Integer(t.Ptrs.size());
    t.Ptrs.push_back(const_cast<void*>(p));
    t.Interfaces.push_back(isInterface);
    t.Ids.emplace(p, id);
    return id;
}

void* HandleObject(Integer id, bool asInterface) {
    if (id <= 0) return nullptr;
    THandleTable& t = Handles();
    std::lock_guard<std::mutex> g(t.Lock);
    if (size_t(id) >= t.Ptrs.size()) return nullptr;
    if (asInterface && !t.Interfaces[size_t(id)]) return nullptr;
    return t.Ptrs[size_t(id)];
}

// ---- names ------------------------------------------------------------------------------

AnsiString VTName(Integer vtype) {
    const char* base = nullptr;
    // The low 12 bits pick the name and the flag bits decorate it: 0x2003 gives "Int32[]", 0x4008
    // gives "@WideString", and the unnamed type 20 gives "$0014".
    switch (vtype & 0xFFF) {
        case 0:
            base = "Empty";
            break;
        case 1:
            base = "Null";
            break;
        case 2:
            base = "Int16";
            break;
        case 3:
            base = "Int32";
            break;
        case 4:
            base = "Float32";
            break;
        case 5:
            base = "Float64";
            break;
        case 6:
            base = "Currency";
            break;
        case 7:
            base = "Date";
            break;
        case 8:
            base = "WideString";
            break;
        case 9:
            base = "IDispatch";
            break;
        case 10:
            base = "Error";
            break;
        case 11:
            base = "Bool";
            break;
        case 12:
            base = "Variant";
            break;
        case 13:
            base = "IUnknown";
            break;
        case 17:
            base = "Byte";
            break;
        case 72:
            base = "StrArg";
            break;
        case 256:
            base = "String";
            break;
        case 257:
            base = "Any";
            break;
        default:
            break;
    }
    AnsiString s = base ? AnsiString(base) : "$" + IntToHex(Integer(vtype & 0xFFF), 4);
    if (vtype & 0x2000) s += "[]";
    if (vtype & 0x4000) s = "@" + s;
    return s;
}

namespace zarcommon {
Integer At2Vt(Integer at) {
    switch (at) {
        case atInteger:
            return varInteger;
        case atFloat:
            return varDouble;
        case atString:
            return varString;
        case atObject:
            return varAny;
        case atOleObject:
            return varDispatch;
        case atInterface:
            return varUnknown;
        default:
            return varEmpty;
    }
}

Integer At2Vt(Int64 descriptor) {
    uint32_t low = uint32_t(uint64_t(descriptor));
    // A low half of 7 or more is no script code, so bits 32 to 47 supply it: 0x0000000300000009
    // has low half 9 and gives code 3, varString.
    if (low < 7) return At2Vt(Integer(low));
    return At2Vt(Integer(uint64_t(descriptor) >> 32 & 0xFFFF));
}

Integer Vt2At(Integer vt) {
    switch (vt) {
        case 2:
        case 3:
        case 10:
        case 11:
        case 16:
            return atInteger;
        case 4:
        case 5:
        case 6:
            return atFloat;
        case 8:
            return atString;
        case 9:
            return atOleObject;
        case 13:
            return atInterface;
        default:
            return atVoid;
    }
}
}  // namespace zarcommon

// ---- display ----------------------------------------------------------------------------

namespace {
bool IsPtrType(Integer t) {
    return t == varDispatch || t == varUnknown || t == varAny;
}

// Asking for the number also enters the pointer in the handle table, marked as an interface unless
// the value is varAny. That mark lets VCast turn the number back into a COM reference.
Integer PtrHandleOf(const Variant& v) {
    return ObjectHandle(v.Data().VPointer, v.VType() != varAny);
}

AnsiString TextOf(const Variant& v) {
    if (v.VType() == varString) return v.AsString();
    return VarToStr(v);
}
}  // namespace

AnsiString VarWatch(const Variant& v, char quote, Integer maxLen) {
    Integer t = v.VType();
    if (t & (varArray | varByRef)) return VTName(t);
    if (t == varEmpty) return "Empty";
    if (t == varNull) return "Null";
    if (t == varOleStr || t == varString) {
        AnsiString s = TextOf(v);
        // Cutting before quoting keeps the closing quote: with maxLen 3, abcdef becomes abc... and
        // is then quoted. The three dots do not count towards maxLen.
        if (maxLen > 0 && Integer(s.size()) > maxLen) s = s.substr(0, size_t(maxLen)) + "...";
        return quote ? Str2DStr(s, quote) : s;
    }
    if (IsPtrType(t)) return VTName(t) + "($" + IntToHex(PtrHandleOf(v), 8) + ")";
    return VarToStr(v);
}

AnsiString VarWatch(const Variant& v, char quote) {
    return VarWatch(v, quote, 0);
}

AnsiString ParamWatch(const Variant& v, Integer maxLen) {
    try {
        return VarWatch(v, '"', maxLen);
    } catch (...) {
        return "?";
    }
}

// ---- conversions ------------------------------------------------------------------------

Integer IRound(double x) {
    double r = std::nearbyint(x);
    // The range test is negated so that NaN, which fails both comparisons, raises too. In the
    // default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw EIntOverflow(SIntOverflow);
    return Integer(r);
}

Integer IR(const Variant& v) {
    return IRound(v.AsDouble());
}

void* ToPtr(const Variant& v) {
    Integer t = v.VType();
    return IsPtrType(t) ? v.Data().VPointer : nullptr;
}

Variant ToVar(void* p) {
    return Variant::OfAny(p);
}

namespace {
// Writes the fields directly, so a reference is counted just when addRef asks for it. A varAny
// target holds a bare pointer and is not counted whatever addRef says; for the other targets p
// must point to an IUnknown.
Variant PtrVariant(void* p, Integer target, bool addRef) {
    Variant r;
    if (addRef && p && target != varAny) static_cast<IUnknown*>(p)->AddRef();
    r.Data().VPointer = p;
    r.Data().VType = TVarType(target);
    return r;
}

void* PtrFromText(const AnsiString& s, bool asInterface) {
    if (!s.empty() && s[0] == '$') return HandleObject(StrToInt(s), asInterface);
    return HandleObject(AnyStrToInt(s, 0), asInterface);
}
}  // namespace

Variant VCast(const Variant& v, Integer target) {
    Integer s = v.VType();
    switch (target) {
        case varInteger:
            if (s == varEmpty || s == varNull) return Variant(0);
            // Codes 4 to 7 (Single to Date) round through IR, while the pointer targets below
            // truncate: 7.9 is 8 as an integer but handle 7 as a pointer.
            if (s >= varSingle && s <= varDate) return Variant(IR(v));
            if (s == varOleStr || s == varString) return Variant(AnyStrToInt(TextOf(v), 0));
            if (IsPtrType(s)) return Variant(PtrHandleOf(v));
            return VarAsType(v, varInteger);
        case varDouble:
            if (s == varEmpty || s == varNull) return Variant(0.0);
            if (s == varOleStr || s == varString) return Variant(AnyStrToFloat(TextOf(v), 0.0));
            if (IsPtrType(s)) return Variant(double(PtrHandleOf(v)));
            return VarAsType(v, varDouble);
        case varOleStr:
        case varString:
            if (IsPtrType(s)) return Variant("$" + IntToHex(PtrHandleOf(v), 8));
            return Variant(TextOf(v));
        case varDispatch:
        case varUnknown:
        case varAny: {
            const bool iface = target != varAny;
            switch (s) {
                case varSmallint:
                case varInteger:
                case varBoolean:
                case varByte:
                    return PtrVariant(HandleObject(v.AsInteger(), iface), target, true);
                case varSingle:
                case varDouble:
                case varCurrency:
                case varDate: {
                    double d = std::trunc(v.AsDouble());
                    // NaN or a number outside Int32 becomes handle 0, hence nil, instead of an
                    // undefined conversion to Integer.
                    Integer id = d >= -2147483648.0 && d <= 2147483647.0 ? Integer(d) : 0;
                    return PtrVariant(HandleObject(id, iface), target, true);
                }
                case varOleStr:
                case varString:
                    return PtrVariant(PtrFromText(TextOf(v), iface), target, true);
                case varDispatch:
                case varUnknown:
                    // The varAny result has no reference of its own, so the source value or
                    // another holder must keep the object alive.
                    if (target == varAny) return PtrVariant(v.Data().VPointer, target, false);
                    return VarAsType(v, TVarType(target));
                case varAny:
                    return PtrVariant(v.Data().VPointer, target, true);
                default:
                    return PtrVariant(nullptr, target, false);
            }
        }
        default:
            return VarAsType(v, TVarType(target));
    }
}

Integer VCompare(const Variant& left, const Variant& right, Integer flags) {
    Integer l = left.VType();
    Integer r = right.VType();
    switch (l) {
        case varEmpty:
        case varNull:
            return CompareInteger(l, r);
        case varSmallint:
        case varBoolean:
        case varByte:
            return VCompare(VCast(left, varInteger), right, 1);
        case varInteger:
        case varDispatch:
        case varUnknown:
        case varAny: {
            // A pointer stands for its handle number. The right type then picks the comparison: 2
            // against 2.5 is done in floating point and gives less.
            Integer a = l == varInteger ? left.Data().VInteger : PtrHandleOf(left);
            if (r == varInteger) return CompareInteger(a, right.Data().VInteger);
            if (r == varInt64) return CompareInt64(a, right.Data().VInt64);
            if (IsPtrType(r)) return CompareInteger(a, PtrHandleOf(right));
            if (r >= varSingle && r <= varDate) return CompareFloat(a, right.AsDouble());
            return CompareInteger(a, right.AsInteger());
        }
        // An Int32 that passed its limits: compared as the number it is.
        case varInt64: {
            const Int64 a = left.Data().VInt64;
            if (IsPtrType(r)) return CompareInt64(a, PtrHandleOf(right));
            if (r >= varSingle && r <= varDate) return CompareFloat(Extended(a), right.AsDouble());
            return CompareInt64(a, right.AsInt64());
        }
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate:
            return CompareFloat(left.AsDouble(), right.AsDouble());
        case varOleStr:
        case varString:
            return CmpString(TextOf(left), TextOf(right), flags);
        default:
            // A left type without a case answers less whatever stands on the right, so two such
            // values do not compare equal even when identical.
            return -1;
    }
}

AnsiString CheckZARName(const AnsiString& text) {
    AnsiString s = text;
    // Going from the end keeps the positions still to be visited valid after an erase: "A b-1"
    // becomes "A_b1".
    for (size_t i = s.size(); i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ')
            s[i] = '_';
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                   c == '_' || c >= 192))
            s.erase(i, 1);
    }
    return s;
}

TPRMRec PRM(const AnsiString& name, Integer type) {
    return TPRMRec{name, type};
}

// ---- pool stream ------------------------------------------------------------------------

void SaveVars(TStream* stream, const std::vector<Variant>& a, Integer n) {
    if (n < 1 || n > Integer(a.size())) n = Integer(a.size());
    stream->WriteBuffer(&n, 4);
    for (Integer i = 0; i < n; ++i) StmWriteVar(stream, a[size_t(i)]);
}

void LoadVars(TStream* stream, std::vector<Variant>& a) {
    Integer n = 0;
    if (stream->Read(&n, 4) < 4 || n <= 0) return;
    Int64 rest = stream->Size() - stream->Position();
    if (rest < 0) rest = 0;
    // With 11 bytes left at most 5 records can follow, so a count of 1000 becomes 5 before the
    // resize.
    if (Int64(n) > rest / 2) n = Integer(rest / 2);
    size_t first = a.size();
    a.resize(first + size_t(n));
    for (Integer i = 0; i < n; ++i) {
        try {
            if (!StmReadVar(stream, a[first + size_t(i)])) break;
        } catch (const EReadError&) {
            break;
        }
    }
}

// ---- pool -------------------------------------------------------------------------------

void TVarList::Reset() {
    Values.clear();
    Hashes.clear();
    Count = 0;
    heads_.clear();
    tails_.clear();
    next_.clear();
    indexed_ = 0;
}

Variant TVarList::GetVar(Integer i) const {
    if (i < 0 || i >= Count) return Variant();
    return Values[size_t(i)];
}

void TVarList::SetVar(Integer i, const Variant& v) {
    if (i < 0 || i >= Count) return;
    Values[size_t(i)] = v;
}

void TVarList::Grow() {
    size_t c = Values.size();
    // Adds 4 places, and 4 more for each full 32: 0 becomes 4, 32 becomes 40, 64 becomes 76.
    // Hashes gets the same length because it is indexed like Values.
    size_t n = c + 4 * (c / 32 + 1);
    Values.resize(n);
    Hashes.resize(n, 0);
}

Integer TVarList::NewItem() {
    if (size_t(Count) >= Values.size()) Grow();
    return Count++;
}

Integer TVarList::NewVar(Word vtype) {
    Integer i = NewItem();
    Variant v;
    v.Data().VType = vtype;
    v.Data().VInt64 = 0;
    Values[size_t(i)] = std::move(v);
    return i;
}

Integer TVarList::NewVarVal(const Variant& v) {
    Integer i = NewItem();
    Values[size_t(i)] = v;
    return i;
}

namespace {
// Numbers, dates, texts, errors, Booleans and bytes can share an entry. Other types, such as
// pointers, Empty and Null, get a new entry on each NewConst.
bool SharedType(Integer t) {
    return (t >= 2 && t <= 8) || t == 10 || t == 11 || t == 17 || t == 256;
}

Integer ValueHash(const Variant& v) {
    Integer h;
    if (v.VType() == varString) {
        AnsiString s = v.AsString();
        h = VarDataHash(&s, varString);
    } else if (v.VType() == varOleStr) {
        WideString s = v.AsWideString();
        h = VarDataHash(&s, varOleStr);
    } else {
        h = VarDataHash(&v.Data().VInt64, v.VType());
    }
    // In Hashes 0 marks an entry that is not shared, so a computed hash of 0 becomes -1. Meeting a
    // true -1 does no harm, because NewConst compares the values as well.
    return h == 0 ? -1 : h;
}
}  // namespace

size_t TVarList::Bucket(Integer hash) const {
    // The multiplication spreads neighbouring hashes over the table. The mask works only while the
    // table length is a power of two.
    return size_t((uint64_t(Cardinal(hash)) * 0x9E3779B97F4A7C15ull) >> 32) & (heads_.size() - 1);
}

void TVarList::IndexHashes() {
    const size_t count = size_t(Count);
    if (count > Hashes.size()) {
        heads_.clear();
        indexed_ = 0;
        return;
    }
    // Rebuilds when Count fell below what was indexed, since chains would lead to dropped entries,
    // or when the table is too full. For 24 entries 64 buckets just suffice (2 * 24 + 16); 25 need
    // 66, and the new size is the first power of two from 116 up, 128.
    if (indexed_ > Count || heads_.size() < 2 * count + 16) {
        size_t n = 64;
        while (n < 4 * count + 16) n *= 2;
        heads_.assign(n, -1);
        tails_.assign(n, -1);
        indexed_ = 0;
    }
    next_.resize(count, -1);
    for (; indexed_ < Count; ++indexed_) {
        const size_t i = size_t(indexed_);
        next_[i] = -1;
        if (Hashes[i] == 0) continue;
        const size_t b = Bucket(Hashes[i]);
        if (tails_[b] < 0)
            heads_[b] = indexed_;
        else
            next_[size_t(tails_[b])] = indexed_;
        // Adding at the tail keeps each chain ascending, so the first match NewConst meets is the
        // earliest entry in the pool.
        tails_[b] = indexed_;
    }
}

// The first entry, in pool order, with the same hash, type and value is shared.
namespace {
// VarSameValue of two values of one type; integers compare directly.
bool SameOfType(const Variant& a, const Variant& b) {
    if (a.VType() == varInteger) return a.Data().VInteger == b.Data().VInteger;
    return VarSameValue(a, b);
}
}  // namespace

Integer TVarList::NewConst(const Variant& v) {
    if (!SharedType(v.VType())) return NewVarVal(v);
    Integer h = ValueHash(v);
    // Must come before the search: a constant added by the previous call has its hash but is not
    // in a chain yet.
    IndexHashes();
    if (indexed_ == Count && !heads_.empty()) {
        // A bucket can hold several hashes and a hash several values, so all three tests are
        // needed. The type test keeps an Int32 5 and a Double 5.0 as two entries.
        for (Integer i = heads_[Bucket(h)]; i >= 0; i = next_[size_t(i)])
            if (Hashes[size_t(i)] == h && Values[size_t(i)].VType() == v.VType() &&
                SameOfType(Values[size_t(i)], v))
                return i;
    } else {
        for (Integer i = 0; i < Count; ++i)
            if (Hashes[size_t(i)] == h && Values[size_t(i)].VType() == v.VType() &&
                SameOfType(Values[size_t(i)], v))
                return i;
    }
    Integer i = NewVarVal(v);
    Hashes[size_t(i)] = h;
    return i;
}

void TVarList::Save(TStream* stream) {
    // Values is as long as the capacity, so the used part is copied out. With Values itself an
    // empty pool would go wrong: a count of 0 makes SaveVars write the whole array, spare places
    // included.
    std::vector<Variant> used(Values.begin(), Values.begin() + Count);
    SaveVars(stream, used, Count);
}

void TVarList::Load(TStream* stream) {
    // LoadVars appends, so the spare places go first; otherwise the loaded entries would start
    // after them and not at index Count.
    Values.resize(size_t(Count));
    LoadVars(stream, Values);
    Count = Integer(Values.size());
    // Places added here get hash 0, so NewConst does not match the loaded entries in them and adds
    // its own copy of an equal constant.
    Hashes.resize(Values.size(), 0);
}
