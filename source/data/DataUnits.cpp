#include "data/DataUnits.h"

#include "data/ClipData.h"
#include "data/QueryMan.h"
#include "data/cSqlParser.h"
#include "data/uSqlParserConsts.h"
#include "data/zvDBUtils.h"

namespace {
const TUnitInfo kUnits[] = {
    {"zvDBIntf", nullptr, nullptr},
    {"zvDBUtils", zvDBUtils_Init, zvDBUtils_Done},
    {"QueryMan", QueryMan_Init, QueryMan_Done},
    {"QueryX", nullptr, nullptr},
    {"IMDTools", nullptr, nullptr},
    {"ClipData", ClipData_Init, nullptr},
    {"uSqlParserConsts", SqlParserConstsInit, SqlParserConstsDone},
    {"cSqlParser", SqlParserInit, nullptr},
};
}  // namespace

TUnitTable DataUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
