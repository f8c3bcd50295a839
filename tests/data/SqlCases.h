// The round-trip table of the SQL tree: text in, regenerated text out (exact spacing),
// and whether the statement belongs to the Firebird prepare check.
#pragma once

#include <cstddef>
#include <memory>

#include "data/cSqlParser.h"

// Which texts the Firebird check prepares.
enum TFbCheck { fbBoth, fbOutput, fbNone };

struct TSqlRoundTrip {
    const char* Name;
    const char* In;
    const char* Out;
    // fbOutput: the input is the tree's dialect only (INSERT without INTO); fbNone: not
    // Firebird SQL (double-quoted strings, REGEXP_LIKE).
    TFbCheck Firebird;
};

extern const TSqlRoundTrip kSqlRoundTrip[];
extern const size_t kSqlRoundTripCount;

// A condition or value built through the accessors: an operation node over operands
// parsed from text (each operand a root of its own, as a caller builds them).
struct TSqlBuilt {
    const char* Name;
    bool Condition;  // a TBooleanExpression, else a TMathExpression
    const char* Op;  // the operator text; "" with Negated for a bare sign
    const char* Left;
    const char* Right;  // nullptr: no right operand (NOT, a sign)
    bool Negated;       // values only
    const char* Out;    // the node's text
};

extern const TSqlBuilt kSqlBuilt[];
extern const size_t kSqlBuiltCount;
// The node of a row, built through the accessors.
std::unique_ptr<TSqlObject> BuildNode(const TSqlBuilt& b);
// The statement the Firebird check prepares a built node in.
AnsiString BuiltStatement(const TSqlBuilt& b, const AnsiString& text);

// SqlOptim: statement, requested fields, result. Every result prepares on Firebird.
struct TSqlOptimCase {
    const char* Name;
    const char* In;
    const char* Fields;
    const char* Out;  // UTF-8
};

extern const TSqlOptimCase kSqlOptim[];
extern const size_t kSqlOptimCount;

// The tables, procedure and generator the round-trip statements use.
extern const char* const kSqlSchema[];
extern const size_t kSqlSchemaCount;
