#include "data/DataUnits.h"

#include "data/cSqlParser.h"
#include "data/uSqlParserConsts.h"

namespace {
const TUnitInfo kUnits[] = {
    {"uSqlParserConsts", SqlParserConstsInit, SqlParserConstsDone},
    {"cSqlParser", SqlParserInit, nullptr},
};
}  // namespace

TUnitTable DataUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
