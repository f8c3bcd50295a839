/*
 * Lists the units of database access and SQL text, each with its starting and ending routine, and
 * hands out the table with its length.
 */
#include "data/DataUnits.h"

#include "data/ClipData.h"
#include "data/LocalConnection.h"
#include "data/MidasQMan.h"
#include "data/OleClnt.h"
#include "data/QueryMan.h"
#include "data/cSqlParser.h"
#include "data/uSqlParserConsts.h"
#include "data/zvDBUtils.h"

namespace {
// nullptr marks a routine the unit does not have: ClipData has a start but no end.
const TUnitInfo kUnits[] = {
    {"zvDBIntf", nullptr, nullptr},
    {"zvDBUtils", zvDBUtils_Init, zvDBUtils_Done},
    {"LocalConnection", LocalConnection_Init, LocalConnection_Done},
    {"QueryMan", QueryMan_Init, QueryMan_Done},
    {"QueryX", nullptr, nullptr},
    {"IMDTools", nullptr, nullptr},
    {"ClipData", ClipData_Init, nullptr},
    {"uSqlParserConsts", SqlParserConstsInit, SqlParserConstsDone},
    {"cSqlParser", SqlParserInit, nullptr},
    {"OleClnt", OleClnt_Init, OleClnt_Done},
    {"ImplQMan", nullptr, nullptr},
    {"MidasQMan", MidasQMan_Init, MidasQMan_Done},
};
}  // namespace

TUnitTable DataUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
