// The ledger's postings shown in a grid and written as a PNG.
#pragma once

#include "platform/rtl/Types.h"

class TStaticSet;

// Shows Postings (ID, FROM_ACC, TO_ACC, AMOUNT, NOTE) in a grid whose two account columns
// stand under one "Accounts" title, with footers counting the postings and summing the
// amounts, paints it and writes it to FileName; answers whether the file was written.
bool WriteLedgerGrid(TStaticSet& Postings, const AnsiString& FileName);
