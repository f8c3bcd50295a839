// The round-trip table of the SQL tree: text in, regenerated text out (exact spacing),
// and whether the statement belongs to the Firebird prepare check.
#pragma once

#include <cstddef>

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

// The tables, procedure and generator the round-trip statements use.
extern const char* const kSqlSchema[];
extern const size_t kSqlSchemaCount;
