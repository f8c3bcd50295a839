// The host object model lists of ZARCommon: constant references, types, modules, and the
// translation of 16-bit type numbers.
#include "core/zvLists.h"
#include "core/zvSysConv.h"
#include "platform/rtl/Locale.h"
#include "script/ZARCommon.h"

namespace {
const TABLConstRef& CRef(const void* p) {
    return *static_cast<const TABLConstRef*>(p);
}
const TABLMemberDef& MRef(const void* p) {
    return *static_cast<const TABLMemberDef*>(p);
}
const TABLTypeDef& TRef(const void* p) {
    return *static_cast<const TABLTypeDef*>(p);
}
const TABLUnitDef& URef(const void* p) {
    return *static_cast<const TABLUnitDef*>(p);
}
// The key comparers below take the list item first and a plain AnsiString second, so their two
// arguments cannot be swapped.
const AnsiString& Key(const void* p) {
    return *static_cast<const AnsiString*>(p);
}
// The item is a number stored in the pointer itself, not an address: 0x00050012 gives 0x12, that
// is 18.
Integer Low16(const void* p) {
    return Integer(reinterpret_cast<intptr_t>(p)) & 0xFFFF;
}
Pointer AsItem(Integer v) {
    return reinterpret_cast<Pointer>(intptr_t(v));
}

Integer CmpUnitNames(const void* a, const void* b) {
    return AnsiCompareText(URef(a).Name, URef(b).Name);
}
// Has to order units just as CmpUnitNames does, because FindKey uses it to search a list sorted by
// that comparer.
Integer CmpUnitStr(const void* unit, const void* key) {
    return AnsiCompareText(URef(unit).Name, Key(key));
}

// A TSList that frees what it deletes.
class TOwnList : public TSList {
public:
    TOwnList(TItemCompare compare, void (*dispose)(void*), bool keepDuplicates)
        : TSList(true), dispose_(dispose) {
        SetDuplicates(keepDuplicates ? dupKeep : dupReplace);
        SetCompare(compare);
    }
    // Clearing has to happen here: once the base destructor runs, a virtual Notify no longer
    // reaches the override below and the records would leak.
    ~TOwnList() override { Clear(); }

protected:
    // A null dispose_ turns the list into a plain index that frees nothing, which names_ and
    // TTransTypeList rely on.
    void Notify(Pointer Ptr, TListNotification Action) override {
        if (Action == lnDeleted && dispose_) dispose_(Ptr);
        TSList::Notify(Ptr, Action);
    }

private:
    void (*dispose_)(void*);
};

// Restores the record type before the delete, so that its destructor runs; the list itself knows
// just void pointers.
template <typename T>
void Dispose(void* p) {
    delete static_cast<T*>(p);
}

// Inserts a new record at its place; the record is freed when the insertion fails.
template <typename T>
T* AddOwned(TSList& list, T* rec) {
    try {
        list.Add(rec);
    } catch (...) {
        delete rec;
        throw;
    }
    return rec;
}

// Binary search with a key comparer in a list in its own order; -1 when absent.
Integer FindKey(const TSList& list, TItemCompare keyCompare, const void* key) {
    Integer index;
    // An empty list gives the range 0 to -1, which holds no item. The key comparer must agree with
    // the order the list is sorted in, or the search takes the wrong half.
    if (!ListFind(list.List(), 0, list.Count() - 1, index, keyCompare, key)) return -1;
    return index;
}
}  // namespace

// Besides ordering, the address of this function tells TABLConstList::FindBy which order the list
// is in at the moment.
Integer CmpPText(const void* a, const void* b) {
    return AnsiCompareText(CRef(a).Name, CRef(b).Name);
}
Integer ZARCmpConstPos(const void* a, const void* b) {
    return CompareInteger(CRef(a).Position, CRef(b).Position);
}
Integer ZARCmpMembers(const void* a, const void* b) {
    return AnsiCompareText(MRef(a).Name, MRef(b).Name);
}
Integer ZARCmpMemberStr(const void* member, const void* key) {
    return AnsiCompareText(MRef(member).Name, Key(key));
}
Integer ZARCmpTypes(const void* a, const void* b) {
    return AnsiCompareText(TRef(a).Name, TRef(b).Name);
}
Integer ZARCmpTypeStr(const void* type, const void* key) {
    return AnsiCompareText(TRef(type).Name, Key(key));
}
// Items that differ just in their upper halves are equal here: 0x00010005 and 0x00020005 both
// compare as 5.
Integer ZARCmpTrans(const void* a, const void* b) {
    return CompareInteger(Low16(a), Low16(b));
}

// ---- TABLSortedList -----------------------------------------------------------------------

TABLSortedList::TABLSortedList(TABLCompare compare, void (*dispose)(void*), bool keepDuplicates)
    : list_(std::make_unique<TOwnList>(compare, dispose, keepDuplicates)) {}

TABLSortedList::~TABLSortedList() = default;

Integer TABLSortedList::Count() const {
    return list_->Count();
}
bool TABLSortedList::Sorted() const {
    return list_->Sorted();
}
TABLCompare TABLSortedList::Compare() const {
    return list_->Compare();
}
void TABLSortedList::Clear() {
    list_->Clear();
}
void* TABLSortedList::Item(Integer index) const {
    return list_->Get(index);
}

// ---- TABLConstList ------------------------------------------------------------------------

TABLConstList::TABLConstList() : TABLSortedList(&CmpPText, &Dispose<TABLConstRef>, true) {}

// Equal names are accepted, since the list is built to keep duplicates. The returned record stays
// owned by the list, so the caller must not delete it.
TABLConstRef* TABLConstList::Add(const AnsiString& name, Integer position, Integer data) {
    return AddOwned(List(), new TABLConstRef{name, position, data});
}

// Halves the list if it is sorted by this very comparer and scans it otherwise, so the lookup
// still works after SortByPosition, just more slowly.
TABLConstRef* TABLConstList::FindBy(const AnsiString& name) const {
    if (Sorted() && Compare() == &CmpPText) {
        // The comparer expects a record on both sides, so the name is wrapped in a temporary one;
        // its other fields play no part.
        TABLConstRef probe{name, 0, 0};
        Integer index;
        return List().Find(&probe, index) ? Get(index) : nullptr;
    }
    for (Integer i = 0; i < Count(); ++i)
        if (AnsiCompareText(Get(i)->Name, name) == 0) return Get(i);
    return nullptr;
}

// The mirror of the lookup by name: fast after SortByPosition, a scan in name order. Of several
// records with one position the scan returns the first.
TABLConstRef* TABLConstList::FindBy(Integer position) const {
    if (Sorted() && Compare() == &ZARCmpConstPos) {
        TABLConstRef probe{AnsiString(), position, 0};
        Integer index;
        return List().Find(&probe, index) ? Get(index) : nullptr;
    }
    for (Integer i = 0; i < Count(); ++i)
        if (Get(i)->Position == position) return Get(i);
    return nullptr;
}

// The comparer is replaced before sorting is switched on, so that the order is by name. From then
// on lookups by position fall back to scanning.
void TABLConstList::SortByName() {
    List().SetCompare(&CmpPText);
    List().SetSorted(true);
}

void TABLConstList::SortByPosition() {
    List().SetCompare(&ZARCmpConstPos);
    List().SetSorted(true);
}

// ---- TABLTypeDef --------------------------------------------------------------------------

TABLTypeDef::TABLTypeDef(const AnsiString& name, Integer id, Integer base)
    : TABLSortedList(&ZARCmpMembers, &Dispose<TABLMemberDef>, true),
      Name(name),
      Id(id),
      Base(base) {}

TABLMemberDef* TABLTypeDef::FindName(const AnsiString& name) const {
    if (Sorted() && Compare() == &ZARCmpMembers) {
        Integer i = FindKey(List(), &ZARCmpMemberStr, &name);
        return i < 0 ? nullptr : Get(i);
    }
    for (Integer i = 0; i < Count(); ++i)
        if (AnsiCompareText(Get(i)->Name, name) == 0) return Get(i);
    return nullptr;
}

// An empty name asks for the default property: DefaultProp is matched against the members' Value,
// and -1 means there is none.
TABLMemberDef* TABLTypeDef::FindBy(const AnsiString& name) const {
    if (name.empty()) return DefaultProp == -1 ? nullptr : FindBy(DefaultProp);
    return FindName(name);
}

// The members are ordered by name, so a number needs a scan; the first member with that Value
// wins.
TABLMemberDef* TABLTypeDef::FindBy(Integer number) const {
    for (Integer i = 0; i < Count(); ++i)
        if (Get(i)->Value == number) return Get(i);
    return nullptr;
}

// True means a member was created; on false, member points to the existing one. FindName is used
// because FindBy would turn an empty name into the default property.
bool TABLTypeDef::NewMember(const AnsiString& name, TABLMemberDef*& member) {
    member = FindName(name);
    if (member) return false;
    auto* m = new TABLMemberDef;
    m->Name = name;
    member = AddOwned(List(), m);
    return true;
}

// Gets the default property through the empty-name rule of FindBy; a type without one yields an
// empty string.
AnsiString TABLTypeDef::DefPropName() const {
    TABLMemberDef* m = FindBy(AnsiString());
    return m ? m->Name : AnsiString();
}

void TABLTypeDef::Sort() {
    List().Sort(nullptr);
}

// ---- TABLUnitDef --------------------------------------------------------------------------

TABLUnitDef::TABLUnitDef(const AnsiString& name, Integer id)
    : TABLSortedList(&ZARCmpTypes, &Dispose<TABLTypeDef>, true), Name(name), Id(id) {}

// Tries the types' own names first and the aliases second, so an alias cannot hide a real type
// name.
TABLTypeDef* TABLUnitDef::FindBy(const AnsiString& name) const {
    if (Sorted() && Compare() == &ZARCmpTypes) {
        Integer i = FindKey(List(), &ZARCmpTypeStr, &name);
        if (i >= 0) return Get(i);
    } else {
        for (Integer i = 0; i < Count(); ++i)
            if (AnsiCompareText(Get(i)->Name, name) == 0) return Get(i);
    }
    // An alias keeps the type number in Position. If type 0x30001 is "A" and "B" was registered
    // for the same number, "B" leads to 0x30001 and so to "A".
    TABLConstRef* alias = Aliases.FindBy(name);
    return alias ? FindBy(alias->Position) : nullptr;
}

TABLTypeDef* TABLUnitDef::FindBy(Integer number) const {
    for (Integer i = 0; i < Count(); ++i)
        if (Get(i)->Id == number) return Get(i);
    return nullptr;
}

// True is returned just for a new type. A known name returns its type whatever number was passed.
bool TABLUnitDef::NewType(Integer number, const AnsiString& name, TABLTypeDef*& type) {
    type = FindBy(name);
    if (type) return false;
    type = FindBy(number);
    // The number is taken under another name: the name becomes an alias and the existing type is
    // handed back.
    if (type) {
        Aliases.Add(name, number);
        return false;
    }
    type = AddOwned(List(), new TABLTypeDef(name, number));
    return true;
}

// A taken name is refused and keeps its old value. The check comes before NewConst, so a refused
// constant leaves no value behind in Consts.
bool TABLUnitDef::AddConst(const AnsiString& name, const Variant& value) {
    if (ConstNames.FindBy(name)) return false;
    ConstNames.Add(name, Consts.NewConst(value));
    return true;
}

// The empty name sorts ahead of other names, so looking at item 0 is enough.
TABLTypeDef* TABLUnitDef::DefaultType() const {
    return Count() > 0 && Get(0)->Name.empty() ? Get(0) : nullptr;
}

// Aliases point to types by number and constant names to entries of Consts, so all four are
// emptied together.
void TABLUnitDef::Clear() {
    TABLSortedList::Clear();
    Aliases.Clear();
    ConstNames.Clear();
    Consts.Reset();
}

// ---- TABLUnitList -------------------------------------------------------------------------

TABLUnitList::TABLUnitList() : names_(std::make_unique<TOwnList>(&CmpUnitNames, nullptr, true)) {}

TABLUnitList::~TABLUnitList() {
    Clear();
}

// Uniqueness is by number; two units may share a name.
bool TABLUnitList::NewUnit(Integer number, const AnsiString& name, TABLUnitDef*& unit) {
    unit = FindUnit(number);
    if (unit) return false;
    units_.push_back(std::make_unique<TABLUnitDef>(name, number));
    unit = units_.back().get();
    try {
        // The index holds raw pointers, which stay valid when units_ grows because the vector
        // moves just the unique_ptrs. If this fails the unit is dropped again, so both containers
        // match.
        names_->Add(unit);
    } catch (...) {
        units_.pop_back();
        unit = nullptr;
        throw;
    }
    return true;
}

TABLUnitDef* TABLUnitList::FindUnit(const AnsiString& name) const {
    // Of equal names the index holds the later module first: an insertion goes before the
    // items equal to it.
    Integer i = FindKey(*names_, &CmpUnitStr, &name);
    return i < 0 ? nullptr : static_cast<TABLUnitDef*>(names_->Get(i));
}

TABLUnitDef* TABLUnitList::FindUnit(Integer number) const {
    for (const auto& u : units_)
        if (u->Id == number) return u.get();
    return nullptr;
}

// Goes from the last unit to the first, so a unit with a higher index hides a type of the same
// name in a lower one. Aliases count as names here.
TABLTypeDef* TABLUnitList::FindType(const AnsiString& name) const {
    for (Integer i = Count() - 1; i >= 0; --i)
        if (TABLTypeDef* t = Get(i)->FindBy(name)) return t;
    return nullptr;
}

TABLTypeDef* TABLUnitList::FindType(Integer number) const {
    // The upper 16 bits are the unit number: 0x00030005 is looked for in unit 3, by its full
    // number. The unsigned cast keeps the shift from spreading a sign bit.
    TABLUnitDef* u = FindUnit(Integer(uint32_t(number) >> 16));
    return u ? u->FindBy(number) : nullptr;
}

// Follows Base until a number of 7 or less is reached. If 0x00010002 is based on 0x00010001 and
// that on 3, the result is 3; an unknown type, a cycle or a negative end gives 0.
Integer TABLUnitList::BaseTypeOf(Integer number) const {
    // A chain longer than the number of declared types has come back to a type it passed.
    Integer limit = 0;
    for (const auto& u : units_) limit += u->Count();
    for (Integer steps = 0; number > 7; ++steps) {
        if (steps > limit) return 0;
        TABLTypeDef* t = FindType(number);
        if (!t) return 0;
        number = t->Base;
    }
    return number < 0 ? 0 : number;
}

void TABLUnitList::Clear() {
    // The index goes first, as it points to the units that the next line frees.
    names_->Clear();
    units_.clear();
}

// ---- TTransTypeList -----------------------------------------------------------------------

TTransTypeList::TTransTypeList() : TABLSortedList(&ZARCmpTrans, nullptr, false) {}

// The whole 32-bit value becomes the item, while order and equality go by its low 16 bits.
Integer TTransTypeList::Add(Integer value) {
    return List().Add(AsItem(value));
}

// The upper half of key is ignored: with 0x00040007 in the list, key 7 yields 0x00040007. On
// false, value is left as it was.
bool TTransTypeList::FindBy(Integer key, Integer& value) const {
    Integer index;
    if (!List().Find(AsItem(key), index)) return false;
    value = Get(index);
    return true;
}
