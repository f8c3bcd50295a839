// The demo's small ledger on an embedded Firebird database.
#pragma once

// Creates the database in a temporary folder, runs the ledger through a query manager of
// the package over the data server, prints what it did and removes the folder; false when
// a step failed (the error is printed).
struct TDeskOptions;

// Ends with the desktop session of Desk over the same database.
bool RunLedger(const TDeskOptions& Desk);
