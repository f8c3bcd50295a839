// ZARCommon: the value model of the script engine. Every script value is a Variant; this unit
// names the Variant types, maps the seven script type codes to them, converts and compares
// by the script's own rules, renders values for watches and traces, and keeps the constant
// and variable pool (TVarList) that travels inside a code image.
//
// Pointers. A script sees an object reference as a 32-bit number (casts to and from Int32,
// "$" + 8 hex digits texts). A pointer of this build is 64 bits and is never cut: the
// number is its id in the process-wide handle table (ObjectHandle / HandleObject). Nil is 0.
#pragma once

#include <vector>

#include "platform/classes/Streams.h"
#include "platform/variant/Variant.h"

// The script's type codes.
enum : Integer { atVoid = 0, atInteger = 1, atFloat = 2, atString = 3, atObject = 4,
                 atOleObject = 5, atInterface = 6 };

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
