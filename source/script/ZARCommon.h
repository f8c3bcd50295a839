// ZARCommon: the value model of the script engine. Every script value is a Variant; this unit
// names the Variant types, maps the seven script type codes to them, converts and compares
// by the script's own rules, renders values for watches and traces, and keeps the constant
// and variable pool (TVarList) that travels inside a code image.
//
// Pointers. A script sees an object reference as a 32-bit number (casts to and from Int32,
// "$" + 8 hex digits texts). A pointer of this build is 64 bits and is never cut: the
// number is its id in the process-wide handle table (ObjectHandle / HandleObject). Nil is 0.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/variant/Variant.h"

// The script's type codes.
enum : Integer {
    atVoid = 0,
    atInteger = 1,
    atFloat = 2,
    atString = 3,
    atObject = 4,
    atOleObject = 5,
    atInterface = 6
};

// ---- the process-wide handle table ------------------------------------------------------
// The 32-bit id of a pointer: the same id every time for the same pointer; 0 for nil. Ids
// stay valid for the life of the process (the table never forgets an entry). isInterface
// marks the pointer as a COM interface (it was seen in a Dispatch or Unknown value).
Integer ObjectHandle(const void* p, bool isInterface = false);
// The pointer of an id; nil for 0 and for an id the table never gave out. With
// asInterface, also nil for an id never marked as an interface: a number becomes a COM
// reference only when it names one, so no reference is taken on a plain host object.
void* HandleObject(Integer id, bool asInterface = false);

// ---- names and type codes ---------------------------------------------------------------
AnsiString VTName(Integer vtype);
namespace zarcommon {
// Script type code to Variant type code; any unknown code gives 0.
Integer At2Vt(Integer at);
// The 64-bit type descriptor of the compiler: the low 32 bits (unsigned) below 7 are the
// script code, else the low 16 bits of the high 32 bits.
Integer At2Vt(Int64 descriptor);
// Variant type code to script type code (2, 3, 10, 11, 16 -> 1; 4, 5, 6 -> 2; 8 -> 3; 9 -> 5;
// 13 -> 6; the rest 0).
Integer Vt2At(Integer vt);
}  // namespace zarcommon

// ---- display texts ----------------------------------------------------------------------
// quote = 0: no quoting; maxLen <= 0: no limit.
AnsiString VarWatch(const Variant& v, char quote, Integer maxLen);
AnsiString VarWatch(const Variant& v, char quote);
// VarWatch with the double quote; any failure gives "?".
AnsiString ParamWatch(const Variant& v, Integer maxLen);

// ---- conversions and comparison ---------------------------------------------------------
// The script's cast to Variant type target.
Variant VCast(const Variant& v, Integer target);
// Three-way comparison by the left operand's type; flags as CmpString takes them.
Integer VCompare(const Variant& left, const Variant& right, Integer flags);
// Round half to even, through the platform's conversion to Double.
Integer IR(const Variant& v);
// Round half to even of a double; ERangeError outside Int32.
Integer IRound(double x);
// The pointer of a value of type 9, 13 or 257; nil for every other type.
void* ToPtr(const Variant& v);
// A varAny value holding p.
Variant ToVar(void* p);

// The identifier text: spaces become '_', only digits, Latin letters, '_' and the 1251
// letters 192..255 stay.
AnsiString CheckZARName(const AnsiString& text);

struct TPRMRec {
    AnsiString Name;
    Integer Type = 0;
};
TPRMRec PRM(const AnsiString& name, Integer type);

// ---- the pool stream --------------------------------------------------------------------
// n < 1 writes the whole array: Int32 count, then the Variant stream records.
void SaveVars(TStream* stream, const std::vector<Variant>& a, Integer n);
// Appends the stream's records to a; stops at the first record that cannot be read (the
// remaining new entries stay Empty). A count that cannot be read, or <= 0, changes nothing.
// A count beyond what the rest of the stream can hold (two bytes per record at least) is cut
// to it, so a damaged count never allocates more than the stream could fill.
void LoadVars(TStream* stream, std::vector<Variant>& a);

// The pool of constants and global variables. Entry i is data slot i + 8 of a processor.
class TVarList {
public:
    std::vector<Variant> Values;  // its length is the capacity
    Integer Count = 0;
    std::vector<Integer> Hashes;

    void Reset();
    Variant GetVar(Integer i) const;
    void SetVar(Integer i, const Variant& v);
    Integer NewConst(const Variant& v);
    Integer NewVar(Word vtype);
    Integer NewVarVal(const Variant& v);
    Integer NewItem();
    void Grow();
    void Save(TStream* stream);
    void Load(TStream* stream);
    Integer Capacity() const { return Integer(Values.size()); }

private:
    // The shared constants by hash: a table of buckets (a power of two, at least twice the
    // entries), each with its first and last entry, and each entry's next one in its bucket
    // (ascending). It covers the entries below indexed_ and catches up from Hashes on the
    // next NewConst; Reset, a shrunk Count and a full table rebuild it.
    void IndexHashes();
    size_t Bucket(Integer hash) const;
    std::vector<Integer> heads_, tails_, next_;
    Integer indexed_ = 0;
};

// ---- host object model ----
// The sorted lists in which a host declares its object model before a compile: modules
// (TABLUnitList) own their types (TABLUnitDef), a type owns its members (TABLTypeDef), a
// member holds its parameters by value. Named constants of a module live in the module's
// own pool; TABLConstList maps their names to pool indexes. Each list is a thin typed
// wrapper over a TSList (core/zvLists.h) that frees the records it deletes. Names compare
// without case (AnsiCompareText), integers by CompareInteger. Lookups by a key search
// binarily while the list is in that key's order and linearly otherwise, so they are always
// right. No list is safe to change from two threads.

class TSList;

// A named reference: a constant's or an alias's name, a position (a pool index or a type
// number) and a spare Int32.
struct TABLConstRef {
    AnsiString Name;
    Integer Position = 0;
    Integer Data = 0;
};

struct TABLParamDef {
    AnsiString Name;
    Integer Type = 0;
};

// A member of a host type: Value is the member number (or a value), Type the result's type
// number, Flags the link flags (argument range, writable, static, obsolete, deprecated).
struct TABLMemberDef {
    AnsiString Name;
    Integer Value = 0;
    Integer Type = 0;
    Integer Flags = 0;
    std::vector<TABLParamDef> Params;
    AnsiString Comment;
};

class TABLTypeDef;
class TABLUnitDef;

// Comparers of the lists (the TItemCompare shape of core/zvLists.h). Items are record
// pointers; a "Str" comparer takes a record and a const AnsiString* key. ZARCmpTrans
// compares Int32 values held in the item slots by their low 16 bits only.
using TABLCompare = Integer (*)(const void* a, const void* b);
Integer CmpPText(const void* a, const void* b);        // TABLConstRef by Name
Integer ZARCmpConstPos(const void* a, const void* b);  // TABLConstRef by Position
Integer ZARCmpMembers(const void* a, const void* b);   // TABLMemberDef by Name
Integer ZARCmpMemberStr(const void* member, const void* key);
Integer ZARCmpTypes(const void* a, const void* b);  // TABLTypeDef by Name
Integer ZARCmpTypeStr(const void* type, const void* key);
Integer ZARCmpTrans(const void* a, const void* b);

// The sorted list under a model list: it frees each item it deletes with dispose (nil:
// items are plain values).
class TABLSortedList {
public:
    TABLSortedList(const TABLSortedList&) = delete;
    TABLSortedList& operator=(const TABLSortedList&) = delete;

    Integer Count() const;
    bool Sorted() const;
    TABLCompare Compare() const;
    // Frees every item.
    void Clear();

protected:
    TABLSortedList(TABLCompare compare, void (*dispose)(void* item), bool keepDuplicates);
    ~TABLSortedList();
    void* Item(Integer index) const;
    TSList& List() const { return *list_; }

private:
    std::unique_ptr<TSList> list_;
};

// Named references, by name (CmpPText) or by position (ZARCmpConstPos). Equal keys are kept
// (two constants may share a pool index). Owns its records.
class TABLConstList : public TABLSortedList {
public:
    TABLConstList();

    // Inserts a new reference at its place; returns it.
    TABLConstRef* Add(const AnsiString& name, Integer position, Integer data = 0);
    TABLConstRef* Get(Integer index) const { return static_cast<TABLConstRef*>(Item(index)); }
    // The first reference of that name / position, or nil.
    TABLConstRef* FindBy(const AnsiString& name) const;
    TABLConstRef* FindBy(Integer position) const;
    void SortByName();
    void SortByPosition();
};

// A host type: its members by name (ZARCmpMembers). Owns its members.
class TABLTypeDef : public TABLSortedList {
public:
    TABLTypeDef(const AnsiString& name, Integer id, Integer base = 0);

    AnsiString Name;
    Integer Id = 0;            // full type number (module number * 65536 + local number)
    Integer Base = 0;          // full type number of the base type, 0 none
    Integer DefaultProp = -1;  // member number of the default property, -1 none

    TABLMemberDef* Get(Integer index) const { return static_cast<TABLMemberDef*>(Item(index)); }
    // The member of that name; an empty name finds the default property (nil when none).
    TABLMemberDef* FindBy(const AnsiString& name) const;
    // The first member whose Value is that number (linear).
    TABLMemberDef* FindBy(Integer number) const;
    // The member of that name, inserted at its place when absent; true when new.
    bool NewMember(const AnsiString& name, TABLMemberDef*& member);
    // The default property's name; empty when there is none.
    AnsiString DefPropName() const;
    // Sorts by name again (after a member was renamed).
    void Sort();

private:
    // The member of exactly that name (an empty name is a name too).
    TABLMemberDef* FindName(const AnsiString& name) const;
};

// A module: its types by name (ZARCmpTypes), owned; aliases (Position = the full type number
// of the type the alias also names); named constants (Position = index in Consts).
class TABLUnitDef : public TABLSortedList {
public:
    TABLUnitDef(const AnsiString& name, Integer id);

    TVarList Consts;
    TABLConstList ConstNames;
    TABLConstList Aliases;
    AnsiString Name;
    Integer Id = 0;     // module number
    bool Help = false;  // the module's members go into generated help texts

    TABLTypeDef* Get(Integer index) const { return static_cast<TABLTypeDef*>(Item(index)); }
    // A type of that name, else the type an alias of that name names; nil when neither.
    TABLTypeDef* FindBy(const AnsiString& name) const;
    // The type whose Id is that full type number (linear).
    TABLTypeDef* FindBy(Integer number) const;
    // A known name (type or alias) gives its type; else a known number makes name an alias
    // of that type; else a new type (number, name) is inserted: true only then.
    bool NewType(Integer number, const AnsiString& name, TABLTypeDef*& type);
    // A new name gets the pool index of Consts.NewConst(value): true; a known name keeps its
    // first value: false.
    bool AddConst(const AnsiString& name, const Variant& value);
    // The module's default type: the first type when its name is empty, else nil.
    TABLTypeDef* DefaultType() const;
    // Types, aliases and constants go.
    void Clear();
};

// The declared modules in declaration order, owned, with a name index.
class TABLUnitList {
public:
    TABLUnitList();
    ~TABLUnitList();
    TABLUnitList(const TABLUnitList&) = delete;
    TABLUnitList& operator=(const TABLUnitList&) = delete;

    Integer Count() const { return Integer(units_.size()); }
    TABLUnitDef* Get(Integer index) const { return units_[size_t(index)].get(); }
    // The module of that number, created with name (and appended) when absent: true then.
    bool NewUnit(Integer number, const AnsiString& name, TABLUnitDef*& unit);
    // By name: of modules with one name the last declared; nil when none.
    TABLUnitDef* FindUnit(const AnsiString& name) const;
    TABLUnitDef* FindUnit(Integer number) const;
    // A type or alias of that name, modules searched from the last declared to the first.
    TABLTypeDef* FindType(const AnsiString& name) const;
    // The type of that full number: the number's high 16 bits pick the module.
    TABLTypeDef* FindType(Integer number) const;
    // Follows Base from number while above 7; the script type 0..7 reached, 0 when a type
    // on the way is not declared, is negative or the chain comes back to itself.
    Integer BaseTypeOf(Integer number) const;
    void Clear();

private:
    std::vector<std::unique_ptr<TABLUnitDef>> units_;  // declaration order
    std::unique_ptr<TSList> names_;                    // the same modules by name
};

// Full type numbers of host types, by their low 16 bits (ZARCmpTrans).
class TTransTypeList : public TABLSortedList {
public:
    TTransTypeList();
    Integer Get(Integer index) const { return Integer(reinterpret_cast<intptr_t>(Item(index))); }
    // Replaces the entry with the same low 16 bits, or inserts value; returns its index.
    Integer Add(Integer value);
    // The stored value whose low 16 bits equal those of key; false when none.
    bool FindBy(Integer key, Integer& value) const;
};
// ---- end host object model ----
