// The ledger's script step.
#pragma once

class TDataSet;

// Declares the ledger's Accounts and Postings sets to a compile-and-run component (module
// "Книга"), runs a ZAR program in Russian keywords that walks the postings and computes every
// account's debit and credit turnover and its balance (debit minus credit), checks those
// balances against Turnover (the ledger's own grouping by account: ACCOUNT, TOTAL), and
// prints both and the profile of the run. Raises on a mismatch or a failed step. The sets
// stay open; their positions change.
void RunLedgerScript(TDataSet& Accounts, TDataSet& Postings, TDataSet& Turnover);
