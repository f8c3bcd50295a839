/*
 * Defines the constant table of server kind names the header declares.
 */
#include "data/zvDBIntf.h"

const char* const dbDriverNames[3] = {"INTRBASE", "ORACLE", "MSSQL"};
