// uSqlParserConsts: the vocabulary of the SQL tree: reserved words, standard functions,
// join, predicate, arithmetic and select-mode names, and the identifier tests.
//
// State at load: the unit's init fills slReservedWords and slStdFunctions (sorted, compared
// without case; a duplicate stops the load) and the hash table IsReserved looks words up
// in; finalization empties them.
#pragma once

#include <vector>

#include "data/cSqlParserAbstract.h"

// Sorted without case; read-only after load.
extern std::vector<AnsiString> slReservedWords;
extern std::vector<AnsiString> slStdFunctions;

// Raises EStructureError.
[[noreturn]] void StructureError(const AnsiString& msg);
// Trims, then makes every run of spaces one space.
AnsiString ReduceSpaces(const AnsiString& s);
bool IsIdentifier(const AnsiString& s);
bool IsReserved(const AnsiString& s);
// An identifier that is not a reserved word.
bool IsGoodID(const AnsiString& s);
// IsGoodID, and not a word the server reserves (a name that can be written as an alias).
bool IsGoodAlias(const AnsiString& s);
AnsiString JoinIDToStr(Integer id);
// -1 for an empty text; raises ESqlError for an unknown one.
Integer BooleanOperatorToID(const AnsiString& s);
Integer MathOperatorToID(const AnsiString& s);
AnsiString SelectModeIDToStr(Integer mode);

// Predicate and connective identifiers of BooleanOperatorToID.
enum : Integer {
    boEQ = 0,
    boLT,
    boGT,
    boLE,
    boGE,
    boNLT,
    boNGT,
    boNE,
    boNE2,
    boBetween,
    boNotBetween,
    boLike,
    boNotLike,
    boIn,
    boNotIn,
    boIsNull,
    boIsNotNull,
    boExists,
    boSingular,
    boContaining,
    boNotContaining,
    boStarting,
    boNotStarting,
    boNot,
    boOr,
    boAnd,
    boSimilarTo,
    boNotSimilarTo,
    boRegexpLike
};

// The unit's load and unload.
void SqlParserConstsInit();
void SqlParserConstsDone();
