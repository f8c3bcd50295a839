// The ledger's static sets over its database.
#pragma once

#include <string>

#include "data/QueryMan.h"

// Opens, edits, applies, groups, saves and reopens the ledger's sets through Qm, printing
// each step; the file storage goes to Folder. Raises on a failed step.
void RunLedgerSets(TQueryManager& Qm, const std::string& Folder);
