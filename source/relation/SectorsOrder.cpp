// Sectors: the relation's order, key compares, value assignment and keyed search.
#include <algorithm>

#include "core/zvCmp.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

using sectors_detail::TTempBufferScope;

namespace {
// The name that was not found fills %s; SetSectorList is the thrower.
const char* const kNoSector = "Сектор с именем %s не найден"_z;
// The arguments go in the order value count, then key count; CheckSearchCount passes them that way
// round.
const char* const kBadValueCount =
    "Неверное количество значений для поиска. Значений: %d. Ключей: %d"_z;
const char* const kCannotAssign = "Невозможно присвоить значение сектору \"%s\""_z;

// Sorts with the calculated-key sort buffer only above this many records.
constexpr Integer kSortBufferMinRecords = 64;
// The sort buffer's byte cap (calculated key bytes times the record count).
constexpr Int64 kSortBufferMaxBytes = 0x8000000;

// Puts a flag back when a scope ends.
struct TFlagScope {
    // A reference to the caller's flag, which therefore has to outlive the scope.
    bool& flag;
    bool saved;
    explicit TFlagScope(bool& f, bool value) : flag(f), saved(f) { f = value; }
    ~TFlagScope() { flag = saved; }
};
}  // namespace

// ---- name lists --------------------------------------------------------------------------

void TRelation::SetSectorList(std::vector<TSector*>& List, const AnsiString& Names) {
    // Names resolve into a local list that replaces List at the end, so an unknown name throws
    // with the caller's list untouched. SetOrder and SortRange pass Keys itself here and count on
    // that.
    std::vector<TSector*> result;
    Integer pos = 1, len = Integer(Names.size());
    while (pos <= len) {
        // ExtractFieldName takes pos by reference and the loop ends by its moving on; an empty
        // name, as between two separators, is skipped and is no error.
        AnsiString name = ExtractFieldName(Names, pos);
        if (name.empty()) continue;
        TSector* s = FindSector(name);
        if (!s) throw Exception(Format(kNoSector, {name}));
        result.push_back(s);
    }
    List = std::move(result);
}

// Joins the names with semicolons and puts a minus before a descending sector: A ascending and B
// descending give "A;-B".
AnsiString TRelation::GetSectorList(const std::vector<TSector*>& List) const {
    AnsiString r;
    for (size_t i = 0; i < List.size(); ++i) {
        if (i) r += ';';
        if (List[i]->Desc) r += '-';
        r += List[i]->Name;
    }
    return r;
}

// The match is by pointer, not by name; -1 means that the sector is no key.
Integer TRelation::KeySectorIndex(TSector* Sector) const {
    auto it = std::find(Keys.begin(), Keys.end(), Sector);
    return it == Keys.end() ? -1 : Integer(it - Keys.begin());
}

// The outer loop runs over Names, so the result is the key that matches the earliest name in
// Names, not the earliest one in Keys. Nil when no name is a key.
TSector* TRelation::KeySectorFind(const AnsiString& Names) const {
    Integer pos = 1, len = Integer(Names.size());
    while (pos <= len) {
        AnsiString name = ExtractFieldName(Names, pos);
        for (TSector* s : Keys)
            if (TextEqual(s->Name, name)) return s;
    }
    return nullptr;
}

Variant TRelation::GetSectorValues(const AnsiString& Names) {
    // One name gives the plain value, while a semicolon anywhere gives a zero-based Variant array,
    // even for a single sector: "A" returns the value, "A;" an array with bounds 0 to 0.
    // SetVarValues takes both shapes back.
    if (Names.find(';') == AnsiString::npos) return SectorByName(Names)->GetAsVariant();
    std::vector<TSector*> list;
    SetSectorList(list, Names);
    Variant r = VarArrayCreate({0, Integer(list.size()) - 1}, varVariant);
    for (size_t i = 0; i < list.size(); ++i) VarArrayPut(r, list[i]->GetAsVariant(), {Integer(i)});
    return r;
}

// ---- record compares ---------------------------------------------------------------------

Integer TRelation::CompareRecords(const void* Rec1, const void* Rec2) {
    // The first key that differs decides. Records equal on the keys are ordered by their record
    // ID, which gives the sort a definite order among equal keys.
    for (TSector* s : Keys)
        if (Integer r = s->SortCompare(Rec1, Rec2)) return r;
    return CompareRecordId(Rec1, Rec2);
}

namespace {
// Compares on the first N keys and leaves out the record ID, so records that agree on those keys
// count as equal and form one run in a list sorted by Keys. N above the key count is cut down;
// zero or a negative N makes any two records equal.
Integer CompareLeading(const std::vector<TSector*>& Keys, Integer N, const void* Rec1,
                       const void* Rec2) {
    Integer n = std::min<Integer>(N, Integer(Keys.size()));
    for (Integer i = 0; i < n; ++i) {
        TSector* s = Keys[size_t(i)];
        if (Integer r = s->SortCompare(Rec1, Rec2)) return r;
    }
    return 0;
}
}  // namespace

// SearchCount is set by FindKey and FindKeyVar to the number of values given, so with two keys and
// one value a search matches on the first key alone.
Integer TRelation::SearchRecords(const void* Rec1, const void* Rec2) {
    return CompareLeading(Keys, SearchCount, Rec1, Rec2);
}
Integer TRelation::CompareStartRecords(const void* Rec1, const void* Rec2) {
    return CompareLeading(Keys, StartCount, Rec1, Rec2);
}
Integer TRelation::CompareEndRecords(const void* Rec1, const void* Rec2) {
    return CompareLeading(Keys, EndCount, Rec1, Rec2);
}

// ---- sorting -----------------------------------------------------------------------------

namespace sectors_detail {
// A key of the compiled compare: the slot and the raw compare a stored key sector uses, so
// that a sort compares without the sector's virtual calls. Keys it cannot compile (calculated,
// an overridden compare, an external compare) keep their sector's compare.
struct TKeyStep {
    // The order of these matters: the tests "kind <= kDoubleDesc" pick out the four numeric kinds,
    // so a new kind that is not a plain number belongs after them.
    enum TKind : Byte { kInt, kIntDesc, kDouble, kDoubleDesc, kChars, kCode, kSector } kind;
    // With nulNone the presence bit is not looked at and the slot's bytes compare as they are.
    TNullOrder nulls;
    bool desc;
    Integer ofs;
    // The value's size in bytes, and so also the distance from the value to its status byte.
    Integer slot;
    // Its result is used without turning it for desc, since the direction is already part of the
    // compare, as the separate ascending and descending functions for numbers show.
    TDataCompare code;
    TSector* sector;
};

// Gives -1, 0 or 1 without subtracting the values: 2147483647 against -1 gives 1, where a
// difference would overflow. A result this small can also be negated freely.
template <typename T>
inline Integer Cmp3(T a, T b) {
    return (a > b) - (a < b);
}

// The steps of a plan: the first few in place, so that a search builds its plan without
// allocating.
class TKeySteps {
public:
    void push_back(const TKeyStep& Step) {
        if (n_ < kFixed)
            fixed_[n_] = Step;
        else {
            // The fifth step moves the four in place to the vector, and from then on begin()
            // returns the vector's data. A pointer to a step is therefore good only until the next
            // push_back.
            if (more_.empty()) more_.assign(fixed_, fixed_ + kFixed);
            more_.push_back(Step);
        }
        ++n_;
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const TKeyStep* begin() const { return n_ > kFixed ? more_.data() : fixed_; }
    const TKeyStep* end() const { return begin() + n_; }
    const TKeyStep& operator[](size_t i) const { return begin()[i]; }

private:
    static constexpr size_t kFixed = 4;
    TKeyStep fixed_[kFixed];
    std::vector<TKeyStep> more_;
    size_t n_ = 0;
};

// BuildKeyPlan fills this, and sorts and searches then compare with it. It keeps pointers to the
// relation and its sectors and copies of their offsets, so it is built anew for each sort or
// search and must not outlive a change of layout or order.
struct TKeyPlan {
    TKeySteps steps;
    Integer idOfs = -1;  // -1: the relation's own CompareRecordId
    bool withId = true;  // false: records equal on the steps compare equal
    TRelation* rel = nullptr;

    // Runs the steps until one differs, then falls to the record ID. Both records must be non-nil,
    // since the slots are read directly; FindIndexIn sends nil list items to the ordinary compare
    // for this reason.
    Integer Compare(const void* Rec1, const void* Rec2) const {
        const Byte* a = static_cast<const Byte*>(Rec1);
        const Byte* b = static_cast<const Byte*>(Rec2);
        for (const TKeyStep& k : steps) {
            Integer r;
            if (k.kind == TKeyStep::kSector) {
                r = k.sector->SortCompare(Rec1, Rec2);
            } else {
                const Byte* pa = a + k.ofs;
                const Byte* pb = b + k.ofs;
                if (k.nulls != nulNone) {
                    // The status byte lies right after the value, at offset slot.
                    bool p1 = pa[k.slot] & ssPresent, p2 = pb[k.slot] & ssPresent;
                    if (p1 != p2) {
                        // The rank of nulls follows the value order, so a descending key turns it
                        // round: nulLow puts nulls first when ascending and last when descending.
                        // As desc is already counted here, the result is returned without another
                        // negation. Two nulls go on to the value compare.
                        bool nullsLast =
                            (k.nulls == nulHigh && !k.desc) || (k.nulls == nulLow && k.desc);
                        r = !p1 ? (nullsLast ? 1 : -1) : (nullsLast ? -1 : 1);
                        return r;
                    }
                }
                switch (k.kind) {
                    case TKeyStep::kInt:
                        r = Cmp3(sectors_detail::At<Integer>(pa), sectors_detail::At<Integer>(pb));
                        break;
                    case TKeyStep::kIntDesc:
                        // Descending is done by swapping the operands.
                        r = Cmp3(sectors_detail::At<Integer>(pb), sectors_detail::At<Integer>(pa));
                        break;
                    case TKeyStep::kDouble:
                        r = Cmp3(sectors_detail::At<double>(pa), sectors_detail::At<double>(pb));
                        break;
                    case TKeyStep::kDoubleDesc:
                        r = Cmp3(sectors_detail::At<double>(pb), sectors_detail::At<double>(pa));
                        break;
                    case TKeyStep::kChars:
                        // Texts that end inside their slot compare as they stand; others as the
                        // sector compares them.
                        if (std::memchr(pa, 0, size_t(k.slot)) &&
                            std::memchr(pb, 0, size_t(k.slot))) {
                            // CmpChars knows nothing of the key's direction, so its result is
                            // negated below for a descending key. The other branch calls the
                            // sector's own compare and must not be negated.
                            r = ::CmpChars(reinterpret_cast<const char*>(pa),
                                           reinterpret_cast<const char*>(pb), -1, -1,
                                           k.sector->CompareFlags);
                            if (k.desc) r = -r;
                        } else {
                            r = k.code.Code(k.code.Obj, pa, pb);
                        }
                        break;
                    default:
                        r = k.code.Code(k.code.Obj, pa, pb);
                        break;
                }
            }
            if (r) return r;
        }
        if (!withId) return 0;
        // A negative idOfs means that the ID compare is not the plain one on the record's bytes,
        // so the relation's virtual method decides.
        if (idOfs < 0) return rel->CompareRecordId(Rec1, Rec2);
        return Cmp3(sectors_detail::At<Integer>(a + idOfs), sectors_detail::At<Integer>(b + idOfs));
    }
};
}  // namespace sectors_detail

using sectors_detail::Cmp3;
using sectors_detail::TKeyPlan;
using sectors_detail::TKeyStep;

namespace {

// The first key as an unsigned number in the key's order (a double's -0 taken as 0).
inline uint64_t OrderedKey(const TKeyStep& k, const Byte* rec) {
    // Flipping the top bit puts signed integers in unsigned order: -1 becomes 7FFFFFFF, 0 becomes
    // 80000000 and 1 becomes 80000001. Complementing the result reverses the order for descending
    // keys. Valid only for the four numeric kinds without null ordering.
    uint64_t u;
    switch (k.kind) {
        case TKeyStep::kInt:
        case TKeyStep::kIntDesc:
            u = uint64_t(uint32_t(sectors_detail::At<Integer>(rec + k.ofs)) ^ 0x80000000u);
            break;
        default: {
            double d = sectors_detail::At<double>(rec + k.ofs);
            // Minus zero equals zero but has other bits; without this the two would get different
            // keys and the order would disagree with the plan's compare.
            if (d == 0) d = 0;
            std::memcpy(&u, &d, 8);
            // Bit patterns of negative doubles grow as the value falls, so they are complemented,
            // while the others get the top bit set: -1.0 gives 400FFFFFFFFFFFFF, below the
            // BFF0000000000000 of 1.0.
            u = (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
            break;
        }
    }
    return (k.kind == TKeyStep::kIntDesc || k.kind == TKeyStep::kDoubleDesc) ? ~u : u;
}

// Sorts records whose first key is a number: (key, ID, record) entries sort in place of the
// records, so the compares read no record; equal first keys fall back to the whole plan.
void SortByNumberKey(Pointer* List, Integer N, const TKeyPlan& Plan) {
    // Needs a plan with a numeric first step, no null ordering on it, and idOfs not negative,
    // because the ID is read straight from the record. SortByKeys checks these before it calls.
    struct TEntry {
        uint64_t key;
        Integer id;
        Pointer rec;
    };
    std::vector<TEntry> e(static_cast<size_t>(N));
    const TKeyStep& k = Plan.steps[0];
    for (Integer i = 0; i < N; ++i) {
        const Byte* r = static_cast<const Byte*>(List[i]);
        e[size_t(i)] = {OrderedKey(k, r), sectors_detail::At<Integer>(r + Plan.idOfs), List[i]};
    }
    if (Plan.steps.size() == 1) {
        // With one key, the number and the ID are all that the plan would compare, so the records
        // are not touched during the sort.
        std::sort(e.begin(), e.end(), [](const TEntry& a, const TEntry& b) {
            return a.key != b.key ? a.key < b.key : a.id < b.id;
        });
    } else {
        std::sort(e.begin(), e.end(), [&Plan](const TEntry& a, const TEntry& b) {
            if (a.key != b.key) return a.key < b.key;
            return Plan.Compare(a.rec, b.rec) < 0;
        });
    }
    for (Integer i = 0; i < N; ++i) List[i] = e[size_t(i)].rec;
}

// Sorts records whose first key is a short fixed text: entries carry a copy of the text (with
// a zero after it) and move by value, so the compares read contiguous memory; equal texts fall
// back to the plan.
constexpr Integer kInlineTextMax = 64;
// Cap must be greater than the slot size, since a zero is written at text[slot]. SortByTextKey
// chooses it so.
template <size_t Cap>
void SortTextEntries(Pointer* List, Integer N, const TKeyPlan& Plan) {
    // Entry: the record, its ID, a second integer key (when there is one), the text and a zero.
    struct TEntry {
        Pointer rec;
        Integer id;
        Integer key2;
        char text[Cap];
    };
    const TKeyStep& k = Plan.steps[0];
    // A second integer key is copied into the entry too. Null ordering rules it out, as the entry
    // has no room for the status bit.
    bool second =
        Plan.idOfs >= 0 && Plan.steps.size() >= 2 && Plan.steps[1].nulls == nulNone &&
        (Plan.steps[1].kind == TKeyStep::kInt || Plan.steps[1].kind == TKeyStep::kIntDesc);
    // True when the entry holds everything the plan compares, so that ties can end on the ID
    // without reading the records.
    bool whole = second ? Plan.steps.size() == 2 : Plan.idOfs >= 0 && Plan.steps.size() == 1;
    std::vector<TEntry> e(static_cast<size_t>(N));
    for (Integer i = 0; i < N; ++i) {
        TEntry& x = e[size_t(i)];
        const Byte* rec = static_cast<const Byte*>(List[i]);
        x.rec = List[i];
        x.id = Plan.idOfs >= 0 ? sectors_detail::At<Integer>(rec + Plan.idOfs) : 0;
        x.key2 = second ? sectors_detail::At<Integer>(rec + Plan.steps[1].ofs) : 0;
        std::memcpy(x.text, rec + k.ofs, size_t(k.slot));
        // A text that fills its slot has no zero of its own in the record; this one ends it for
        // CmpChars.
        x.text[k.slot] = 0;
    }
    Integer flags = k.sector->CompareFlags;
    bool desc = k.desc, desc2 = second && Plan.steps[1].kind == TKeyStep::kIntDesc;
    std::sort(e.begin(), e.end(), [&](const TEntry& a, const TEntry& b) {
        Integer r = ::CmpChars(a.text, b.text, -1, -1, flags);
        // The sign is tested rather than negated, and equal texts go on to the second key and then
        // to the ID or the plan.
        if (r) return desc ? r > 0 : r < 0;
        if (second && a.key2 != b.key2) return desc2 ? a.key2 > b.key2 : a.key2 < b.key2;
        if (whole) return a.id < b.id;
        return Plan.Compare(a.rec, b.rec) < 0;
    });
    for (Integer i = 0; i < N; ++i) List[i] = e[size_t(i)].rec;
}

void SortByTextKey(Pointer* List, Integer N, const TKeyPlan& Plan) {
    // The smallest entry that holds the text and its zero is taken, as the sort moves entries by
    // value: a slot of 23 fits the 24 bytes, one of 24 goes to 40, and 64 fits the 72 of the last.
    Integer slot = Plan.steps[0].slot;
    if (slot < 24)
        SortTextEntries<24>(List, N, Plan);
    else if (slot < 40)
        SortTextEntries<40>(List, N, Plan);
    else
        SortTextEntries<kInlineTextMax + 8>(List, N, Plan);
}

// The entry is read from a plain TSector made for this and kept for later calls. A sector whose
// class overrides CompareData shows a different entry, and BuildKeyPlan then leaves it to its own
// compare.
const void* BaseCompareDataEntry() {
    static const void* entry = [] {
        TSector probe(nullptr);
        return sectors_detail::VtableEntry(&probe, &TSector::CompareData);
    }();
    return entry;
}
const void* BaseCompareIdEntry() {
    static const void* entry = [] {
        TRelation probe;
        return sectors_detail::VtableEntry(&probe, &TRelation::CompareRecordId);
    }();
    return entry;
}
const void* BaseGetIdEntry() {
    static const void* entry = [] {
        TRelation probe;
        return sectors_detail::VtableEntry(&probe, &TRelation::GetRecordID);
    }();
    return entry;
}
// Whether R compares record IDs as TRelation does, on the raw ID bytes of the record.
bool RawIdCompare(const TRelation* R) {
    // Both methods have to be TRelation's: an override of either could order records by something
    // other than the bytes at idOffset_, which the fast paths read directly.
    return sectors_detail::VtableEntry(R, &TRelation::CompareRecordId) == BaseCompareIdEntry() &&
           sectors_detail::VtableEntry(R, &TRelation::GetRecordID) == BaseGetIdEntry();
}
}  // namespace

// The compiled compare of the first N keys (and the record ID when WithId), as CompareRecords
// and CompareLeading compare them.
void TRelation::BuildKeyPlan(TKeyPlan& Plan, Integer N, bool WithId) {
    // N is cut to the number of keys, and idOfs keeps its -1 unless the raw ID compare holds. The
    // steps follow the order of Keys, and each starts as kSector, the kind that is right for any
    // key, to be narrowed only where the slot can be read directly.
    Plan.rel = this;
    Plan.withId = WithId;
    if (RawIdCompare(this)) Plan.idOfs = idOffset_;
    Integer n = std::min<Integer>(N, Integer(Keys.size()));
    for (Integer i = 0; i < n; ++i) {
        TSector* k = Keys[size_t(i)];
        TKeyStep st{TKeyStep::kSector, k->NullOrder,   k->Desc, k->Offset,
                    k->SlotSize,       k->DataCompare, k};
        // Reading the slot directly is right only if nothing stands between it and the compare:
        // direct slots, a stored value, and neither an external compare nor an overridden
        // CompareData. If one fails, the step goes through SortCompare.
        bool raw = directSlots_ && !k->calculated_ && k->Offset >= 0 &&
                   k->SectorCompare == &TSector::Compare &&
                   sectors_detail::VtableEntry(k, &TSector::CompareData) == BaseCompareDataEntry();
        if (raw) {
            // The kind comes from the compare function in use, not from the data type, so the
            // inline compare matches what that function does; an unrecognized one is still called
            // directly as kCode.
            auto code = k->DataCompare.Code;
            st.kind = code == &CmpPIntObj       ? TKeyStep::kInt
                      : code == &CmpPIntDescObj ? TKeyStep::kIntDesc
                      : code == &CmpPDblObj     ? TKeyStep::kDouble
                      : code == &CmpPDblDescObj ? TKeyStep::kDoubleDesc
                                                : TKeyStep::kCode;
            // The exact class is required, so a descendant of TStrSector keeps its compare
            // function, and so does a string sector that compares as a number.
            if (k->DataType == sdtString && !k->NumberCompare &&
                k->ClassType() == TStrSector::StaticClass())
                st.kind = TKeyStep::kChars;
        }
        Plan.steps.push_back(st);
    }
}

// Bisects the sort buffer for the calculated values of Rec. It relies on SortByKeys having laid
// the entries out in rising address order by the same std::less. Nil while no buffer is complete
// or when Rec is not among the sorted records.
Byte* TRelation::SortBufferEntry(const void* Rec) {
    if (sortEntryCount_ == 0) return nullptr;
    Byte* base = sortBuffer_.data();
    Integer lo = 0, hi = sortEntryCount_ - 1;
    while (lo <= hi) {
        Integer mid = lo + (hi - lo) / 2;
        Byte* e = base + size_t(mid) * size_t(sortEntrySize_);
        const void* addr = sectors_detail::At<const void*>(e);
        // The entry starts with the record's address; its calculated slots follow, and their start
        // is what the caller gets.
        if (addr == Rec) return e + sizeof(Pointer);
        if (std::less<const void*>()(addr, Rec))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Gives the calculated sectors consecutive places in SectorItems order, one status byte after each
// value: sizes 4 and 8 get offsets 0 and 5 and take 14 bytes together. The flag bit in Offset
// marks a place in the calculation buffer rather than in the record.
void TRelation::LayoutCalcSectors() {
    Integer ofs = 0;
    for (TSector* s : SectorItems)
        if (s->calculated_) {
            s->Offset = Integer(Cardinal(ofs) | kCalcOffsetFlag);
            ofs += s->SlotSize + 1;
        }
    // The sum has to equal the size that the calculation buffer was made for, or slots would lie
    // outside it.
    if (ofs != calcSize_) throw Exception("Calc buffer size");
}

// Sorts the list positions L to R, both included, by Keys and then by record ID. There are two
// ways: stored keys go through a compiled plan, while calculated keys of a large enough list are
// first computed once per record into the sort buffer, so that compares need not recalculate them.
void TRelation::SortByKeys(Integer L, Integer R) {
    if (R <= L) return;
    Pointer* list = List();
    Integer n = R - L + 1;
    Int64 keyBytes = 0;
    bool indirectKey = false;
    if (n > kSortBufferMinRecords && OnCalcSectors)
        for (TSector* s : Keys)
            if (s->calculated_) {
                keyBytes += s->SlotSize + 1;
                indirectKey = indirectKey || s->Indirect;
            }
    // A calculated key holding references (a Variant) is recomputed on every compare: the
    // buffer entries would have to release them.
    bool buffered = keyBytes > 0 && !indirectKey && keyBytes * n < kSortBufferMaxBytes;
    if (!buffered) {
        TKeyPlan plan;
        BuildKeyPlan(plan, Integer(Keys.size()), true);
        // Records already in the order (rows fetched in ID order, a second sort by the same
        // keys) stay as they are: the plan ends on the record ID, so a sort would not move them.
        if (std::is_sorted(list + L, list + R + 1,
                           [&plan](Pointer a, Pointer b) { return plan.Compare(a, b) < 0; }))
            return;
        // A null ordering on the first key rules this path out, because the number alone cannot
        // say where a null goes. The raw ID is needed because the entries carry it.
        if (!plan.steps.empty() && plan.idOfs >= 0 && plan.steps[0].nulls == nulNone &&
            plan.steps[0].kind <= TKeyStep::kDoubleDesc) {
            SortByNumberKey(list + L, n, plan);
            return;
        }
        if (!plan.steps.empty() && plan.steps[0].nulls == nulNone &&
            plan.steps[0].kind == TKeyStep::kChars && plan.steps[0].slot <= kInlineTextMax) {
            SortByTextKey(list + L, n, plan);
            return;
        }
        std::sort(list + L, list + R + 1,
                  [&plan](Pointer a, Pointer b) { return plan.Compare(a, b) < 0; });
        return;
    }
    // Runs on every exit once the offsets have been changed, a throwing calculation included: it
    // drops the buffer and gives the calculated sectors their normal places again. lastCalculated_
    // is cleared because values computed under the temporary layout do not fit the normal one.
    struct TRelayout {
        TRelation* r;
        ~TRelayout() {
            r->sortBuffer_.clear();
            r->sortBuffer_.shrink_to_fit();
            r->sortEntryCount_ = 0;
            r->sortEntrySize_ = 0;
            r->lastCalculated_ = nullptr;
            r->LayoutCalcSectors();
        }
    } relayout{this};
    // Calculated sectors that are no key stay without a place during the sort: SlotAddress returns
    // nil for them, so the entries hold just the key values.
    for (TSector* s : SectorItems)
        if (s->calculated_) s->Offset = kNoOffset;
    Integer ofs = 0;
    // The test for kNoOffset gives a sector that is named twice in Keys one place only.
    for (TSector* s : Keys)
        if (s->calculated_ && s->Offset == kNoOffset) {
            s->Offset = Integer(Cardinal(ofs) | kCalcOffsetFlag);
            ofs += s->SlotSize + 1;
        }
    sortEntrySize_ = Integer(sizeof(Pointer)) + ofs;
    sortBuffer_.assign(size_t(n) * size_t(sortEntrySize_), 0);
    // A copy of the addresses is sorted, as the list itself must stay as it is until the sort.
    // SortBufferEntry bisects the entries by this order.
    std::vector<Pointer> addrs(list + L, list + R + 1);
    std::sort(addrs.begin(), addrs.end(), std::less<Pointer>());
    for (Integer i = 0; i < n; ++i)
        std::memcpy(sortBuffer_.data() + size_t(i) * size_t(sortEntrySize_), &addrs[size_t(i)],
                    sizeof(Pointer));
    {
        // The loop below points TempBuffer at one record after another; the scope puts the
        // caller's value back, also when a calculation throws.
        TTempBufferScope scope(this, nullptr);
        Byte* savedCalc = calcCurrent_;
        struct TCalcRestore {
            TRelation* r;
            Byte* saved;
            ~TCalcRestore() { r->calcCurrent_ = saved; }
        } calcRestore{this, savedCalc};
        for (Integer i = 0; i < n; ++i) {
            Byte* e = sortBuffer_.data() + size_t(i) * size_t(sortEntrySize_);
            // Record and target are switched together: the calculation reads from TempBuffer and
            // its results go to the entry's slots after the address. calcCurrent_ is put back by
            // calcRestore before the buffer is released.
            TempBuffer = addrs[size_t(i)];
            calcCurrent_ = e + sizeof(Pointer);
            CalculateSectors(nullptr);
        }
    }
    // Only now are the entries complete: lookups may find them.
    sortEntryCount_ = n;
    // When a key does not suit the number path, the ordinary compare runs and can find calculated
    // values through SortBufferEntry.
    if (!SortByEntries(L, R))
        std::sort(list + L, list + R + 1,
                  [this](Pointer a, Pointer b) { return CompareRecords(a, b) < 0; });
}

// Sorts the records through their sort buffer entries when every key is a number read
// straight from its slot (calculated ones from the entry): the compares look nothing up.
bool TRelation::SortByEntries(Integer L, Integer R) {
    // One key as this path reads it; the offset counts from the record or from the entry's slots,
    // depending on entry.
    struct TStep {
        bool entry;  // read from the sort buffer entry, else from the record
        Byte kind;   // 0 int32, 1 double, 2 int64
        bool desc;
        TNullOrder nulls;
        Integer ofs;
        Integer slot;
    };
    // Every false is returned before the list is changed, so the caller can still sort in the
    // other way.
    if (!directSlots_ || !RawIdCompare(this)) return false;
    std::vector<TStep> steps;
    for (TSector* k : Keys) {
        // The exact class TSector is required here, since a descendant could read or compare its
        // value differently.
        if (k->SectorCompare != &TSector::Compare || k->ClassType() != TSector::StaticClass())
            return false;
        Byte kind;
        if (k->DataType == sdtInteger && k->Size == 4)
            kind = 0;
        else if (k->DataType == sdtFloat)
            kind = 1;
        else if (k->DataType == sdtInt64)
            kind = 2;
        else
            return false;
        if (!k->calculated_ && k->Offset < 0) return false;
        // The flag bit is taken off to get the plain offset within the entry's slots.
        Integer ofs = k->calculated_ ? Integer(Cardinal(k->Offset) & ~kCalcOffsetFlag) : k->Offset;
        steps.push_back({k->calculated_, kind, k->Desc, k->NullOrder, ofs, k->SlotSize});
    }
    Integer n = R - L + 1;
    std::vector<Byte*> e(static_cast<size_t>(n));
    for (Integer i = 0; i < n; ++i)
        e[size_t(i)] = sortBuffer_.data() + size_t(i) * size_t(sortEntrySize_);
    Integer idOfs = idOffset_;
    // Has to order records as CompareRecords does for these keys: null ranks first, then the
    // values turned for a descending key, then the record ID.
    auto compare = [&steps, idOfs](const Byte* ea, const Byte* eb) -> Integer {
        const Byte* ra = sectors_detail::At<const Byte*>(ea);
        const Byte* rb = sectors_detail::At<const Byte*>(eb);
        for (const TStep& k : steps) {
            const Byte* pa = (k.entry ? ea + sizeof(Pointer) : ra) + k.ofs;
            const Byte* pb = (k.entry ? eb + sizeof(Pointer) : rb) + k.ofs;
            bool p1 = pa[k.slot] & ssPresent, p2 = pb[k.slot] & ssPresent;
            if (k.nulls != nulNone && p1 != p2) {
                bool nullsLast = (k.nulls == nulHigh && !k.desc) || (k.nulls == nulLow && k.desc);
                return !p1 ? (nullsLast ? 1 : -1) : (nullsLast ? -1 : 1);
            }
            Integer r;
            // A calculated value reads as 0 when null, as its getters give it.
            bool za = k.entry && !p1, zb = k.entry && !p2;
            switch (k.kind) {
                case 0:
                    r = Cmp3(za ? 0 : sectors_detail::At<Integer>(pa),
                             zb ? 0 : sectors_detail::At<Integer>(pb));
                    break;
                case 1:
                    r = Cmp3(za ? 0.0 : sectors_detail::At<double>(pa),
                             zb ? 0.0 : sectors_detail::At<double>(pb));
                    break;
                default:
                    r = Cmp3(za ? Int64(0) : sectors_detail::At<Int64>(pa),
                             zb ? Int64(0) : sectors_detail::At<Int64>(pb));
                    break;
            }
            if (k.desc) r = -r;
            if (r) return r;
        }
        return Cmp3(sectors_detail::At<Integer>(ra + idOfs),
                    sectors_detail::At<Integer>(rb + idOfs));
    };
    Pointer* list = List();
    if (!steps.empty() && steps[0].nulls == nulNone) {
        // The first key as an unsigned number in its order and the ID sort by value, so that
        // most compares read neither the entry nor the record.
        struct TKeyed {
            uint64_t key;
            Integer id;
            const Byte* entry;
        };
        const TStep& k = steps[0];
        std::vector<TKeyed> keyed(static_cast<size_t>(n));
        for (Integer i = 0; i < n; ++i) {
            const Byte* ea = e[size_t(i)];
            const Byte* ra = sectors_detail::At<const Byte*>(ea);
            const Byte* p = (k.entry ? ea + sizeof(Pointer) : ra) + k.ofs;
            // The same rule for null calculated values as in compare above. If the two differed,
            // equal keys here would not be equal there and the order would contradict itself.
            bool zero = k.entry && !(p[k.slot] & ssPresent);
            uint64_t u;
            if (k.kind == 0) {
                u = uint64_t(uint32_t(zero ? 0 : sectors_detail::At<Integer>(p)) ^ 0x80000000u);
            } else if (k.kind == 2) {
                u = uint64_t(zero ? 0 : sectors_detail::At<Int64>(p)) ^ (uint64_t(1) << 63);
            } else {
                double d = zero ? 0.0 : sectors_detail::At<double>(p);
                if (d == 0) d = 0;
                std::memcpy(&u, &d, 8);
                u = (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
            }
            // The complement reverses the order for a descending key, so the sort below needs a
            // single direction. The ID is left as it is and rises in both cases.
            keyed[size_t(i)] = {k.desc ? ~u : u, sectors_detail::At<Integer>(ra + idOfs), ea};
        }
        bool single = steps.size() == 1;
        std::sort(keyed.begin(), keyed.end(), [&compare, single](const TKeyed& a, const TKeyed& b) {
            if (a.key != b.key) return a.key < b.key;
            if (single) return a.id < b.id;
            return compare(a.entry, b.entry) < 0;
        });
        for (Integer i = 0; i < n; ++i)
            list[L + i] = sectors_detail::At<Pointer>(keyed[size_t(i)].entry);
        return true;
    }
    std::sort(e.begin(), e.end(),
              [&compare](const Byte* a, const Byte* b) { return compare(a, b) < 0; });
    for (Integer i = 0; i < n; ++i) list[L + i] = sectors_detail::At<Pointer>(e[size_t(i)]);
    return true;
}

void TRelation::SetOrder(const AnsiString& Order) {
    // Kept from before the change, to tell below whether the new order has fewer keys.
    size_t oldCount = Keys.size();
    {
        // The flag is on just while the names are resolved, and goes back even when an unknown
        // name makes SetSectorList throw, in which case Keys keeps the former order.
        TFlagScope setting(settingOrder_, true);
        SetSectorList(Keys, Order);
    }
    // Must be cleared before the sort, so that values calculated earlier are not taken as current.
    lastCalculated_ = nullptr;
    bool sort = active_;
    if (CloneSource && active_) {
        // A clone in its source's order shares the source's list; another order sorts an
        // own copy, leaving the source's order alone.
        if (GetOrder() == CloneSource->GetOrder()) {
            SetToIndex(CloneSource);
            sort = false;
        } else {
            AllocIndex();
        }
    }
    if (sort && Count() > 1) SortByKeys(0, Count() - 1);
    // A range set on more keys than the order now has cannot be kept, so it is reset; otherwise it
    // is checked again against the new order.
    if (Keys.size() < oldCount && IsRanged())
        ResetRange();
    else
        CheckRange();
    Resync();
}

// Sorts just the current range by Order. Keys is put back at the end, also on an exception, so the
// records keep the order given here while Keys names the former one.
void TRelation::SortRange(const AnsiString& Order) {
    std::vector<TSector*> saved = Keys;
    struct TKeysRestore {
        TRelation* r;
        std::vector<TSector*>& saved;
        ~TKeysRestore() { r->Keys = std::move(saved); }
    } restore{this, saved};
    // An unknown name throws here, before the list has been touched.
    SetSectorList(Keys, Order);
    lastCalculated_ = nullptr;
    // A sharing clone sorts a copy, never its source's list.
    AllocIndex();
    SortByKeys(GetFirstIndex(), GetLastIndex());
}

void TRelation::QuickSort(Integer L, Integer R, const TRecordCompare& Compare) {
    // Positions outside the list are cut to it, and a span of fewer than two records returns
    // before the list is copied for a clone.
    L = std::max<Integer>(L, 0);
    R = std::min<Integer>(R, Count() - 1);
    if (R <= L) return;
    lastCalculated_ = nullptr;
    AllocIndex();
    // An empty compare means the relation's own order.
    if (!Compare) {
        SortByKeys(L, R);
        return;
    }
    // A caller's compare need not be strict: equal records keep their order.
    std::stable_sort(List() + L, List() + R + 1,
                     [&Compare](Pointer a, Pointer b) { return Compare(a, b) < 0; });
}

void TRelation::CompareRange(const TRecordCompare& Compare) {
    // Without a compare nothing happens, unlike QuickSort, which would then sort by the keys.
    if (Compare) QuickSort(GetFirstIndex(), GetLastIndex(), Compare);
}

void TRelation::SortRecords(const TRecordCompare& Compare) {
    QuickSort(0, Count() - 1, Compare);
}

void TRelation::AjustCurrentRecord(const TRecordCompare& Compare) {
    // Without a valid current record there is nothing to move.
    if (!RecordIndexValid()) return;
    lastCalculated_ = nullptr;
    // The record moves to its place in the order without a remove and insert being reported.
    LockListOperation();
    struct TUnlock {
        TRelation* r;
        ~TUnlock() { r->UnlockListOperation(); }
    } unlock{this};
    Pointer rec = List()[recordIndex_];
    // The record leaves the list before the search: its changed value may not fit its old place,
    // and bisection needs the remaining records to be in order.
    TakeRecord(recordIndex_);
    try {
        // FindRecord leaves the place to insert at in recordIndex_, found or not. The search
        // covers the whole list, as the record may now belong outside the range, and sfCalcSearch
        // calculates its sectors first.
        FindRecord(rec, sfCalcSearch | sfWholeList, Compare);
    } catch (...) {
        // If the search throws, the record still goes back into the list, at the nearest valid
        // place, so it is not lost; Count() itself is allowed and means the end.
        recordIndex_ = std::min<Integer>(std::max<Integer>(recordIndex_, 0), Count());
        TCheckList::Insert(recordIndex_, rec);
        throw;
    }
    TCheckList::Insert(recordIndex_, rec);
    // The search ran while the list was one record shorter, so a place at the end made FindRecord
    // set lsEof; after the insert the record is current again.
    status_ = lsCurrent;
}

// ---- assigning values --------------------------------------------------------------------

void TRelation::CheckSearchCount(Integer KeyCount, Integer ValueCount, TAssignOptions Options) {
    // The two directions are checked apart. The key searches pass just aoHiError: three values for
    // two keys throw, while one value for two keys is a search on the first key.
    if ((ValueCount > KeyCount && Options.Contains(aoHiError)) ||
        (ValueCount < KeyCount && Options.Contains(aoLoError)))
        throw Exception(Format(kBadValueCount, {ValueCount, KeyCount}));
}

Integer TRelation::SetSectorValues(const std::vector<TSector*>* List, TVarRecs Values,
                                   TAssignOptions Options) {
    if (!List) return 0;
    Integer keys = Integer(List->size()), values = Integer(Values.size());
    CheckSearchCount(keys, values, Options);
    Integer n = std::min(keys, values);
    for (Integer i = 0; i < n; ++i) {
        TSector* s = (*List)[size_t(i)];
        const TVarRec& v = Values[size_t(i)];
        // The check is made value by value, so when one is refused, the values before it have
        // already been assigned. The refusal throws with aoError and otherwise returns -1, as
        // distinct from the count of assigned values.
        if (Options.Contains(aoCheckData) && !s->CanAcceptVal(v)) {
            if (Options.Contains(aoError)) throw Exception(Format(kCannotAssign, {s->Name}));
            return -1;
        }
        s->AssignValue(v);
    }
    return n;
}

Integer TRelation::SetVarValues(const std::vector<TSector*>* List, const Variant& Values,
                                TAssignOptions Options) {
    if (!List || List->empty()) return 0;
    Integer keys = Integer(List->size());
    bool array = VarIsArray(Values);
    // The array may start at any bound: bounds 1 to 3 give low 1 and three values, and value i is
    // read at 1 + i. A Variant that is no array counts as one value.
    Integer low = array ? VarArrayLowBound(Values, 1) : 0;
    Integer values = array ? VarArrayHighBound(Values, 1) - low + 1 : 1;
    CheckSearchCount(keys, values, Options);
    Integer n = std::min(keys, values);
    for (Integer i = 0; i < n; ++i) {
        TSector* s = (*List)[size_t(i)];
        Variant v = array ? VarArrayGet(Values, {low + i}) : Values;
        if (Options.Contains(aoCheckData) && !s->CanAcceptVar(v)) {
            if (Options.Contains(aoError)) throw Exception(Format(kCannotAssign, {s->Name}));
            return -1;
        }
        s->SetAsVariant(v);
    }
    // FindKeyVar stores this in SearchCount, so it decides on how many keys the search compares;
    // -1 tells it that a value was refused.
    return n;
}

// ---- keyed search ------------------------------------------------------------------------

void TRelation::CheckNotSearching() {
    // The key searches share one search record and TempBuffer, so a search started from within
    // another, say from a calculation handler, would overwrite the values still being searched
    // for.
    if (searching_)
        throw EInvalidOperation("TRelation: a search of this relation is already running");
}

// Index must already stand on a record equal to Rec. From there this picks a record among its
// equals that passes CheckRecord, or the first or last such one by the flags. Index changes only
// when true is returned.
bool TRelation::CheckNearIndex(Pointer Rec, Integer& Index, Integer Flags,
                               const TRecordCompare& Compare) {
    TRecordCompare cmp = Compare ? Compare : TRecordCompare::Of<&TRelation::CompareRecords>(this);
    bool whole = (Flags & sfWholeList) != 0;
    Integer lo = whole ? 0 : GetFirstIndex(), hi = whole ? Count() - 1 : GetLastIndex();
    if (Index < lo || Index > hi) return false;
    Pointer* list = List();
    // A search of the whole list ignores the filter, so there CheckRecord is not called.
    auto acceptable = [&](Integer i) { return whole || CheckRecord(list[i]); };
    auto equal = [&](Integer i) { return cmp(list[i], Rec) == 0; };
    Integer best = acceptable(Index) ? Index : -1;
    // Takes the nearest acceptable equal to the left, or with sfFirstEqual goes on to the
    // leftmost. Say 5 to 7 are equal, Index is 7 and 7 is filtered out: the result is 6 without
    // the flag and 5 with it.
    if (best < 0 || (Flags & sfFirstEqual)) {
        for (Integer i = Index - 1; i >= lo && equal(i); --i)
            if (acceptable(i)) {
                best = i;
                if (!(Flags & sfFirstEqual)) break;
            }
    }
    // The right side is tried when the left gave nothing, or for sfLastEqual, whose result then
    // replaces one found on the left.
    if (best < 0 || (Flags & sfLastEqual)) {
        for (Integer i = Index + 1; i <= hi && equal(i); ++i)
            if (acceptable(i)) {
                best = i;
                if (!(Flags & sfLastEqual)) break;
            }
    }
    if (best < 0) return false;
    Index = best;
    return true;
}

// Bisects for the leftmost record not below Rec and leaves that place in Index also when false is
// returned, so it serves as the insert position; a nil Rec leaves Index alone. The list has to be
// in the order of the compare used.
bool TRelation::FindIndexIn(Pointer Rec, Integer& Index, Integer Flags,
                            const TRecordCompare& Compare) {
    if (!Rec) return false;
    // The former value is put back rather than cleared, because FindKey has already set
    // searchInUse_ when it gets here.
    struct TInUse {
        TRelation* r;
        Pointer saved;
        ~TInUse() { r->searchInUse_ = saved; }
    } inUse{this, searchInUse_};
    searchInUse_ = Rec;
    // Needed before the compares when keys are calculated, and asked for by flag.
    if (Flags & sfCalcSearch) CalculateSectors(Rec);
    TRecordCompare cmp = Compare ? Compare : TRecordCompare::Of<&TRelation::CompareRecords>(this);
    bool whole = (Flags & sfWholeList) != 0;
    Integer lo = whole ? 0 : GetFirstIndex(), hi = whole ? Count() - 1 : GetLastIndex();
    Pointer* list = List();
    // The leftmost record not below Rec.
    Integer a = lo, b = hi + 1;
    // The relation's own compares run compiled; a caller's compare as it is.
    Integer keys = -1;
    bool withId = false;
    // Only a compare bound to this very relation may use the plan, since the plan is built from
    // its Keys. The method tells how many leading keys count, and CompareRecords alone adds the
    // record ID.
    if (cmp.Data == this) {
        if (cmp == TRecordCompare::Of<&TRelation::SearchRecords>(this))
            keys = SearchCount;
        else if (cmp == TRecordCompare::Of<&TRelation::CompareStartRecords>(this))
            keys = StartCount;
        else if (cmp == TRecordCompare::Of<&TRelation::CompareEndRecords>(this))
            keys = EndCount;
        else if (cmp == TRecordCompare::Of<&TRelation::CompareRecords>(this))
            keys = Integer(Keys.size()), withId = true;
    }
    if (keys >= 0) {
        TKeyPlan plan;
        BuildKeyPlan(plan, keys, withId);
        // A first key that is a number read straight from its slot compares inline; the
        // whole plan decides only between records equal on it.
        const TKeyStep* first = plan.steps.empty() ? nullptr : &plan.steps[0];
        // -1 means that the first key cannot be compared as a plain number, so the whole plan
        // decides each step.
        Integer kind = first && first->nulls == nulNone && first->kind <= TKeyStep::kDoubleDesc
                           ? first->kind
                           : -1;
        const Byte* key = static_cast<const Byte*>(Rec) + (first ? first->ofs : 0);
        Integer ikey = kind == TKeyStep::kInt || kind == TKeyStep::kIntDesc
                           ? sectors_detail::At<Integer>(key)
                           : 0;
        double dkey = kind == TKeyStep::kDouble || kind == TKeyStep::kDoubleDesc
                          ? sectors_detail::At<double>(key)
                          : 0;
        Integer ofs = first ? first->ofs : 0;
        // A nil list item compares as the relation's own compare takes it.
        auto compare = [&](const void* R) { return R ? plan.Compare(R, Rec) : cmp(R, Rec); };
        // Whether list record R belongs before Rec. A difference in the first number settles it;
        // with kind -1 or equal numbers r is 0 and the whole plan runs.
        auto below = [&](const void* R) {
            if (!R) return cmp(R, Rec) < 0;
            Integer r;
            const Byte* p = static_cast<const Byte*>(R) + ofs;
            switch (kind) {
                case TKeyStep::kInt:
                    r = Cmp3(sectors_detail::At<Integer>(p), ikey);
                    break;
                case TKeyStep::kIntDesc:
                    r = Cmp3(ikey, sectors_detail::At<Integer>(p));
                    break;
                case TKeyStep::kDouble:
                    r = Cmp3(sectors_detail::At<double>(p), dkey);
                    break;
                case TKeyStep::kDoubleDesc:
                    r = Cmp3(dkey, sectors_detail::At<double>(p));
                    break;
                default:
                    r = 0;
                    break;
            }
            if (r == 0) r = plan.Compare(R, Rec);
            return r < 0;
        };
        if (kind >= 0 && KeyColumnReady(*first)) {
            // The place by the key column, then by the records that share its first key; it
            // stands when the records on both sides agree, else the column is out of step.
            const uint64_t* col = keyColumn_.data();
            const uint64_t k = OrderedKey(*first, static_cast<const Byte*>(Rec));
            // The first column entry not below k: the top level read whole, then on each level
            // below the one block that the entry found above it starts; within [a, b) the
            // place is that entry's clamped.
            auto descend = [k](const uint64_t* v, size_t size, size_t c) {
                size_t from = c == 0 ? 0 : (c - 1) * kKeyBlock + 1;
                size_t to = std::min(size, c * kKeyBlock);
                if (from < to) __builtin_prefetch(&v[to - 1]);
                size_t at = from;
                for (size_t i = from; i < to; ++i) at += v[i] < k;
                return at;
            };
            const std::vector<uint64_t>& top = keyLevels_.back();
            size_t c = 0;
            // The entries rise, so counting those below k gives the position of the first that is
            // not, without a branch on the data.
            for (uint64_t v : top) c += v < k;
            for (size_t L = keyLevels_.size() - 1; L > 0; --L)
                c = descend(keyLevels_[L - 1].data(), keyLevels_[L - 1].size(), c);
            size_t from = c == 0 ? 0 : (c - 1) * kKeyBlock + 1;
            size_t to = std::min(keyColumn_.size(), c * kKeyBlock);
            // The block and its list slots load together; the records on both sides of the
            // place are read next.
            if (from < to) {
                __builtin_prefetch(&list[from]);
                __builtin_prefetch(&list[to - 1]);
            }
            size_t at = descend(col, keyColumn_.size(), c);
            // The column covers the whole list, the search perhaps just a range, so the place is
            // limited to the range.
            Integer ca = std::clamp(Integer(at), a, b), cb;
            // Finds the end of the run whose first key equals k. Up to eight entries are stepped
            // over one by one, as short runs are cheaper that way.
            Integer ce = ca, end = b;
            while (ce < end && col[ce] == k && ce - ca < 8) ++ce;
            if (ce < end && col[ce] == k) {
                // A long run of equal first keys: its end by bisection too.
                cb = end;
                while (ce < cb) {
                    Integer mid = ce + ((cb - ce) >> 1);
                    // Looks for the first entry above k, so entries equal to k move the lower end
                    // on.
                    if (col[mid] <= k)
                        ce = mid + 1;
                    else
                        cb = mid;
                }
            }
            // Within the run the first key no longer decides, so the bisection compares the
            // records by the whole plan.
            Integer ra = ca, rb = ce;
            while (ra < rb) {
                Integer mid = ra + ((rb - ra) >> 1);
                if (below(list[mid]))
                    ra = mid + 1;
                else
                    rb = mid;
            }
            if (ra > lo && list[ra - 1]) __builtin_prefetch(static_cast<Byte*>(list[ra - 1]) + ofs);
            if (ra <= hi && list[ra]) __builtin_prefetch(static_cast<Byte*>(list[ra]) + ofs);
            // The column is tested on the records themselves: the one before must be below Rec and
            // the one at the place must not. Setting a and b to the place skips the loop below;
            // otherwise the column is dropped and the loop searches the full range.
            if ((ra == lo || below(list[ra - 1])) && (ra > hi || !below(list[ra])))
                a = b = ra;
            else
                DropKeyColumn();
        }
        while (a < b) {
            Integer mid = a + ((b - a) >> 1);
            // While this record compares, the records of both places the next step may probe
            // and the list slots of the four places after them load.
            Integer l = a + ((mid - a) >> 1), r = mid + 1 + ((b - mid - 1) >> 1);
            __builtin_prefetch(list[l]);
            if (r < b) __builtin_prefetch(list[r]);
            __builtin_prefetch(&list[a + ((l - a) >> 1)]);
            __builtin_prefetch(&list[std::min(l + 1 + ((mid - l - 1) >> 1), hi)]);
            __builtin_prefetch(&list[std::min(mid + 1 + ((r - mid - 1) >> 1), hi)]);
            __builtin_prefetch(&list[std::min(r + 1 + ((b - r - 1) >> 1), hi)]);
            if (below(list[mid]))
                a = mid + 1;
            else
                b = mid;
        }
        Index = a;
        bool found = a <= hi && compare(list[a]) == 0;
        // In a range, the leftmost equal record may be filtered out, so CheckNearIndex looks for
        // one that passes. In a whole-list search this is needed only for the first or last equal.
        // If it finds none, Index keeps the place found.
        if (found && (!whole || (Flags & (sfLastEqual | sfFirstEqual))))
            found = CheckNearIndex(Rec, Index, Flags, cmp);
        return found;
    }
    while (a < b) {
        Integer mid = a + (b - a) / 2;
        // The path for a caller's compare: the same bisection, with the list record as first
        // argument and Rec as second.
        if (cmp(list[mid], Rec) < 0)
            a = mid + 1;
        else
            b = mid;
    }
    Index = a;
    bool found = a <= hi && cmp(list[a], Rec) == 0;
    if (found && (!whole || (Flags & (sfLastEqual | sfFirstEqual))))
        found = CheckNearIndex(Rec, Index, Flags, cmp);
    return found;
}

namespace {
// The key column pays for itself from this many records up.
constexpr Integer kKeyColumnMinRecords = 256;
// A dropped column is rebuilt after Count / kKeyColumnRebuildShare searches, so its rebuild
// costs each of them at most that many record reads.
constexpr Integer kKeyColumnRebuildShare = 8;
}  // namespace

void TRelation::DropKeyColumn() {
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<uint64_t>().swap(keyColumn_);
    keyLevels_.clear();
    // No stored numeric key has offset or kind -1, so KeyColumnReady cannot take the dropped
    // column for a match.
    keyColumnOfs_ = keyColumnKind_ = -1;
    keyColumnPending_ = 0;
}

// Tells whether the column for this first key can be used, and builds it once enough searches have
// asked for it. First must be a stored number without null ordering, as OrderedKey requires.
bool TRelation::KeyColumnReady(const TKeyStep& First) {
    Integer n = Count();
    if (n < kKeyColumnMinRecords) return false;
    // The match is by offset, kind and record count. A change that leaves the count the same is
    // not seen here; FindIndexIn catches a wrong place by checking the neighbouring records.
    if (keyColumnOfs_ == First.ofs && keyColumnKind_ == First.kind &&
        Integer(keyColumn_.size()) == n)
        return true;
    if (!keyColumn_.empty()) DropKeyColumn();
    // With 256 records the first 31 requests return false and the 32nd builds the column, as 32 *
    // 8 reaches 256.
    if (Int64(++keyColumnPending_) * kKeyColumnRebuildShare < n) return false;
    keyColumnPending_ = 0;
    Pointer* list = List();
    // Filled apart from keyColumn_, so that giving up on a nil item leaves no half-built column
    // behind.
    std::vector<uint64_t> col(static_cast<size_t>(n));
    for (Integer i = 0; i < n; ++i) {
        if (i + kWalkAhead < n)
            __builtin_prefetch(static_cast<Byte*>(list[i + kWalkAhead]) + First.ofs);
        // A nil item compares as the relation's own compare takes it: no column.
        if (!list[i]) return false;
        col[size_t(i)] = OrderedKey(First, static_cast<const Byte*>(list[i]));
    }
    keyColumn_.swap(col);
    // Levels of every kKeyBlock-th entry of the one below, up to one of a few blocks.
    keyLevels_.clear();
    for (const std::vector<uint64_t>* low = &keyColumn_;;) {
        // The size is rounded up, so a last incomplete block has an entry too: 100 entries in
        // blocks of 16 give 7. The level is complete before push_back, which may move the vectors
        // that low points into; low is then set anew.
        std::vector<uint64_t> up((low->size() + kKeyBlock - 1) / kKeyBlock);
        for (size_t i = 0; i < up.size(); ++i) up[i] = (*low)[i * kKeyBlock];
        keyLevels_.push_back(std::move(up));
        low = &keyLevels_.back();
        if (low->size() <= 4 * kKeyBlock) break;
    }
    keyColumnOfs_ = First.ofs;
    keyColumnKind_ = First.kind;
    return true;
}

bool TRelation::FindIndex(Pointer Rec, Integer& Index, Integer Flags,
                          const TRecordCompare& Compare) {
    return FindIndexIn(Rec, Index, Flags, Compare);
}

bool TRelation::FindRecord(Pointer Rec, Integer Flags, const TRecordCompare& Compare) {
    if (!Rec) return false;
    // recordIndex_ is passed by reference, so the current position moves to the found place even
    // when there is no match. A place past the last record gives lsEof.
    bool found = FindIndexIn(Rec, recordIndex_, Flags, Compare);
    status_ = recordIndex_ < Count() ? lsCurrent : lsEof;
    return found;
}

namespace {
// The search record in use and TempBuffer for one search, cleared afterwards.
struct TSearchScope {
    // Covers both filling the search record and the search itself. Reads of stored sectors prefer
    // TempBuffer, so while it is set the sectors work on the search record and not on the current
    // one.
    TRelation* r;
    Pointer& inUse;
    bool& searching;
    TSearchScope(TRelation* rel, Pointer& use, bool& flag, Pointer rec)
        : r(rel), inUse(use), searching(flag) {
        searching = true;
        inUse = rec;
        r->TempBuffer = rec;
    }
    ~TSearchScope() {
        // TempBuffer becomes nil and not its former value, so a key search ends any use of
        // TempBuffer that was set before it.
        r->TempBuffer = nullptr;
        inUse = nullptr;
        searching = false;
    }
};
}  // namespace

bool TRelation::FindKey(TVarRecs Values, Integer Flags) {
    if (Keys.empty()) return false;
    CheckNotSearching();
    // Made on first use and then kept for later searches. Values that an earlier search left in
    // further keys do no harm, since SearchRecords compares just the first SearchCount keys.
    if (!searchRecord_) searchRecord_ = InitTempRecord();
    TSearchScope scope(this, searchInUse_, searching_, searchRecord_);
    SearchCount = SetKeyValues(Values, {aoCheckData, aoHiError});
    // A value that its sector cannot take means that no record can match; aoError is not passed,
    // so the answer is false and not an exception. The current position stays where it was.
    if (SearchCount == -1) return false;
    return FindRecord(searchRecord_, Flags, TRecordCompare::Of<&TRelation::SearchRecords>(this));
}

bool TRelation::FindKeyVar(const Variant& Values, Integer Flags) {
    if (Keys.empty()) return false;
    CheckNotSearching();
    if (!searchRecord_) searchRecord_ = InitTempRecord();
    TSearchScope scope(this, searchInUse_, searching_, searchRecord_);
    // As in FindKey, but the values come in one Variant, either a single value or an array with
    // one element per leading key.
    SearchCount = SetVarValues(&Keys, Values, {aoCheckData, aoHiError});
    if (SearchCount == -1) return false;
    return FindRecord(searchRecord_, Flags, TRecordCompare::Of<&TRelation::SearchRecords>(this));
}

// ---- list membership ---------------------------------------------------------------------

void TRelation::CheckIn(Integer& Index, Pointer Rec) {
    if (!Rec) return;
    // Makes sure that Rec is in the list and Index is its position. An invalid Index is looked up
    // by the record first; -2 skips that lookup and goes straight to the insert.
    if (Index != -2 && !RecordIndexValid(Index)) Index = IndexOf(Rec);
    // Also covers a valid Index that holds another record: Rec is then inserted with that Index
    // passed along, without being looked up elsewhere in the list.
    if (Index < 0 || !RecordIndexValid(Index) || List()[Index] != Rec)
        Index = InsertRecord(Rec, Index);
}

void TRelation::CheckOut(Integer& Index, Pointer Rec) {
    // Index is a hint that may be out of date; if Rec is not there, it is looked up, and nothing
    // is taken out when the lookup finds no place. Index is not reset after the record has been
    // taken.
    if (!RecordIndexValid(Index) || List()[Index] != Rec) Index = IndexOf(Rec);
    if (Index >= 0) TakeRecord(Index);
}
