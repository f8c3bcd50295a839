// Statics: group maps. GroupData folds a source's rows into the set by key, accumulating the
// other sectors; GroupSelfData recomputes sectors of the set's own records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/zvSysStr.h"
#include "data/zvDBUtils.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StrBasics.h"
#include "relation/Statics.h"

namespace {

const char* const kOpenString = "ExtractGroupMap: Незаконченная строка"_z;
const char* const kKeyUnpaired = "Ключевое поле \"%s\" не имеет пары"_z;

// What an identifier of a group-map expression names, kept in the low bits of its Data
// (fields and sectors are objects, so those bits are free).
enum : uintptr_t { kIdentField = 0, kIdentText = 1, kIdentDest = 2, kIdentTagMask = 3 };

// The tag occupies the two low bits, which are zero in an aligned object address. ExpGroupEval
// must mask it off before it uses the pointer.
Pointer TagIdent(const void* Object, uintptr_t Tag) {
    return reinterpret_cast<Pointer>(reinterpret_cast<uintptr_t>(Object) | Tag);
}

bool IsTextField(const TField* F) {
    switch (F->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftBytes:
        case ftVarBytes:
            return true;
        default:
            return F->IsBlob();
    }
}

bool StartsText(const AnsiString& S, const char* Prefix) {
    size_t n = std::strlen(Prefix);
    return S.size() >= n && TextEqual(S.substr(0, n), Prefix);
}

bool EndsText(const AnsiString& S, const char* Suffix) {
    size_t n = std::strlen(Suffix);
    // The strict comparison means that a name made of the suffix alone does not match, so cutting
    // off ".text" always leaves a field name.
    return S.size() > n && TextEqual(S.substr(S.size() - n), Suffix);
}

// One mapped sector of a grouping.
struct TGroupEntry {
    TSector* Sector = nullptr;
    TField* Field = nullptr;
    // Set only when the source text names no field of the source: a mapped entry reads either
    // Field or Expression, and Field is tried first.
    std::unique_ptr<TExpressionList> Expression;
    TAggregation Aggregation = agNone;
    AnsiString Delimiter = ",";
    bool Unique = false;
    // The field's native form is the sector's slot: copied raw.
    bool Raw = false;
    // A key copied raw: the row's value is already in the search record.
    bool FromSearch = false;
    // AVG without a COUNT entry: the values folded into each record so far.
    std::unordered_map<Pointer, Integer> AvgCounts;
};

// The field's native data and the sector's slot have one layout.
bool IdenticalPair(TField* F, TSector* S) {
    // A raw copy needs equal sizes and a value that lies in the slot itself, so indirect and
    // calculated sectors and blobs are ruled out before the types are compared.
    if (S->Indirect || S->IsCalculated() || F->IsBlob() || F->DataSize() != S->Size) return false;
    try {
        Word t = ConvertSectorDataType(F->DataType(),
                                       F->DataType() == ftString ? F->Size() : F->DataSize());
        return t == S->DataType;
    } catch (const Exception&) {
        return false;
    }
}

// Stores the field's value of the source's current row into the sector of the relation's
// current record.
void CopyFieldValue(TField* F, TSector* S, bool Raw, std::vector<Byte>& Work) {
    if (Raw) {
        // The buffer takes the larger of the two sizes plus one byte and is zeroed, so neither the
        // field's write nor the sector's read runs past it and no bytes of an earlier value
        // remain.
        Work.assign(size_t(std::max(S->SlotSize, F->DataSize())) + 1, 0);
        if (F->GetData(Work.data()))
            S->SetData(Work.data());
        else
            S->SetData(nullptr);
        return;
    }
    Variant v = F->Value();
    if (v.IsNull() || v.IsEmpty())
        S->Clear();
    else
        S->SetAsVariant(v);
}

// The items of a LIST: whether Text is one of them (without case, whole items).
bool ListHasItem(const AnsiString& List, const AnsiString& Delimiter, const AnsiString& Text) {
    // An empty delimiter leaves no item boundaries, so the list is compared as a whole. The loop
    // below also depends on this, since it would not advance with an empty delimiter.
    if (Delimiter.empty()) return TextEqual(List, Text);
    size_t from = 0;
    for (;;) {
        size_t at = List.find(Delimiter, from);
        AnsiString item = List.substr(from, at == AnsiString::npos ? AnsiString::npos : at - from);
        // Whole items are compared: the list "12,3" contains "3" but not "2".
        if (TextEqual(item, Text)) return true;
        if (at == AnsiString::npos) return false;
        from = at + Delimiter.size();
    }
}

// Splits a LIST argument: source, then an optional double-quoted delimiter, then an
// optional unique flag, separated by commas outside quotes and brackets.
void SplitListArgument(const AnsiString& Arg, AnsiString& Source, AnsiString& Delimiter,
                       bool& Unique) {
    // Only the first comma outside quotes and brackets ends the source, so the commas inside
    // F(A,B) remain part of it. For NAME, ";", 1 the source is NAME, the delimiter is ; and the
    // unique flag is set.
    Integer depth = 0;
    char quote = 0;
    size_t comma = AnsiString::npos;
    for (size_t i = 0; i < Arg.size() && comma == AnsiString::npos; ++i) {
        char c = Arg[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            comma = i;
        }
    }
    Source = Trim(Arg.substr(0, comma));
    // Delimiter and Unique are left alone when their part is missing, so the caller's defaults
    // hold.
    if (comma == AnsiString::npos) return;
    AnsiString rest = Trim(Arg.substr(comma + 1));
    size_t i = 0;
    if (i < rest.size() && rest[i] == '"') {
        AnsiString d;
        ++i;
        for (; i < rest.size(); ++i) {
            if (rest[i] == '"') {
                // A doubled quote inside the delimiter stands for one quote character and does not
                // end it.
                if (i + 1 < rest.size() && rest[i + 1] == '"') {
                    d += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            d += rest[i];
        }
        Delimiter = d;
    }
    AnsiString tail = Trim(rest.substr(std::min(i, rest.size())));
    // The flag needs its own comma even when the delimiter is left out: NAME,,1 keeps the default
    // delimiter and sets Unique.
    if (!tail.empty() && tail[0] == ',') {
        AnsiString flag = Trim(tail.substr(1));
        Unique = flag == "1" || TextEqual(flag, "true");
    }
}

// The aggregate a source text starts with, and its argument.
TAggregation ParseAggregate(const AnsiString& Text, AnsiString& Arg) {
    static const struct {
        const char* Name;
        TAggregation Kind;
    } names[] = {{"SUM", agSum},     {"MIN", agMin},     {"MAX", agMax},   {"AVG", agAvg},
                 {"COUNT", agCount}, {"ULIST", agUList}, {"LIST", agList}, {"MUL", agMul}};
    for (const auto& n : names) {
        size_t len = std::strlen(n.Name);
        if (Text.size() <= len || !StartsText(Text, n.Name)) continue;
        char c = Text[len];
        // The name must be followed by a blank, a tab or a bracket, so that a field called SUMMA
        // or COUNTER is not taken for an aggregate.
        if (c != ' ' && c != '\t' && c != '(') continue;
        // From the first opening to the last closing bracket, so inner brackets survive:
        // SUM((A+B)*C) gives (A+B)*C. Without brackets the rest of the text is the argument, as in
        // SUM A.
        size_t open = Text.find('('), close = Text.rfind(')');
        if (open != AnsiString::npos && close != AnsiString::npos && close > open)
            Arg = Trim(Text.substr(open + 1, close - open - 1));
        else
            Arg = Trim(Text.substr(len));
        return n.Kind;
    }
    Arg = Text;
    return agNone;
}

// Records by a 64-bit hash, in one open-addressed table (the first record of a hash stays).
class TBytesIndex {
public:
    Pointer Find(uint64_t Hash) const {
        if (slots_.empty()) return nullptr;
        // The probe wraps round at the end of the table and stops at the first empty slot. Add
        // keeps at least half of the slots empty, so such a slot always exists.
        for (size_t i = size_t(Hash) & mask_;; i = (i + 1) & mask_) {
            const TSlot& s = slots_[i];
            if (!s.Rec) return nullptr;
            if (s.Hash == Hash) return s.Rec;
        }
    }
    void Add(uint64_t Hash, Pointer Rec) {
        // Checked before inserting: a table of 64 slots holds 32 records, and the 33rd makes it
        // grow to 128. The first call grows the empty table to 64.
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        for (size_t i = size_t(Hash) & mask_;; i = (i + 1) & mask_) {
            TSlot& s = slots_[i];
            // A later record with the same hash is not stored. GroupData still finds such a group
            // through its ordered set, so nothing may rely on this table alone.
            if (s.Rec && s.Hash == Hash) return;
            if (!s.Rec) {
                s = {Hash, Rec};
                ++count_;
                return;
            }
        }
    }

private:
    struct TSlot {
        uint64_t Hash = 0;
        Pointer Rec = nullptr;
    };
    void Grow() {
        std::vector<TSlot> old = std::move(slots_);
        // Sizes start at 64 and double, so they stay powers of two, as masking with size minus one
        // requires. The count restarts at zero because Add counts the moved records again.
        slots_.assign(old.empty() ? 64 : old.size() * 2, TSlot{});
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (const TSlot& s : old)
            if (s.Rec) Add(s.Hash, s.Rec);
    }
    std::vector<TSlot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

// A map item "NAME = value" (or a bare name) into its trimmed parts.
void SplitMapItem(const AnsiString& Item, AnsiString& Name, AnsiString& Value) {
    // The split is at the first '=', so a value may contain more of them: "INSERT = A = 1" gives
    // the name INSERT and the value "A = 1".
    size_t eq = Item.find('=');
    Name = Trim(Item.substr(0, eq));
    Value = eq == AnsiString::npos ? AnsiString() : Trim(Item.substr(eq + 1));
}

// A condition holds only when it yields exactly 1. No result, a null or any other number counts as
// false.
bool ValueIsOne(TExpressionList* Exp, const TExpEvent& Eval) {
    const TValRec* v = Exp->Evaluate(Eval);
    return v && v->ValType != vtNull && v->Number == 1;
}

}  // namespace

// ---- the unit routine --------------------------------------------------------------------

AnsiString ExtractGroupMap(const AnsiString& Text, Integer& Pos) {
    // Pos is 1-based and is left behind the separator. For "A=1;B=';'" the first call returns
    // "A=1" and sets Pos to 5; the second returns "B=';'", because the quoted semicolon does not
    // separate, and sets Pos to 11, past the length of 9, which ends the caller's loop.
    Integer n = Integer(Text.size());
    if (Pos < 1) Pos = 1;
    Integer start = Pos;
    char quote = 0;
    Integer i = Pos;
    for (; i <= n; ++i) {
        char c = Text[size_t(i - 1)];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == ';')
            break;
    }
    // A quote left open would swallow all the following items, so it raises instead of returning
    // them as one.
    if (quote) throw Exception(kOpenString);
    AnsiString item = Text.substr(size_t(start - 1), size_t(i - start));
    Pos = i + 1;
    return Trim(item);
}

// ---- binding -----------------------------------------------------------------------------

void TStaticSet::ExpGroupBind(TValRec& Value, const AnsiString& Name) {
    // A name with "dest." stands for a sector of the record being built; any other name is a field
    // of the grouping source. An identifier asked for as a number is switched to characters when
    // its sector or field holds text, while other requested types are kept.
    if (StartsText(Name, "dest.")) {
        if (!DataList_) DatabaseError(SDataSetClosed, this);
        TSector* s = DataList_->SectorByName(Name.substr(5));
        Value.Data = TagIdent(s, kIdentDest);
        if (Value.ValType == vtNumber && s->IsCharSector()) Value.ValType = vtChars;
        return;
    }
    // GroupSource_ is set only while GroupData or GroupSelfData runs, so a source name can be
    // bound only during that time.
    if (!GroupSource_) DatabaseErrorFmt(SFieldNotFound, {Name}, this);
    // PRICE.text reads the field PRICE through Text, its display form, while PRICE alone reads it
    // through AsString.
    bool text = EndsText(Name, ".text");
    TField* f = GroupSource_->FieldByName(text ? Name.substr(0, Name.size() - 5) : Name);
    Value.Data = TagIdent(f, text ? kIdentText : kIdentField);
    if (Value.ValType == vtNumber && (text || IsTextField(f))) Value.ValType = vtChars;
}

void TStaticSet::ExpGroupEval(TValRec& Value) {
    auto bits = reinterpret_cast<uintptr_t>(Value.Data);
    Pointer object = reinterpret_cast<Pointer>(bits & ~uintptr_t(kIdentTagMask));
    if (!object) return;
    uintptr_t tag = bits & kIdentTagMask;
    // A sector reads the record in the relation's TempBuffer, so GroupData must point that at the
    // right record before it evaluates an expression with dest. names.
    if (tag == kIdentDest) {
        auto* s = static_cast<TSector*>(object);
        switch (Value.ValType) {
            case vtNumber:
                Value.Number = s->GetAsFloat();
                break;
            case vtChars:
                Value.Text = s->GetAsString();
                break;
            // For a null request the answer is the number 1 when the value is null and 0
            // otherwise.
            case vtNull:
                Value.Number = s->IsNull() ? 1 : 0;
                break;
            default:
                break;
        }
        return;
    }
    auto* f = static_cast<TField*>(object);
    switch (Value.ValType) {
        case vtNumber:
            // A null source field counts as 0 in arithmetic. Expressions that must tell the two
            // apart have to test for null.
            Value.Number = f->IsNull() ? 0 : f->AsFloat();
            break;
        case vtChars:
            Value.Text = tag == kIdentText ? f->Text() : f->AsString();
            break;
        case vtNull:
            Value.Number = f->IsNull() ? 1 : 0;
            break;
        default:
            break;
    }
}

// ---- the save list ---------------------------------------------------------------------------

void TStaticSet::GroupChangeUpdateStatus(Pointer Record, TUpdateStatus Status) {
    ChangeUpdateStatus(Record, Status);
}

// ---- GroupData -----------------------------------------------------------------------------

void TStaticSet::GroupData(TDataSet* Source, const AnsiString& Map) {
    // Works in four steps: the map is parsed into entries, the data list is ordered by the
    // grouping keys, each source row updates its groups or starts a new one, and the new groups
    // are merged into key order. Without a source the set's own records are recomputed instead.
    if (!Source) {
        GroupSelfData(Map);
        return;
    }
    // A [GroupData] section groups while the set opens, before it is Active.
    if (!IsCursorOpen() || !DataList_ || !Source->Active()) return;
    // Grouping into the source itself would read the records it adds.
    if (Source == this) DatabaseError(SCircularDataLink, this);
    if (Active()) CheckBrowseMode();
    GroupSource_ = Source;
    TScopeExit clearSource([this] { GroupSource_ = nullptr; });

    TExpEvent eval = TExpEvent::Of<&TStaticSet::ExpGroupEval>(this);
    TExpBindEvent bind = TExpBindEvent::Of<&TStaticSet::ExpGroupBind>(this);
    AnsiString keyText = KeyFieldNames_;
    std::unique_ptr<TExpressionList> insertExp, updateExp, defaultExp;
    bool hasStatus = false;
    AnsiString statusText;
    std::vector<std::unique_ptr<TGroupEntry>> entries;
    std::unordered_map<TSector*, TGroupEntry*> links;
    std::set<TSector*> unpaired;
    std::vector<TGroupEntry*> aggrList, copyList, defaultList;

    Integer pos = 1;
    // Items act in the order they stand. CLEAR and FILTER change the data list at once, while the
    // map is still being read, so an error in a later item does not undo them.
    while (pos <= Integer(Map.size())) {
        AnsiString item = ExtractGroupMap(Map, pos);
        if (item.empty()) continue;
        AnsiString name, value;
        SplitMapItem(item, name, value);
        if (TextEqual(name, "INSERT")) {
            insertExp.reset(CreateExpressionList(value, bind));
        } else if (TextEqual(name, "UPDATE")) {
            updateExp.reset(CreateExpressionList(value, bind));
        } else if (TextEqual(name, "DEFAULT")) {
            defaultExp.reset(CreateExpressionList(value, bind));
        } else if (TextEqual(name, "KEYS")) {
            // KEYS replaces the set's key fields, with commas turned into semicolons and blanks
            // dropped: "A, B" becomes "A;B". A value of * switches grouping off, and an empty one
            // folds all rows together without a key.
            keyText.clear();
            for (char c : value)
                if (c == ',')
                    keyText += ';';
                else if (c != ' ' && c != '\t')
                    keyText += c;
        } else if (TextEqual(name, "CLEAR")) {
            Clear();
        } else if (TextEqual(name, "ORDER")) {
        } else if (TextEqual(name, "FILTER")) {
            DataList_->SetFilter(value);
        } else if (TextEqual(name, "$updatestatus")) {
            hasStatus = true;
            statusText = value;
        } else {
            TSector* s = DataList_->SectorByName(name);
            auto e = std::make_unique<TGroupEntry>();
            e->Sector = s;
            AnsiString arg;
            e->Aggregation = ParseAggregate(value, arg);
            if (e->Aggregation == agList || e->Aggregation == agUList) {
                AnsiString src;
                SplitListArgument(arg, src, e->Delimiter, e->Unique);
                arg = src;
                if (e->Aggregation == agUList) e->Unique = true;
            }
            // COUNT(*) becomes the constant 1, which is never null, so every row is counted.
            if (arg == "*") arg = "1";
            e->Field = Source->FindField(arg);
            if (!e->Field) e->Expression.reset(CreateExpressionList(arg, bind));
            // The last item for a sector wins. The earlier entry stays in entries but loses its
            // link, and the loop that builds the lists skips it.
            links.erase(s);
            if (!e->Field && !e->Expression) {
                // An item without a usable source takes the sector out of the grouping: it is
                // dropped from the keys and is not matched by name with a source field either.
                unpaired.insert(s);
                continue;
            }
            unpaired.erase(s);
            e->Raw = e->Field && IdenticalPair(e->Field, s);
            // The link keeps pointing to the entry after the move below, because moving a
            // unique_ptr does not move the object it owns.
            links[s] = e.get();
            entries.push_back(std::move(e));
        }
    }
    // The lists, in map order; the first COUNT over an expression leads the aggregates.
    TGroupEntry* countEntry = nullptr;
    for (auto& e : entries) {
        if (links.count(e->Sector) == 0 || links[e->Sector] != e.get()) continue;
        if (e->Aggregation != agNone || e->Expression || !e->Raw) {
            // This COUNT goes to the front because AVG divides by it: when an average is updated,
            // the counter must already include the current row.
            if (!countEntry && e->Aggregation == agCount && e->Expression) {
                countEntry = e.get();
                aggrList.insert(aggrList.begin(), e.get());
            } else {
                aggrList.push_back(e.get());
            }
        } else {
            copyList.push_back(e.get());
        }
    }

    // With * each source row becomes a record of its own and no existing record is searched for or
    // updated.
    bool grouped = keyText != "*";
    std::vector<TSector*> keys;
    std::vector<bool> descKeys;
    if (grouped) {
        Integer kp = 1;
        while (kp <= Integer(keyText.size())) {
            AnsiString k = ExtractFieldName(keyText, kp);
            // A leading '-' sorts the key in descending order and a '+' is simply removed: "A;-B"
            // orders by A ascending, then by B descending.
            bool desc = !k.empty() && k[0] == '-';
            if (!k.empty() && (k[0] == '-' || k[0] == '+')) k.erase(0, 1);
            if (k.empty()) continue;
            TSector* s = DataList_->SectorByName(k);
            if (unpaired.count(s)) continue;
            keys.push_back(s);
            descKeys.push_back(desc);
        }
    }
    for (TSector* s : DataList_->SectorItems) {
        // Sectors that the map does not mention are matched with source fields of the same name.
        // They go to defaultList, whose copying the DEFAULT condition can switch off for a row.
        if (s->IsCalculated() || links.count(s) || unpaired.count(s)) continue;
        TField* f = Source->FindField(s->Name);
        if (!f) continue;
        auto e = std::make_unique<TGroupEntry>();
        e->Sector = s;
        e->Field = f;
        e->Raw = IdenticalPair(f, s);
        links[s] = e.get();
        defaultList.push_back(e.get());
        entries.push_back(std::move(e));
    }
    if (aggrList.empty() && copyList.empty() && defaultList.empty()) return;

    DataList_->ResetRange();
    if (grouped) {
        AnsiString newOrder;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) newOrder += ';';
            if (descKeys[i]) newOrder += '-';
            newOrder += keys[i]->Name;
        }
        // The binary search below needs the records sorted by exactly these keys. When the order
        // already matches, the sorting is saved.
        if (!TextEqual(newOrder, DataList_->GetOrder())) DataList_->SetOrder(newOrder);
        // Every key needs an entry to take its value from. The row loop uses the links of the keys
        // without a null check, so a missing pair must raise here.
        for (TSector* k : DataList_->Keys)
            if (!links.count(k)) throw Exception(Format(kKeyUnpaired, {k->Name}));
    }

    DoBeforeOperation(roPump);
    // The total serves only the OnPumpRecord handler, so the source is not asked for its record
    // count without one.
    Integer total = OnPumpRecord ? Source->RecordCount() : 0;
    TDSUtil* util = DsUtil(Source->ClassType());
    Variant batch = util ? util->BeginBatch(Source, false) : Variant();
    DataList_->LockListOperation();
    DisableControls();
    Pointer search = DataList_->InitTempRecord();
    // Records before the grouping stay in key order at the front; new groups are appended
    // and found through their own ordered index, then merged in once at the end, so that no
    // insertion moves the record list.
    Integer oldCount = DataList_->Count();
    TRelation* rel = DataList_;
    // A reference to the relation's live key list, which keyLess and newGroups compare by. The
    // order must not change until the grouping is done.
    const std::vector<TSector*>& order = DataList_->Keys;
    auto keyLess = [&order](Pointer a, Pointer b) {
        for (TSector* s : order)
            if (Integer r = s->SortCompare(a, b)) return r < 0;
        return false;
    };
    std::set<Pointer, decltype(keyLess)> newGroups(keyLess);
    // The new groups also by the bytes of their stored key slots: a row whose keys hold the
    // same bytes finds its group without the ordered search. A hit is confirmed by the key
    // compare; a miss (other bytes of an equal key, or a clash) takes the ordered search.
    bool byBytes = grouped && !order.empty();
    // Hashing reads the slot bytes straight from the record, so one key that is indirect,
    // calculated or without an offset turns the shortcut off for all keys.
    for (TSector* k : order)
        if (k->Offset < 0 || k->Indirect || k->IsCalculated()) byBytes = false;
    auto keyBytesHash = [&order](Pointer Rec) {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](Byte b) {
            h ^= b;
            h *= 1099511628211ull;
        };
        for (TSector* k : order) {
            const Byte* p = static_cast<const Byte*>(Rec) + k->Offset;
            // The flag byte lies right behind the slot. Presence is hashed first, so a null key
            // differs from a stored zero, and the slot bytes of a null are left out because they
            // are not part of the value.
            bool present = (p[k->SlotSize] & ssPresent) != 0;
            mix(present ? 1 : 0);
            if (present)
                for (Integer i = 0; i < k->SlotSize; ++i) mix(p[i]);
        }
        return h;
    };
    TBytesIndex freshByBytes;
    std::vector<Byte> work;
    Integer filled = 0;

    // Writes one source row into a record: the status first, then the aggregates, the raw copies
    // and the default copies, and last the pump event. Expressions with dest. names therefore see
    // what the earlier steps of the same row have written.
    auto fill = [&](Pointer rec, bool isNew) {
        rel->TempBuffer = rec;
        if (hasStatus && CachedUpdates_) {
            Integer v = 0;
            // For an existing group -2 gives usModified, for a new one usInserted. Numbers from 1
            // to 3 are used as the status directly, while 0, -1 and those below -2 leave it alone.
            // Text that is no number, or a number above 3, takes the status of the source's
            // current row.
            bool number = TryStrToInt(statusText, v);
            if (!number || v > 3)
                GroupChangeUpdateStatus(rec, Source->UpdateStatus());
            else if (v == -2)
                GroupChangeUpdateStatus(rec, isNew ? usInserted : usModified);
            else if (v >= 1)
                GroupChangeUpdateStatus(rec, TUpdateStatus(v));
            rel->TempBuffer = rec;
        }
        for (TGroupEntry* e : aggrList) {
            TSector* s = e->Sector;
            Variant v = e->Field ? e->Field->Value() : e->Expression->CalcToVar(eval);
            bool null = v.IsNull() || v.IsEmpty();
            if (isNew) {
                // A null leaves the sector of a new record as InitRecord made it. Otherwise the
                // first value starts the aggregate as it is, and a COUNT starts at 1.
                if (null) continue;
                if (e->Aggregation == agCount)
                    s->SetAsInteger(1);
                else
                    s->SetAsVariant(v);
                if (e->Aggregation == agAvg && !countEntry) e->AvgCounts[rec] = 1;
                continue;
            }
            if (null) {
                // Aggregates pass over nulls and keep what they have. A plain assignment takes the
                // null over.
                if (e->Aggregation == agNone) s->Clear();
                continue;
            }
            if (v.VType() == varBoolean) v = Variant(v.AsBoolean() ? 1 : 0);
            switch (e->Aggregation) {
                case agAvg: {
                    double x = v.AsDouble();
                    // The counter was raised before this entry, so it includes the current row:
                    // with an average of 10 over two values, a counter of 3 and a new value of 16,
                    // the result is (10 * 2 + 16) / 3 = 12.
                    if (countEntry) {
                        double count = countEntry->Sector->GetAsFloat();
                        if (count >= 1) s->SetAsFloat((s->GetAsFloat() * (count - 1) + x) / count);
                        break;
                    }
                    auto it = e->AvgCounts.find(rec);
                    // A record that was there before the grouping has no count yet, so its stored
                    // average weighs as one value. Starting from 10, the value 20 gives 15, and
                    // then 30 gives (15 * 2 + 30) / 3 = 20.
                    Integer n = it != e->AvgCounts.end() ? it->second : (s->IsNull() ? 0 : 1);
                    s->SetAsFloat(n == 0 ? x : (s->GetAsFloat() * n + x) / (n + 1));
                    e->AvgCounts[rec] = n + 1;
                    break;
                }
                case agList:
                case agUList: {
                    AnsiString text = VarToStr(v);
                    // The first item goes in without a delimiter; each later one brings its
                    // delimiter in front of it.
                    if (s->IsNull()) {
                        s->SetAsString(text);
                        break;
                    }
                    if (e->Unique && ListHasItem(s->GetAsString(), e->Delimiter, text)) break;
                    s->AggrVal(agList, Variant(e->Delimiter + text));
                    break;
                }
                default:
                    s->AggrVal(e->Aggregation, v);
                    break;
            }
        }
        auto copy = [&](TGroupEntry* e) {
            if (!e->FromSearch) {
                CopyFieldValue(e->Field, e->Sector, e->Raw, work);
                return;
            }
            // The same bytes CopyFieldValue would write: the search record got them from this row.
            TSector* k = e->Sector;
            work.resize(std::max(work.size(), size_t(k->SlotSize) + 1));
            // A sector works on whichever record TempBuffer names, so it is switched to the search
            // record for the read and back to the group's record for the write.
            rel->TempBuffer = search;
            bool present = k->GetData(work.data());
            rel->TempBuffer = rec;
            k->SetData(present ? work.data() : nullptr);
        };
        for (TGroupEntry* e : copyList) copy(e);
        // Without a DEFAULT condition these sectors are copied for every row, so in the end a
        // group holds the values of its last row.
        if (!defaultExp || ValueIsOne(defaultExp.get(), eval))
            for (TGroupEntry* e : defaultList) copy(e);
        ++filled;
        rel->TempBuffer = nullptr;
        if (OnPumpRecord) {
            // The record becomes the set's temporary buffer for the handler, and the scope guard
            // releases it even when the handler raises.
            InitTempBuffer(rec, {});
            TScopeExit done([this] { DoneTempBuffer({}); });
            OnPumpRecord(this, filled, total);
        }
    };

    auto newGroup = [&](Pointer keyRec) {
        // The INSERT condition is tested before a record exists, so its dest. names read the key
        // values from the search record. A refused row leaves nothing behind, and the next row
        // with the same key is tested again.
        if (insertExp) {
            rel->TempBuffer = keyRec;
            bool ok = ValueIsOne(insertExp.get(), eval);
            rel->TempBuffer = nullptr;
            if (!ok) return;
        }
        Pointer rec = rel->InitRecord();
        try {
            // Appended out of key order: the new groups are merged in at the end.
            rel->Add(rec);
        } catch (...) {
            // Until Add succeeds the record belongs to no list and must be freed here. Afterwards
            // the relation holds it.
            rel->DoneRecord(rec);
            throw;
        }
        fill(rec, true);
        // Indexed once its keys are filled from the row.
        if (grouped && !order.empty()) newGroups.insert(rec);
        if (byBytes) freshByBytes.Add(keyBytesHash(rec), rec);
    };
    auto updateGroup = [&](Pointer rec) {
        // A false UPDATE condition leaves the group unchanged, yet the row still counts as matched
        // and does not start a new group.
        if (updateExp) {
            rel->TempBuffer = rec;
            bool ok = ValueIsOne(updateExp.get(), eval);
            rel->TempBuffer = nullptr;
            if (!ok) return;
        }
        fill(rec, false);
    };

    {
        // Runs after the last row and also when a row raises, so the records are back in key
        // order, the search record is freed and the locks, controls and source batch are released
        // in both cases.
        TScopeExit finish([&] {
            rel->TempBuffer = nullptr;
            // The new groups join the records in key order.
            Integer n = rel->Count();
            if (grouped && !order.empty() && n > oldCount && oldCount <= n) {
                Pointer* list = rel->List();
                auto less = [rel](Pointer a, Pointer b) { return rel->CompareRecords(a, b) < 0; };
                // Only the new tail is sorted, then merged with the front part, which is already
                // in order. The merge is stable: among equal records the old ones stay before the
                // new ones.
                std::sort(list + oldCount, list + n, less);
                std::inplace_merge(list, list + oldCount, list + n, less);
            }
            ResetRecordCaches();
            if (TempActive_) DoneTempBuffer({tfReset});
            rel->ResetRange();
            rel->First();
            rel->DoneTempRecord(search);
            EnableControls();
            rel->UnlockListOperation();
            if (util) util->EndBatch(Source, batch);
        });
        std::vector<Byte> keyWork;
        std::vector<TGroupEntry*> keyEntries;
        if (grouped)
            for (TSector* k : order) keyEntries.push_back(links[k]);
        // Only a plain raw key can be taken from the search record. An aggregated or converted key
        // must still be computed by fill.
        for (TGroupEntry* e : keyEntries)
            e->FromSearch = e->Field && e->Raw && e->Aggregation == agNone && !e->Expression &&
                            !e->Sector->Indirect && !e->Sector->IsCalculated();
        for (Source->First(); !Source->Eof(); Source->Next()) {
            if (!grouped) {
                newGroup(nullptr);
                continue;
            }
            // The key sectors write into the search record from here on, so the row's key can be
            // compared with the stored records before any of them is touched.
            rel->TempBuffer = search;
            for (size_t ki = 0; ki < order.size(); ++ki) {
                TSector* k = order[ki];
                TGroupEntry* e = keyEntries[ki];
                if (e->Field) {
                    CopyFieldValue(e->Field, k, e->Raw, keyWork);
                    continue;
                }
                const TValRec* v = e->Expression->Evaluate(eval);
                // Set again after the evaluation, so that the key goes into the search record
                // whatever the expression did with TempBuffer.
                rel->TempBuffer = search;
                // The search record is reused from row to row, so a null key must be cleared
                // explicitly, or the previous row's key would stay in it.
                if (!v || v->ValType == vtNull)
                    k->Clear();
                else if (v->ValType == vtChars)
                    k->SetAsString(v->Text);
                else
                    k->SetAsFloat(v->Number);
            }
            rel->TempBuffer = nullptr;
            // Without keys there is one group: the first row creates the record if the list is
            // empty, and every other row updates all records present.
            if (order.empty()) {
                if (rel->Count() == 0)
                    newGroup(search);
                else
                    for (Integer i = 0; i < rel->Count(); ++i) updateGroup(rel->RecordAt(i));
                continue;
            }
            // Fetched again for each row, because adding a group may move the array. Only the
            // first oldCount records are in key order, so the binary search stops there and the
            // groups added since are looked up separately.
            Pointer* list = rel->List();
            Pointer* lo = std::lower_bound(list, list + oldCount, search, keyLess);
            Pointer* hi = std::upper_bound(lo, list + oldCount, search, keyLess);
            Pointer fresh = nullptr;
            if (byBytes) {
                Pointer hit = freshByBytes.Find(keyBytesHash(search));
                if (hit && !keyLess(search, hit) && !keyLess(hit, search)) fresh = hit;
            }
            if (!fresh) {
                auto found = newGroups.find(search);
                if (found != newGroups.end()) fresh = *found;
            }
            if (lo == hi && !fresh) {
                newGroup(search);
                continue;
            }
            Integer from = Integer(lo - list), to = Integer(hi - list);
            // Several old records can share one key, and the row is folded into each of them. A
            // new group with that key may exist as well and is updated too.
            for (Integer i = from; i < to; ++i) updateGroup(rel->RecordAt(i));
            if (fresh) updateGroup(fresh);
        }
    }
    DoAfterOperation(roPump);
    // The new groups were merged into the order above; the buffers follow the records.
    if (Source != GetQuerySource()) Refresh();
}

// ---- GroupSelfData -------------------------------------------------------------------------

void TStaticSet::GroupSelfData(const AnsiString& Map) {
    // Recomputes sectors of the set's own records in place; no record is added or removed. Unlike
    // grouping from a source, it needs the set to be fully open.
    if (!Active() || !DataList_) return;
    CheckBrowseMode();
    GroupSource_ = this;
    TScopeExit clearSource([this] { GroupSource_ = nullptr; });
    TRelation* rel = DataList_;
    struct TSelfEntry {
        TSector* Target;
        TSector* Source;
        std::unique_ptr<TExpressionList> Expression;
    };
    std::vector<TSelfEntry> entries;
    Integer pos = 1;
    while (pos <= Integer(Map.size())) {
        AnsiString item = ExtractGroupMap(Map, pos);
        if (item.empty()) continue;
        AnsiString name, value;
        SplitMapItem(item, name, value);
        if (TextEqual(name, "FILTER")) {
            // The filter takes effect at once and stays set afterwards, so it also decides which
            // records the loop below visits.
            rel->SetFilter(value);
            continue;
        }
        // The value is tried as a sector name first and compiled as an expression only when no
        // sector has that name. An item that gives neither is passed over.
        TSelfEntry e{rel->SectorByName(name), rel->FindSector(value), nullptr};
        if (!e.Source) e.Expression.reset(rel->CreateExp(value, false));
        if (!e.Source && !e.Expression) continue;
        entries.push_back(std::move(e));
    }
    if (entries.empty()) return;
    bool keyTouched = false;
    Integer saved = rel->RecordIndex();
    {
        TScopeExit restore([&] {
            rel->TempBuffer = nullptr;
            // The former position is kept by index, not by record. If that index is no longer
            // valid, the list goes to its first record.
            if (rel->RecordIndexValid(saved))
                rel->SetRecordIndex(saved);
            else
                rel->First();
        });
        for (rel->First(); !rel->Eof(); rel->Next()) {
            // The items run in map order on the same record, so a later one sees earlier results:
            // with "A = B; C = A" and B equal to 5, C becomes 5 too.
            for (TSelfEntry& e : entries) {
                if (e.Expression) {
                    const TValRec* v = e.Expression->Evaluate(e.Expression->DefaultEval);
                    if (!v || v->ValType == vtNull)
                        e.Target->Clear();
                    else if (v->ValType == vtChars)
                        e.Target->SetAsString(v->Text);
                    else
                        e.Target->SetAsFloat(v->Number);
                } else if (e.Source->IsNull()) {
                    e.Target->Clear();
                } else if (e.Source->IsCharSector()) {
                    e.Target->SetAsString(e.Source->GetAsString());
                } else {
                    e.Target->SetAsFloat(e.Source->GetAsFloat());
                }
            }
        }
    }
    for (TSelfEntry& e : entries)
        if (rel->KeySectorIndex(e.Target) >= 0) keyTouched = true;
    // Changed key values leave the records where they were during the loop. Setting the same order
    // once more at the end sorts them by the new values, and only if a key sector was a target.
    if (keyTouched && !IndexFieldNames_.empty()) rel->SetOrder(rel->GetOrder());
    Refresh();
}
