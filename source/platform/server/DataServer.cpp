/*
 * Serves record packets, statements, updates, transactions and generator keys to clients over one
 * Firebird connection. Opening a cursor stores its columns and table under the provider name, and
 * a later apply uses them to turn a delta into INSERT, UPDATE and DELETE statements, so a provider
 * must have been opened before it is updated. Work joins the client's transaction tr_ when there
 * is one and otherwise runs in a transaction of its own. A lost connection only sets broken_; the
 * next call that passes through CheckConnection drops the dead handles and connects again.
 */
#include "platform/server/DataServer.h"

#include <ibase.h>

#include <algorithm>
#include <deque>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

namespace {

constexpr const char SNoResultSet[] = "CommandText does not return a result set";
constexpr const char SNoCommandText[] = "No SQL statement available";
constexpr const char SNoUpdateTable[] = "Unable to find the table to update";
constexpr const char SSeveralTables[] = "Cannot update a query over several tables";
constexpr const char SNoTransaction[] = "No transaction is active";
constexpr const char STransactionActive[] = "A transaction is already active";
constexpr const char SBadGenerator[] = "Invalid generator name '%s'";
constexpr const char SNoGenerator[] = "Generator '%s' not found";
constexpr const char SKeyOverflow[] = "Generator '%s' gave a key beyond the integer range";
constexpr const char SBadTableName[] = "Table '%s' not found";
constexpr const char SLostTransaction[] =
    "The connection to the database was lost; the transaction was rolled back";
constexpr const char SLostConnection[] = "The connection to the database was lost";
// EndTransaction writes a token into this table within the transaction it commits, so the row is
// there only if that commit landed. ResolveOutcome looks for it after a connection lost during the
// commit.
constexpr const char kTokenTable[] = "ZV$COMMIT_TOKENS";

// Bytes from 0x80 up count as name characters, so a parameter named in Cyrillic is taken whole.
// std::isalnum needs the unsigned value, as a negative one is undefined.
bool IsNameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// Runs f, turning the engine's errors into database errors.
template <typename F>
auto Guard(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const EFbError& e) {
        // Both codes must be carried over: callers test ErrorCode for a lost connection, and
        // SafeCallException sends the two on to the client. Exceptions of other types pass through
        // unchanged.
        throw EFbDatabaseError(e.Message(), e.SqlCode(), e.ErrorCode());
    }
}

// Doubles a quote inside the name so that it does not end the identifier: A"B becomes "A""B". The
// engine matches quoted names by exact case, so the name must be spelled as the catalog holds it.
AnsiString Quote(const AnsiString& name) {
    AnsiString r = "\"";
    for (char c : name) {
        r += c;
        if (c == '"') r += '"';
    }
    return r + "\"";
}

TFieldType FieldTypeOf(const TFbColumn& c, Integer& size, Integer& precision) {
    size = 0;
    precision = 0;
    switch (c.SqlType) {
        case SQL_TEXT:
            size = c.Length;
            return ftFixedChar;
        case SQL_VARYING:
            size = c.Length;
            return ftString;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (c.Scale == 0)
                return c.SqlType == SQL_SHORT  ? ftSmallint
                       : c.SqlType == SQL_LONG ? ftInteger
                                               : ftLargeint;
            // Scale is the negated number of decimals: a NUMERIC(9,2) kept in a SQL_LONG has Scale
            // -2 and gives size 2, precision 9. The precision follows from the storage type, not
            // from the declaration. More than four decimals go to ftFloat.
            if (c.Scale >= -4) {
                size = -c.Scale;
                precision = c.SqlType == SQL_SHORT ? 4 : c.SqlType == SQL_LONG ? 9 : 18;
                return ftBCD;
            }
            return ftFloat;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return ftFloat;
        case SQL_TYPE_DATE:
            return ftDate;
        case SQL_TYPE_TIME:
            return ftTime;
        case SQL_TIMESTAMP:
            return ftDateTime;
        case SQL_BOOLEAN:
            return ftBoolean;
        case SQL_BLOB:
            // Subtype 1 is the engine's text BLOB; other subtypes are treated as binary.
            return c.SubType == 1 ? ftMemo : ftBlob;
        default:
            return ftUnknown;
    }
}

struct TParamItem {
    AnsiString Name;
    Variant Value;
    TParamType Type;
};

// Unpacks a one-dimensional array whose items are arrays of at least four elements: name first,
// value second, parameter type fourth; the third is not read. Anything that is not such an outer
// array gives an empty list, which suits a statement without parameters, while a malformed item
// raises an error.
std::vector<TParamItem> ParamItems(const Variant& packed) {
    std::vector<TParamItem> r;
    if (!VarIsArray(packed) || VarArrayDimCount(packed) != 1) return r;
    Integer count = 0;
    const Variant* items = VariantElements(packed, count);
    if (items) r.reserve(size_t(count));
    for (Integer i = VarArrayLowBound(packed, 1); i <= VarArrayHighBound(packed, 1); ++i) {
        // Keeps the fetched item alive while e refers to it, for the case where VariantElements
        // gives no direct access and each item has to be fetched.
        Variant held;
        const Variant& e =
            items ? items[i - VarArrayLowBound(packed, 1)] : (held = VarArrayGet(packed, {i}));
        if (!VarIsArray(e) || VarArrayDimCount(e) != 1) DatabaseError("Invalid parameter packet");
        Integer lo = VarArrayLowBound(e, 1);
        if (VarArrayHighBound(e, 1) - lo + 1 < 4) DatabaseError("Invalid parameter packet");
        Integer n = 0;
        const Variant* f = VariantElements(e, n);
        Integer t = (f ? f[3] : VarArrayGet(e, {lo + 3})).AsInteger();
        Variant v = f ? f[1] : VarArrayGet(e, {lo + 1});
        // An unassigned value is bound as SQL NULL.
        if (VarIsEmpty(v)) v = Null;
        r.push_back({VarToStr(f ? f[0] : VarArrayGet(e, {lo})), std::move(v),
                     TParamType(std::clamp(t, 0, Integer(ptResult)))});
    }
    return r;
}

// The values for the statement's markers: by name where the text named them, else by the
// position among the input parameters.
std::vector<Variant> BindValues(const std::vector<AnsiString>& names, const Variant& packed) {
    std::vector<TParamItem> items = ParamItems(packed);
    std::vector<Variant> values;
    values.reserve(names.size());
    size_t next = 0;
    for (const AnsiString& n : names) {
        // An empty name stands for a plain "?". These take the items in order, skipping output
        // parameters, which have no marker in the text.
        if (n.empty()) {
            while (next < items.size() && items[next].Type == ptOutput) ++next;
            if (next >= items.size()) DatabaseError("Not enough parameter values");
            values.push_back(std::move(items[next++].Value));  // a "?" takes its item once
            continue;
        }
        auto it = std::find_if(items.begin(), items.end(), [&](const TParamItem& p) {
            return AnsiCompareText(p.Name, n) == 0;
        });
        if (it == items.end()) DatabaseErrorFmt(SParameterNotFound, {n});
        // Copied, not moved, because a name may occur again: "A = :id or B = :id" has two markers
        // that need the same value.
        values.push_back(it->Value);
    }
    return values;
}

}  // namespace

// Copies the text from left to right, turning each :name into "?" and leaving literals, quoted
// names and comments as they are. names gets one entry for each marker, in marker order, with an
// empty one for a plain "?": "a = :x and b = ? -- :y" becomes "a = ? and b = ? -- :y" with names x
// and "".
AnsiString RewriteNamedParams(const AnsiString& sql, std::vector<AnsiString>& names) {
    names.clear();
    AnsiString r;
    r.reserve(sql.size());
    for (size_t i = 0; i < sql.size();) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            for (;;) {
                j = sql.find(c, j);
                if (j == AnsiString::npos) {
                    j = sql.size();
                    break;
                }
                // A doubled quote is an escaped one and does not end the literal: in 'it''s :x'
                // the scan passes the pair and stops at the last quote, so :x stays text. A
                // literal that is never closed runs to the end of the statement.
                if (j + 1 < sql.size() && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            r.append(sql, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            // The line break itself is left for the next round, which copies it as an ordinary
            // character; without it the next line would join the comment.
            j = j == AnsiString::npos ? sql.size() : j;
            r.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            // The 2 takes in the closing mark. A comment that is never closed swallows the rest of
            // the text.
            j = j == AnsiString::npos ? sql.size() : j + 2;
            r.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
            size_t j = i + 1;
            while (j < sql.size() && IsNameChar(sql[j])) ++j;
            names.push_back(sql.substr(i + 1, j - i - 1));
            r += '?';
            i = j;
        } else {
            if (c == '?') names.push_back(AnsiString());
            r += c;
            ++i;
        }
    }
    return r;
}

// What one provider name keeps between calls: its command text, the open cursor and the columns
// last read. Tr points either at OwnTr or at the client's tr_, which it does not own, so it must
// be cleared before that transaction goes. Stmt stands after OwnTr and is therefore destroyed
// before it.
struct TSqlAppServer::TProvider {
    AnsiString CommandText;
    AnsiString Sql;
    std::vector<AnsiString> Names;
    std::unique_ptr<TFbTransaction> OwnTr;
    std::unique_ptr<TFbStatement> Stmt;
    TFbTransaction* Tr = nullptr;  // where the cursor runs
    std::vector<TFbColumn> Columns;
    std::vector<TPacketField> Fields;
    AnsiString Table;  // the table to update; empty when none
    bool SeveralTables = false;
    std::deque<std::vector<Variant>> Pending;  // rows read ahead of the client
    bool Opened = false;
    bool Eof = true;
};

// Unpacks the codes SafeCallException sends: the low 12 bits hold the negated SQLCODE, so
// 0x80041385 gives 0x385 = 901 and SQLCODE -901. For any other HRESULT it answers false and leaves
// both outputs alone. The GDS code passes through uint32_t so that its top bit does not turn it
// negative.
bool FbErrorCodes(const EOleSysError& E, Integer& SqlCode, Int64& GdsCode) {
    uint32_t code = uint32_t(E.ErrorCode());
    if ((code & 0xFFFFF000u) != 0x80041000u) return false;
    SqlCode = -Integer(code & 0xFFFu);
    GdsCode = Int64(uint32_t(E.HelpContext()));
    return true;
}

TSqlAppServer::TSqlAppServer(const TFbConnectParams& Params) : params_(Params) {
    Guard([&] { db_.Open(Params); });
}

// Frees the statements and cursors before the client's transaction they may run in; db_, a member,
// goes after this body.
TSqlAppServer::~TSqlAppServer() {
    statements_.clear();
    providers_.clear();
    tr_.reset();
}

bool TSqlAppServer::GetInterface(const TIID& IID, void** Obj) {
    IUnknown* p = nullptr;
    // IUnknown is answered through the same base as IAppServer each time, because COM callers
    // compare IUnknown pointers to tell whether two interfaces belong to one object.
    if (IID == IUnknown::IID() || IID == IDispatch::IID() || IID == IAppServer::IID())
        p = static_cast<IAppServer*>(this);
    else if (IID == ITransaction::IID() || IID == IDBSupport::IID())
        p = static_cast<IDBSupport*>(this);
    else if (IID == IProviderControl::IID())
        p = static_cast<IProviderControl*>(this);
    else if (IID == ICommitOutcome::IID())
        p = static_cast<ICommitOutcome*>(this);
    if (!p) return TInterfacedObject::GetInterface(IID, Obj);
    // The reference belongs to the caller, who must release it.
    p->AddRef();
    *Obj = p;
    return true;
}

// Picks the HRESULT for an exception. Errors other than the engine's take the general route; an
// engine error returns a code that FbErrorCodes can read back, and a commit of unknown outcome has
// a code of its own so that a client does not take it for a plain failure.
int32_t TSqlAppServer::SafeCallException(const TObject* ExceptObject) {
    const auto* fb = ExceptObject && ExceptObject->InheritsFrom(EFbDatabaseError::StaticClass())
                         ? static_cast<const EFbDatabaseError*>(ExceptObject)
                         : nullptr;
    if (!fb)
        return HandleSafeCallException(ExceptObject, IAppServer::IID(), WideOf(ClassName()),
                                       WideString());
    if (IsConnectionLost(fb->ErrorCode())) broken_ = true;
    // The engine's codes travel in the error: the SQLCODE in the HRESULT, the GDS code in the
    // help context (a field every caller of a safecall reads, in process or not).
    EFbDatabaseError copy(fb->Message(), fb->SqlCode(), fb->ErrorCode());
    copy.SetHelpContext(Integer(uint32_t(fb->ErrorCode())));
    // Called to record the error's details; its result is dropped in favour of the code chosen
    // below.
    HandleSafeCallException(&copy, IAppServer::IID(), WideOf(ClassName()), WideString());
    return ExceptObject->InheritsFrom(EFbCommitUnknown::StaticClass())
               ? FB_E_COMMIT_UNKNOWN
               : FbErrorResult(fb->SqlCode());
}

// Returns at once while the connection is good. After a loss it clears whatever hangs on the old
// connection and opens a new one. broken_ is reset last, so a failed Open leaves it set and the
// next call tries again. Providers keep their text and columns, so a delta can still be applied
// afterwards.
void TSqlAppServer::CheckConnection() {
    if (!broken_) return;
    // The handles of the old connection are dead: what hangs on them goes without a word.
    for (auto& entry : providers_) {
        TProvider& p = *entry.second;
        p.Stmt.reset();
        p.OwnTr.reset();
        p.Tr = nullptr;
        p.Pending.clear();
        p.Opened = false;
        p.Eof = true;
    }
    statements_.clear();
    // Remembered for EndTransaction: a later Commit must fail, as the client's changes are gone,
    // while a RollBack may simply succeed.
    if (tr_) lostTransaction_ = true;
    tr_.reset();
    // Closing a dead connection may itself fail, and that must not keep the new one from being
    // opened.
    try {
        db_.Close();
    } catch (const EFbError&) {
    }
    tokenTable_ = false;
    Guard([&] { db_.Open(params_); });
    broken_ = false;
}

// Sets tokenTable_ only once the catalog shows the table. A user who may not create it can still
// run transactions, but no token is written, and a commit cut off by a lost connection then stays
// unknown.
void TSqlAppServer::EnsureTokenTable() {
    if (tokenTable_) return;
    if (CatalogName("RDB$RELATIONS", "RDB$RELATION_NAME", kTokenTable).empty()) {
        try {
            db_.ExecuteImmediate(AnsiString("CREATE TABLE ") + kTokenTable +
                                 " (TOKEN VARCHAR(32) NOT NULL PRIMARY KEY)");
        } catch (const EFbError& e) {
            // Another client made it meanwhile, or this user may not: looked up once more.
            if (IsConnectionLost(e.ErrorCode()))
                throw EFbDatabaseError(e.Message(), e.SqlCode(), e.ErrorCode());
        }
        if (CatalogName("RDB$RELATIONS", "RDB$RELATION_NAME", kTokenTable).empty()) return;
    }
    tokenTable_ = true;
}

// Answers 1 for committed, 0 for not committed and -1 for unknown. The server is asked only while
// the answer is -1 and a token is held. A lost connection keeps both, so a later call can ask
// again.
Integer TSqlAppServer::ResolveOutcome() {
    if (outcome_ != -1 || unknownToken_.empty()) return outcome_;
    try {
        CheckConnection();
        bool found = Guard([&] {
            TFbTransaction tr(db_, true);
            TFbStatement st(db_);
            st.Prepare(tr, AnsiString("SELECT 1 FROM ") + kTokenTable + " WHERE TOKEN = ?");
            st.Execute(tr, {Variant(unknownToken_)});
            std::vector<Variant> row;
            bool any = st.Fetch(row);
            if (any) st.CloseCursor();
            tr.Commit();
            return any;
        });
        outcome_ = found ? 1 : 0;
        // The row of this token did land, so it becomes the one the next commit deletes.
        if (found) lastToken_ = unknownToken_;
        unknownToken_.clear();
    } catch (const EFbDatabaseError& e) {
        if (IsConnectionLost(e.ErrorCode()))
            broken_ = true;  // still unreachable: asked again later
    }
    return outcome_;
}

void TSqlAppServer::CommitCut(const EFbDatabaseError& E) {
    // A statement's own transaction carries no token: its outcome cannot be told later.
    broken_ = true;
    // With the token cleared as well, ResolveOutcome goes on answering -1 instead of looking up
    // the token of some earlier commit.
    outcome_ = -1;
    unknownToken_.clear();
    throw EFbCommitUnknown("the outcome of the commit is unknown", E.SqlCode(), E.ErrorCode());
}

HRESULT TSqlAppServer::raw_CommitOutcome(Integer* Outcome) {
    return SafeCallBody(this, [&] { *Outcome = ResolveOutcome(); });
}

// ---- providers and cursors ----------------------------------------------------------------

TSqlAppServer::TProvider& TSqlAppServer::ProviderFor(const AnsiString& Name) {
    // An unknown name gets an empty provider here. Releasing, executing and applying use find
    // instead, so they do not create one.
    auto& p = providers_[Name];
    if (!p) p = std::make_unique<TProvider>();
    return *p;
}

// Gives the name as the catalog stores it, or an empty string when there is none. Name is bound as
// a parameter, but Catalog and Column are pasted into the SQL and must stay constants. TRIM
// removes the blanks that pad catalog names.
AnsiString TSqlAppServer::CatalogName(const AnsiString& Catalog, const AnsiString& Column,
                                      const AnsiString& Name) {
    return Guard([&] {
        TFbTransaction tr(db_, true);
        TFbStatement st(db_);
        st.Prepare(tr, "SELECT TRIM(" + Column + ") FROM " + Catalog + " WHERE " + Column + " = ?");
        st.Execute(tr, {Variant(Name)});
        std::vector<Variant> row;
        AnsiString found;
        if (st.Fetch(row)) found = row[0].AsString();
        st.CloseCursor();
        tr.Commit();
        return found;
    });
}

// Frees the statement before the transaction it ran in. A failed commit is dropped so that closing
// still leaves the provider reset. Columns, Fields and Table stay, since ApplyUpdates needs them
// after the cursor is gone.
void TSqlAppServer::CloseCursor(TProvider& P) {
    P.Stmt.reset();
    if (P.OwnTr) {
        try {
            P.OwnTr->Commit();
        } catch (...) {
        }
        P.OwnTr.reset();
    }
    P.Tr = nullptr;
    P.Pending.clear();
    P.Opened = false;
    P.Eof = true;
}

// Closes the provider's previous cursor, prepares the command text, binds Params and describes the
// columns. The cursor runs in the client's transaction if one is active, otherwise in one of its
// own that lasts until the rows run out or the cursor is closed.
void TSqlAppServer::OpenCursor(TProvider& P, const Variant& Params) {
    CloseCursor(P);
    AnsiString text = Trim(P.CommandText);
    if (text.empty()) DatabaseError(SNoCommandText);
    P.Table.clear();
    P.SeveralTables = false;
    // An unquoted name is stored in upper case, so orders is looked up as ORDERS, while "My""T" is
    // looked up as My"T.
    if (IsPlainIdentifier(text) || (text.size() > 2 && text.front() == '"' && text.back() == '"')) {
        // A bare table name: every row of that table, the name as the catalog spells it.
        AnsiString name = text.front() == '"' ? StringReplace(text.substr(1, text.size() - 2),
                                                              "\"\"", "\"", {rfReplaceAll})
                                              : AnsiUpperCase(text);
        AnsiString found = CatalogName("RDB$RELATIONS", "RDB$RELATION_NAME", name);
        if (found.empty()) DatabaseErrorFmt(SBadTableName, {name});
        P.Sql = "SELECT * FROM " + Quote(found);
        P.Names.clear();
    } else {
        P.Sql = RewriteNamedParams(text, P.Names);
    }
    Guard([&] {
        if (tr_) {
            P.Tr = tr_.get();
        } else {
            P.OwnTr = std::make_unique<TFbTransaction>(db_, true);
            P.Tr = P.OwnTr.get();
        }
        P.Stmt = std::make_unique<TFbStatement>(db_);
        P.Stmt->Prepare(*P.Tr, P.Sql);
    });
    // Tested after Prepare but before Execute, so a statement that is no query is refused without
    // having run.
    if (P.Stmt->Type() != fbSelect) {
        CloseCursor(P);
        DatabaseError(SNoResultSet);
    }
    std::vector<Variant> values = BindValues(P.Names, Params);
    Guard([&] { P.Stmt->Execute(*P.Tr, values); });
    P.Columns = P.Stmt->Columns();
    P.Fields.clear();
    for (const TFbColumn& c : P.Columns) {
        TPacketField f;
        f.Name = c.Name;
        f.DataType = FieldTypeOf(c, f.Size, f.Precision);
        f.Required = !c.Nullable;
        // A column without a relation is computed, so there is nothing in a table to write it to.
        f.ReadOnly = c.Relation.empty();
        P.Fields.push_back(f);
        // The table to update is the one relation the columns come from. A second relation does
        // not disturb reading; ApplyUpdates refuses such a provider.
        if (!c.Relation.empty()) {
            if (P.Table.empty())
                P.Table = c.Relation;
            else if (P.Table != c.Relation)
                P.SeveralTables = true;
        }
    }
    // Set last: after a failure above the provider still counts as closed, and the next request
    // opens it afresh.
    P.Opened = true;
    P.Eof = false;
}

// Moves up to Count rows into a packet; a negative Count takes all that are left. Pending rows go
// first because they were read ahead of what the cursor still holds. RecsOut counts the rows
// delivered.
Variant TSqlAppServer::GetRecords(TProvider& P, Integer Count, Integer& RecsOut) {
    TPacket* packet = new TPacket(pkData);
    Variant result = PacketVariant(packet);
    packet->Fields = P.Fields;
    RecsOut = 0;
    while ((Count < 0 || RecsOut < Count) && !P.Pending.empty()) {
        packet->Rows.push_back(std::move(P.Pending.front()));
        P.Pending.pop_front();
        ++RecsOut;
    }
    if (P.Stmt && P.Stmt->CursorOpen()) {
        Guard([&] {
            std::vector<Variant> row;
            while ((Count < 0 || RecsOut < Count)) {
                if (!P.Stmt->Fetch(row)) break;
                packet->Rows.push_back(std::move(row));
                // A moved-from vector has unspecified contents, so the next Fetch is given a fresh
                // one.
                row = {};
                ++RecsOut;
            }
        });
    }
    bool more = !P.Pending.empty() || (P.Stmt && P.Stmt->CursorOpen());
    // With 10 rows and Count 10 the loop stops before it learns that the data has ended; the extra
    // Fetch finds nothing and Eof goes out with this packet. If there is an eleventh row, it waits
    // in Pending for the next call.
    if (more && Count >= 0 && RecsOut == Count && P.Pending.empty() && P.Stmt) {
        // Look one row ahead so that a packet that ends with the data says so.
        Guard([&] {
            std::vector<Variant> row;
            if (P.Stmt->Fetch(row)) P.Pending.push_back(std::move(row));
        });
        more = !P.Pending.empty();
    }
    packet->Eof = !more;
    if (!more) {
        // Opened stays true, so a further request without grReset gets an empty packet marked Eof
        // and does not run the query again.
        P.Eof = true;
        P.Stmt.reset();
        if (P.OwnTr) {
            Guard([&] { P.OwnTr->Commit(); });
            P.OwnTr.reset();
        }
        P.Tr = nullptr;
    }
    return result;
}

// Reads the rest of each cursor that runs in the client's transaction into Pending, because the
// cursors would close when that transaction ends. Clients can then read on after a commit or
// rollback, at the price of holding those rows in memory. Cursors with a transaction of their own
// are left alone.
void TSqlAppServer::DrainCursors() {
    for (auto& entry : providers_) {
        auto& p = entry.second;
        if (!p->Stmt || p->Tr != tr_.get() || !p->Stmt->CursorOpen()) continue;
        Guard([&] {
            std::vector<Variant> row;
            while (p->Stmt->Fetch(row)) {
                p->Pending.push_back(std::move(row));
                row = {};
            }
        });
        p->Stmt.reset();
        p->Tr = nullptr;
    }
}

HRESULT TSqlAppServer::raw_AS_GetRecords(const WideString& ProviderName, Integer Count,
                                         Integer* RecsOut, Integer Options,
                                         const WideString& CommandText, Variant* Params, Variant*,
                                         Variant* Result) {
    return SafeCallBody(this, [&] {
        TProvider& p = ProviderFor(AnsiOf(ProviderName));
        // An empty text keeps the one sent before, so requests for further packets need not repeat
        // it.
        if (!CommandText.empty()) p.CommandText = AnsiOf(CommandText);
        if (broken_) {
            // Must be read before CheckConnection, which clears Opened. Otherwise a client halfway
            // through a result would silently get it again from the first row.
            bool reading = p.Opened && !(Options & grReset);
            CheckConnection();
            if (reading) DatabaseError(SLostConnection);  // the rest of the cursor is gone
        }
        if ((Options & grReset) || !p.Opened) OpenCursor(p, *Params);
        *Result = GetRecords(p, Count, *RecsOut);
    });
}

HRESULT TSqlAppServer::raw_ReleaseProvider(const WideString& ProviderName) {
    return SafeCallBody(this, [&] {
        auto it = providers_.find(AnsiOf(ProviderName));
        // Releasing a name that is not known is no error.
        if (it == providers_.end()) return;
        CloseCursor(*it->second);
        providers_.erase(it);
    });
}

HRESULT TSqlAppServer::raw_AS_DataRequest(const WideString&, const Variant&, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = Variant(); });
}

HRESULT TSqlAppServer::raw_AS_GetProviderNames(Variant* Result) {
    return SafeCallBody(this, [&] {
        std::vector<Variant> names;
        for (auto& [name, p] : providers_) names.push_back(Variant(WideOf(name)));
        *Result = VarArrayOf(names);
    });
}

HRESULT TSqlAppServer::raw_AS_GetParams(const WideString&, Variant*, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = Null; });
}

HRESULT TSqlAppServer::raw_AS_RowRequest(const WideString&, const Variant&, Integer, Variant*,
                                         Variant* Result) {
    return SafeCallBody(this, [&] { *Result = Variant(); });
}

// ---- execute ------------------------------------------------------------------------------

namespace {
// How many prepared statements Execute keeps; the least recently used goes first.
constexpr size_t kCachedStatements = 64;
}  // namespace

// The statement for Sql, prepared once in the client's transaction. A prepared statement
// holds its tables in use, so statements are kept only while that transaction lasts, and
// only data statements: before a metadata statement runs every kept one is freed (a DROP
// or ALTER of a table a kept statement names would fail otherwise). Outside a client's
// transaction every statement is the call's own, as the statement-by-statement mode needs.
TFbStatement& TSqlAppServer::PreparedStatement(TFbTransaction& Tr, const AnsiString& Sql,
                                               std::unique_ptr<TFbStatement>& Own) {
    auto it = statements_.find(Sql);
    if (it != statements_.end()) {
        // The counter rises with each use, so the smallest LastUse marks the statement unused for
        // longest.
        it->second.LastUse = ++statementUses_;
        return *it->second.Stmt;
    }
    auto st = std::make_unique<TFbStatement>(db_);
    st->Prepare(Tr, Sql);
    TFbStatementType type = st->Type();
    // A statement that is not kept goes to Own, so the returned reference lasts only as long as
    // the caller's pointer. The cache is emptied between preparing and running, in time for a
    // metadata change.
    if (&Tr != tr_.get() || type == fbDDL || type == fbOther) {
        statements_.clear();
        Own = std::move(st);
        return *Own;
    }
    if (statements_.size() >= kCachedStatements) {
        auto oldest = statements_.begin();
        for (auto i = statements_.begin(); i != statements_.end(); ++i)
            if (i->second.LastUse < oldest->second.LastUse) oldest = i;
        statements_.erase(oldest);
    }
    TCachedStatement& entry = statements_[Sql];
    entry.Stmt = std::move(st);
    entry.LastUse = ++statementUses_;
    return *entry.Stmt;
}

// Runs one statement in the client's transaction, or in its own, which it commits at once. The row
// count goes back in OwnerData, and output values go back in Params.
void TSqlAppServer::Execute(const AnsiString& Text, Variant& Params, Variant& OwnerData) {
    if (Trim(Text).empty()) DatabaseError(SNoCommandText);
    // A text sent again (one statement a change, in an apply) is rewritten once.
    auto known = rewritten_.find(Text);
    if (known == rewritten_.end()) {
        // Emptied as a whole when full; a dropped text only costs one more rewriting.
        if (rewritten_.size() >= kCachedStatements) rewritten_.clear();
        TRewrittenText r;
        r.Sql = RewriteNamedParams(Text, r.Names);
        known = rewritten_.emplace(Text, std::move(r)).first;
    }
    const AnsiString& sql = known->second.Sql;
    std::vector<Variant> values = BindValues(known->second.Names, Params);
    std::unique_ptr<TFbTransaction> own;
    Int64 affected = 0;
    std::vector<TFbColumn> outs;
    std::vector<Variant> outValues;
    // Tells a connection lost while the statement ran, when nothing was committed, from one lost
    // during Commit, when the outcome cannot be known.
    bool committing = false;
    try {
        Guard([&] {
            TFbTransaction* tr = tr_.get();
            if (!tr) {
                own = std::make_unique<TFbTransaction>(db_, false, fbReadCommitted, false);
                tr = own.get();
            }
            std::unique_ptr<TFbStatement> once;
            TFbStatement& st = PreparedStatement(*tr, sql, once);
            affected = st.Execute(*tr, values);
            if (st.Type() == fbSelect) {
                // Rows of a query run this way are not delivered; the cursor is closed so that the
                // statement can be executed again.
                st.CloseCursor();
            } else {
                outs = st.Columns();
                outValues = st.Output();
            }
            if (own) {
                committing = true;
                own->Commit();
            }
        });
    } catch (const EFbDatabaseError& e) {
        own.reset();  // rolls back
        if (committing && IsConnectionLost(e.ErrorCode())) CommitCut(e);
        throw;
    } catch (...) {
        own.reset();  // rolls back
        throw;
    }
    OwnerDataSet(OwnerData, "RowsAffected", Variant(Integer(affected)));
    // Output columns, such as those of a RETURNING clause, are matched to the parameters by name
    // without regard to case; those with no parameter of that name are dropped.
    if (outs.empty() || !VarIsArray(Params)) return;
    for (Integer i = VarArrayLowBound(Params, 1); i <= VarArrayHighBound(Params, 1); ++i) {
        Variant e = VarArrayGet(Params, {i});
        if (!VarIsArray(e)) continue;
        Integer lo = VarArrayLowBound(e, 1);
        AnsiString name = VarToStr(VarArrayGet(e, {lo}));
        for (size_t k = 0; k < outs.size() && k < outValues.size(); ++k)
            if (AnsiCompareText(outs[k].Name, name) == 0) {
                VarArrayPut(e, outValues[k], {lo + 1});
                // e is a separate Variant, so the changed item has to be put back for the client
                // to see it.
                VarArrayPut(Params, e, {i});
                break;
            }
    }
}

HRESULT TSqlAppServer::raw_AS_Execute(const WideString& ProviderName, const WideString& CommandText,
                                      Variant* Params, Variant* OwnerData) {
    return SafeCallBody(this, [&] {
        CheckConnection();
        // The text sent again is converted once.
        if (CommandText != lastWideText_) {
            lastWideText_.clear();
            lastAnsiText_ = AnsiOf(CommandText);
            lastWideText_ = CommandText;
        }
        AnsiString text = lastAnsiText_;
        // Without a text of its own the call runs the provider's command; if that is missing too,
        // Execute raises the error.
        if (text.empty()) {
            auto it = providers_.find(AnsiOf(ProviderName));
            if (it != providers_.end()) text = it->second->CommandText;
        }
        Execute(text, *Params, *OwnerData);
    });
}

// ---- apply updates ------------------------------------------------------------------------

std::vector<AnsiString> TSqlAppServer::PrimaryKey(const AnsiString& Table) {
    // Gives the key's columns in key order, or an empty list for a table without a primary key.
    // Table must be spelled as the catalog holds it.
    return Guard([&] {
        TFbTransaction tr(db_, true);
        TFbStatement st(db_);
        st.Prepare(tr,
                   "SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
                   "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                   "WHERE c.RDB$RELATION_NAME = ? AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                   "ORDER BY s.RDB$FIELD_POSITION");
        st.Execute(tr, {Variant(Table)});
        std::vector<AnsiString> keys;
        std::vector<Variant> row;
        while (st.Fetch(row)) keys.push_back(row[0].AsString());
        tr.Commit();
        return keys;
    });
}

// Turns each delta row into one statement on the provider's table and collects failures row by row
// instead of stopping at the first. A negative MaxErrors accepts any number of them; otherwise one
// more than MaxErrors undoes the whole batch.
Variant TSqlAppServer::ApplyUpdates(TProvider& P, const TPacket& Delta, Integer MaxErrors,
                                    Integer& ErrorCount) {
    if (P.SeveralTables) DatabaseError(SSeveralTables);
    if (P.Table.empty()) DatabaseError(SNoUpdateTable);
    // The delta's columns that belong to the table, with the table's own column names.
    struct TCol {
        size_t Index;
        AnsiString Name;
        bool Blob;
    };
    std::vector<TCol> cols;
    for (size_t i = 0; i < Delta.Fields.size(); ++i) {
        auto it = std::find_if(P.Columns.begin(), P.Columns.end(),
                               [&](const TFbColumn& c) { return c.Name == Delta.Fields[i].Name; });
        // Fields are matched by the name in the result but written under the name in the table:
        // for SELECT ID AS CODE the delta's CODE is written to ID. Computed columns and fields the
        // query does not have are skipped.
        if (it == P.Columns.end() || it->Relation != P.Table || it->Field.empty()) continue;
        cols.push_back({i, it->Field, IsBlobType(Delta.Fields[i].DataType)});
    }
    std::vector<AnsiString> pk = PrimaryKey(P.Table);
    // Holds pointers into cols, so cols must not grow from here on.
    std::vector<const TCol*> keyCols;
    for (const AnsiString& k : pk)
        for (const TCol& c : cols)
            if (c.Name == k) keyCols.push_back(&c);
    // Part of a key may match several rows: with a key of ID and LINE and only ID in the query,
    // the comparison falls back to the old values of all columns that are not BLOBs.
    if (keyCols.size() != pk.size()) keyCols.clear();  // the key is not all in the query
    const bool byKey = !keyCols.empty();
    if (!byKey)
        for (const TCol& c : cols)
            if (!c.Blob) keyCols.push_back(&c);

    TPacket* errors = new TPacket(pkErrors);
    Variant result = PacketVariant(errors);
    ErrorCount = 0;
    std::unique_ptr<TFbTransaction> own;
    TFbTransaction* tr = tr_.get();
    static const char kSavepoint[] = "ZV_APPLY";
    Guard([&] {
        if (tr) {
            // The savepoint lets a failed batch be undone without touching what the client did
            // earlier in the same transaction.
            tr->Savepoint(kSavepoint);
        } else {
            own = std::make_unique<TFbTransaction>(db_, false, fbReadCommitted, false);
            tr = own.get();
        }
    });
    // Rows that change the same columns give the same SQL text, so each text is prepared once for
    // the batch.
    std::map<AnsiString, std::unique_ptr<TFbStatement>> prepared;
    auto run = [&](const AnsiString& sql, const std::vector<Variant>& values) {
        auto& st = prepared[sql];
        if (!st) {
            st = std::make_unique<TFbStatement>(db_);
            st->Prepare(*tr, sql);
        }
        return st->Execute(*tr, values);
    };
    const AnsiString table = Quote(P.Table);
    // Compares old values, so a row whose key was changed is still found under its former key.
    // NULL needs IS NULL, since "= NULL" is never true, and adds no value. The condition's values
    // must be appended after those of SET, in the order of the markers.
    auto where = [&](const TDeltaRow& row, AnsiString& sql, std::vector<Variant>& values) {
        sql += " WHERE ";
        for (size_t k = 0; k < keyCols.size(); ++k) {
            if (k) sql += " AND ";
            const Variant& v = row.OldValues[keyCols[k]->Index];
            if (VarIsNull(v) || VarIsEmpty(v)) {
                sql += Quote(keyCols[k]->Name) + " IS NULL";
            } else {
                sql += Quote(keyCols[k]->Name) + " = ?";
                values.push_back(v);
            }
        }
    };
    for (size_t i = 0; i < Delta.Delta.size(); ++i) {
        errors->Processed = Integer(i + 1);
        const TDeltaRow& row = Delta.Delta[i];
        try {
            AnsiString sql;
            std::vector<Variant> values;
            // Checked before the values are indexed by column below. An insert needs no old values
            // and a delete no new ones.
            if ((row.Kind != ukInsert && row.OldValues.size() != Delta.Fields.size()) ||
                (row.Kind != ukDelete && row.NewValues.size() != Delta.Fields.size()))
                DatabaseError("Invalid delta packet");
            if (row.Kind != ukInsert && keyCols.empty()) DatabaseError(SNoUpdateTable);
            auto changed = [&](const TCol& c) {
                // A column without a flag counts as changed, so a short or empty Changed list
                // writes the columns it does not cover.
                return c.Index >= row.Changed.size() || row.Changed[c.Index];
            };
            if (row.Kind == ukInsert) {
                AnsiString names, marks;
                for (const TCol& c : cols) {
                    const Variant& v = row.NewValues[c.Index];
                    // Empty columns are left out of the insert so that the table's defaults apply
                    // to them. If nothing remains, DEFAULT VALUES inserts the row.
                    if (VarIsNull(v) || VarIsEmpty(v)) continue;
                    if (!names.empty()) {
                        names += ", ";
                        marks += ", ";
                    }
                    names += Quote(c.Name);
                    marks += "?";
                    values.push_back(v);
                }
                sql = names.empty()
                          ? "INSERT INTO " + table + " DEFAULT VALUES"
                          : "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
            } else if (row.Kind == ukModify) {
                AnsiString sets;
                for (const TCol& c : cols) {
                    if (!changed(c)) continue;
                    if (!sets.empty()) sets += ", ";
                    sets += Quote(c.Name) + " = ?";
                    const Variant& v = row.NewValues[c.Index];
                    values.push_back(VarIsEmpty(v) ? Variant(Null) : v);
                }
                // None of the changed fields belongs to the table, so there is nothing to send and
                // the row is no error.
                if (sets.empty()) continue;
                sql = "UPDATE " + table + " SET " + sets;
                where(row, sql, values);
            } else {
                sql = "DELETE FROM " + table;
                where(row, sql, values);
            }
            Int64 n = Guard([&] { return run(sql, values); });
            // Zero means that no row matches the old values any more; more than one means that the
            // compared columns did not single out a row. Either is reported as an error of this
            // delta row.
            if (n != 1) throw EFbDatabaseError(SRecordChanged);
        } catch (const EDatabaseError& e) {
            TErrorRow er;
            er.Index = Integer(i);
            er.Message = e.Message();
            if (const auto* fe = dynamic_cast<const EFbDatabaseError*>(&e))
                er.ErrorCode = Integer(fe->ErrorCode());
            // Only the primary key can still find the row once someone else has changed it. Should
            // this read fail too, the error is reported without current values.
            if (row.Kind != ukInsert && byKey) {
                // The row as the server has it now, for the client's reconcile.
                try {
                    AnsiString sql = "SELECT ";
                    for (size_t c = 0; c < cols.size(); ++c)
                        sql += (c ? ", " : "") + Quote(cols[c].Name);
                    sql += " FROM " + table;
                    std::vector<Variant> values;
                    where(row, sql, values);
                    Guard([&] {
                        TFbStatement st(db_);
                        st.Prepare(*tr, sql);
                        st.Execute(*tr, values);
                        std::vector<Variant> cur;
                        if (st.Fetch(cur)) {
                            // Laid out like the delta's fields, so fields that do not belong to
                            // the table stay Null.
                            er.CurValues.assign(Delta.Fields.size(), Null);
                            for (size_t c = 0; c < cols.size(); ++c)
                                er.CurValues[cols[c].Index] = cur[c];
                        }
                        st.CloseCursor();
                    });
                } catch (const EDatabaseError&) {
                }
            }
            errors->Errors.push_back(std::move(er));
            ++ErrorCount;
            // With MaxErrors 0 the first error ends the loop, with 2 the third. The test below
            // uses the same limit, so a batch stopped here is undone.
            if (MaxErrors >= 0 && ErrorCount > MaxErrors) break;
        }
    }
    // The statements are freed before the transaction they were prepared in ends.
    prepared.clear();
    const bool commit = MaxErrors < 0 || ErrorCount <= MaxErrors;
    // Committed apart from the other endings because a connection lost here leaves it unknown
    // whether the updates landed, which CommitCut reports.
    if (own && commit) {
        try {
            Guard([&] { own->Commit(); });
        } catch (const EFbDatabaseError& e) {
            own.reset();
            if (IsConnectionLost(e.ErrorCode())) CommitCut(e);
            throw;
        }
    }
    Guard([&] {
        if (own) {
            if (!commit) own->Rollback();
        } else if (commit) {
            tr->ReleaseSavepoint(kSavepoint);
        } else {
            // Rolling back to a savepoint leaves the savepoint itself in place, so it is released
            // as well.
            tr->RollbackToSavepoint(kSavepoint);
            tr->ReleaseSavepoint(kSavepoint);
        }
    });
    errors->RolledBack = !commit;
    return result;
}

HRESULT TSqlAppServer::raw_AS_ApplyUpdates(const WideString& ProviderName, const Variant& Delta,
                                           Integer MaxErrors, Integer* ErrorCount, Variant*,
                                           Variant* Result) {
    return SafeCallBody(this, [&] {
        CheckConnection();
        auto it = providers_.find(AnsiOf(ProviderName));
        // A name that was never opened has no known table to update.
        if (it == providers_.end()) DatabaseError(SNoUpdateTable);
        TPacket* delta = PacketOf(Delta, pkDelta);
        if (!delta) DatabaseError("Invalid delta packet");
        *Result = ApplyUpdates(*it->second, *delta, MaxErrors, *ErrorCount);
    });
}

// ---- transactions -------------------------------------------------------------------------

void TSqlAppServer::StartTransaction() {
    CheckConnection();
    // Cleared after CheckConnection, which may just have set it: by starting anew the client has
    // left the lost transaction behind.
    lostTransaction_ = false;
    if (tr_) DatabaseError(STransactionActive);
    EnsureTokenTable();
    Guard([&] { tr_ = std::make_unique<TFbTransaction>(db_, false, fbReadCommitted, false); });
}

// Ends the client's transaction. If the commit or rollback fails with the connection up, tr_
// stays, so the caller can still roll back. If the connection breaks during a commit, the token
// decides between success, failure and an unknown outcome.
void TSqlAppServer::EndTransaction(bool Commit) {
    CheckConnection();
    if (!tr_) {
        // The loss is reported once; a second call finds the flag cleared and gets the error for
        // no active transaction.
        if (std::exchange(lostTransaction_, false)) {
            if (!Commit) return;  // gone with the connection: rolled back already
            throw EFbDatabaseError(SLostTransaction, -901, isc_network_error);
        }
        DatabaseError(SNoTransaction);
    }
    // Open cursors are read out and kept statements freed while the transaction is still alive;
    // afterwards neither could be used.
    DrainCursors();
    statements_.clear();
    if (!Commit) {
        try {
            Guard([&] { tr_->Rollback(); });
        } catch (const EFbDatabaseError& e) {
            if (!IsConnectionLost(e.ErrorCode())) throw;
            broken_ = true;  // the server drops the transaction with the connection
        }
        tr_.reset();
        return;
    }
    outcome_ = 0;  // until it is known to have landed
    // The token goes in with the transaction; the one of the commit before is no longer needed.
    AnsiString token;
    if (tokenTable_) {
        // The GUID's text has 38 characters: 1 to 36 drops the braces, and without the 4 hyphens
        // 32 digits remain, which just fit the VARCHAR(32) column.
        token = GUIDToString(CreateGUID()).substr(1, 36);
        token = StringReplace(token, "-", "", {rfReplaceAll});
        Guard([&] {
            TFbStatement st(db_);
            // Deleted in the same transaction, so if that is rolled back the earlier row remains
            // and lastToken_ still names it.
            if (!lastToken_.empty()) {
                st.Prepare(*tr_, AnsiString("DELETE FROM ") + kTokenTable + " WHERE TOKEN = ?");
                st.Execute(*tr_, {Variant(lastToken_)});
            }
            TFbStatement ins(db_);
            ins.Prepare(*tr_, AnsiString("INSERT INTO ") + kTokenTable + " (TOKEN) VALUES ('" +
                                  token + "')");
            ins.Execute(*tr_);
        });
    }
    try {
        Guard([&] { tr_->Commit(); });
    } catch (const EFbDatabaseError& e) {
        // With the connection up the transaction stays open (the caller may roll it back).
        if (!IsConnectionLost(e.ErrorCode())) throw;
        // Must go before ResolveOutcome, whose CheckConnection would take a transaction still held
        // here for a lost one and set lostTransaction_.
        tr_.reset();
        broken_ = true;
        outcome_ = -1;
        // Empty when there is no token table; ResolveOutcome then answers -1 without asking the
        // server.
        unknownToken_ = token;
        Integer outcome = ResolveOutcome();
        // The commit landed and only its answer was lost, so the caller sees a success.
        if (outcome == 1) return;
        if (outcome == 0) throw EFbDatabaseError(SLostTransaction, e.SqlCode(), e.ErrorCode());
        throw EFbCommitUnknown("the outcome of the commit is unknown", e.SqlCode(), e.ErrorCode());
    }
    tr_.reset();
    // Kept only after a commit that landed, so the next one has a row to delete.
    if (!token.empty()) lastToken_ = token;
    outcome_ = 1;
}

HRESULT TSqlAppServer::raw_StartTransaction(Integer) {
    return SafeCallBody(this, [&] { StartTransaction(); });
}
HRESULT TSqlAppServer::raw_Commit() {
    return SafeCallBody(this, [&] { EndTransaction(true); });
}
HRESULT TSqlAppServer::raw_RollBack() {
    return SafeCallBody(this, [&] { EndTransaction(false); });
}
HRESULT TSqlAppServer::raw_InTransaction(WordBool* Active) {
    // A transaction whose connection broke still answers true until Commit or RollBack ends it
    // (Commit then says it was lost): a caller never takes it for one that needs no ending.
    return SafeCallBody(this, [&] { *Active = tr_ ? -1 : 0; });
}

HRESULT TSqlAppServer::raw_BeginUpdates(WordBool* Result) {
    return SafeCallBody(this, [&] {
        if (updateLevel_ <= 0) {
            bool started = !tr_;
            // Only the outermost call may start a transaction, and it answers true only if it did;
            // with one already active it joins that. The level is set afterwards, so a failed
            // start leaves it at 0.
            if (started) StartTransaction();
            updateLevel_ = 1;
            updateError_ = false;
            *Result = started ? -1 : 0;
        } else {
            ++updateLevel_;
            *Result = 0;
        }
    });
}

HRESULT TSqlAppServer::raw_EndUpdates(WordBool* Result) {
    return SafeCallBody(this, [&] {
        // The outermost BeginUpdates clears the flag, so an error set at any depth since then
        // makes the last EndUpdates roll back instead of commit.
        bool ok = !updateError_;
        if (updateLevel_ > 0) {
            if (--updateLevel_ == 0 && tr_) EndTransaction(ok);
        } else {
            updateLevel_ = 0;
        }
        *Result = ok ? -1 : 0;
    });
}

HRESULT TSqlAppServer::raw_Get_UpdateError(WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = updateError_ ? -1 : 0; });
}
HRESULT TSqlAppServer::raw_Set_UpdateError(WordBool Value) {
    return SafeCallBody(this, [&] { updateError_ = Value != 0; });
}
HRESULT TSqlAppServer::raw_Get_TransLock(Integer* Count) {
    return SafeCallBody(this, [&] { *Count = transLock_; });
}
HRESULT TSqlAppServer::raw_Set_TransOwner(Integer Value) {
    return SafeCallBody(this, [&] { transOwner_ = Value; });
}

HRESULT TSqlAppServer::raw_GenerateKey(const WideString& Generator, Integer* Key) {
    return SafeCallBody(this, [&] {
        CheckConnection();
        AnsiString name = AnsiOf(Generator);
        // Only a plain identifier is accepted, so quoted generator names are refused here.
        if (!IsPlainIdentifier(name)) DatabaseErrorFmt(SBadGenerator, {name});
        // The name the catalog holds, found through a bound parameter, is the one quoted.
        AnsiString found = CatalogName("RDB$GENERATORS", "RDB$GENERATOR_NAME", AnsiUpperCase(name));
        if (found.empty()) DatabaseErrorFmt(SNoGenerator, {name});
        Int64 k = Guard([&] {
            // Runs outside the client's transaction. Generators are not bound to transactions: a
            // number once drawn is not given back by a rollback.
            TFbTransaction tr(db_);
            TFbStatement st(db_);
            // RDB$DATABASE holds exactly one row, so GEN_ID advances the generator once.
            st.Prepare(tr, "SELECT GEN_ID(" + Quote(found) + ", 1) FROM RDB$DATABASE");
            st.Execute(tr);
            std::vector<Variant> row;
            st.Fetch(row);
            st.CloseCursor();
            tr.Commit();
            return row.empty() ? Int64(0) : row[0].AsInt64();
        });
        // Generators count in 64 bits but the key has 32: 2147483648 is refused, since the cast
        // would make it -2147483648.
        if (k > 2147483647LL || k < -2147483647LL - 1) DatabaseErrorFmt(SKeyOverflow, {name});
        *Key = Integer(k);
    });
}
