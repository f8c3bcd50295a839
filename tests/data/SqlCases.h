// The round-trip table of the SQL tree: text in, regenerated text out (exact spacing),
// and whether the statement belongs to the Firebird prepare check.
#pragma once

#include <cstddef>

struct TSqlRoundTrip {
    const char* Name;
    const char* In;
    const char* Out;
    bool Firebird;  // false: not Firebird SQL (double-quoted strings, REGEXP_LIKE)
};

extern const TSqlRoundTrip kSqlRoundTrip[];
extern const size_t kSqlRoundTripCount;

// The tables, procedure and generator the round-trip statements use.
extern const char* const kSqlSchema[];
extern const size_t kSqlSchemaCount;
