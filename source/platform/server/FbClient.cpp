/*
 * Wraps the Firebird client API in three owners of engine handles: an attachment, a transaction on
 * it and a prepared statement. A statement is prepared once, which describes its columns and
 * parameters and binds buffers to them. Each execution then converts Variants into the parameter
 * buffers, and each fetched row is converted back from the output buffers. Database must be open
 * before a transaction starts, and Prepare must come before Execute. BLOB values travel by id, so
 * reading or writing one makes further engine calls in the transaction at hand. Engine failures go
 * through the status vector into EFbError, while destructors discard them.
 */
#include "platform/server/FbClient.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/db/StatementFault.h"
#include "platform/rtl/Currency.h"

namespace {

// The overloaded address-of operator yields the array itself, so &st can be passed straight to the
// API where it wants an ISC_STATUS pointer.
struct TStatus {
    ISC_STATUS_ARRAY v{};
    ISC_STATUS* operator&() { return v; }
};

// fb_interpret moves p along the vector and returns 0 at its end, so each pass adds one message on
// its own line. A vector without messages yields the fixed text, never an empty string.
AnsiString StatusText(const ISC_STATUS* status) {
    AnsiString s;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!s.empty()) s += "\n";
        s += buf;
    }
    return s.empty() ? AnsiString("unknown Firebird error") : s;
}

// Element 1 of the vector holds the primary engine code, which IsConnectionLost expects;
// isc_sqlcode derives the older SQLCODE from the same vector. Call it before the vector is reused
// for another API call.
[[noreturn]] void Raise(const ISC_STATUS* status, const AnsiString& context = AnsiString()) {
    AnsiString text = StatusText(status);
    if (!context.empty()) text = context + ": " + text;
    throw EFbError(text, Integer(isc_sqlcode(status)), Int64(status[1]));
}

// Callers write the API call as the second argument. That works in any order of evaluation,
// because the first argument is only a pointer and the vector is not read until the call has
// returned.
void Check(ISC_STATUS* status, ISC_STATUS rc, const AnsiString& context = AnsiString()) {
    if (rc) Raise(status, context);
}

// Doubles each quote inside the text so that it cannot end the literal early: O'Neil becomes
// 'O''Neil'.
AnsiString Quoted(const AnsiString& s) {
    AnsiString r = "'";
    for (char c : s) {
        r += c;
        if (c == '\'') r += '\'';
    }
    return r + "'";
}

// Appends one item as tag, length byte, bytes; "WIN1251" takes 9 bytes, 2 of them overhead. The
// length is a single byte, hence the limit of 255. An empty value adds nothing, so the engine sees
// the item as not given.
void AddDpb(std::string& dpb, char tag, const AnsiString& value) {
    if (value.empty()) return;
    if (value.size() > 255) throw EFbError("connection parameter too long", 0, 0);
    dpb += tag;
    dpb += char(value.size());
    dpb += value;
}

}  // namespace

// ---- database -----------------------------------------------------------------------------

struct TFbDatabase::TImpl {
    isc_db_handle Db = 0;
};

struct TFbTransaction::TImpl {
    isc_tr_handle Tr = 0;
};

TFbDatabase::TFbDatabase() : impl_(std::make_unique<TImpl>()) {}
TFbDatabase::~TFbDatabase() {
    if (impl_->Db) {
        TStatus st;
        isc_detach_database(&st, &impl_->Db);
    }
}

bool TFbDatabase::Connected() const {
    return impl_->Db != 0;
}

// CREATE DATABASE also attaches, so the engine fills impl_->Db here just as Open does. No
// transaction can exist yet, so a zero handle is passed. Role is not used.
void TFbDatabase::Create(const TFbConnectParams& p, Integer pageSize) {
    if (Connected()) throw EFbError("the database is already open", 0, 0);
    // CREATE DATABASE takes its names only as literals: they go in quoted, never as given.
    AnsiString sql = "CREATE DATABASE " + Quoted(p.Database);
    if (!p.User.empty()) sql += " USER " + Quoted(p.User);
    if (!p.Password.empty()) sql += " PASSWORD " + Quoted(p.Password);
    sql += " PAGE_SIZE " + std::to_string(pageSize) +
           " DEFAULT CHARACTER SET WIN1251 COLLATION PXW_CYRL";
    TStatus st;
    isc_tr_handle tr = 0;
    // The error names only the database: sql holds the password and must stay out of the message.
    if (isc_dsql_execute_immediate(&st, &impl_->Db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr))
        Raise(st.v, "cannot create the database " + p.Database);
}

// The parameter block is a version byte followed by the items. With three values of at most 255
// bytes and the character set it reaches 1 + 3 * 257 + 9 = 781 bytes at most, so its size fits the
// short.
void TFbDatabase::Open(const TFbConnectParams& p) {
    if (Connected()) throw EFbError("the database is already open", 0, 0);
    std::string dpb(1, char(isc_dpb_version1));
    AddDpb(dpb, isc_dpb_user_name, p.User);
    AddDpb(dpb, isc_dpb_password, p.Password);
    AddDpb(dpb, isc_dpb_sql_role_name, p.Role);
    AddDpb(dpb, isc_dpb_lc_ctype, "WIN1251");
    TStatus st;
    if (isc_attach_database(&st, 0, p.Database.c_str(), &impl_->Db, short(dpb.size()), dpb.data()))
        Raise(st.v, "cannot open the database " + p.Database);
}

void TFbDatabase::Close() {
    if (!impl_->Db) return;
    TStatus st;
    ISC_STATUS rc = isc_detach_database(&st, &impl_->Db);
    // Cleared before the check, so even when detaching fails and Check throws, Connected() is
    // false and the destructor does not detach again.
    impl_->Db = 0;
    Check(st.v, rc, "closing the database");
}

// If anything throws after tr has started, its destructor rolls the work back; only the Commit at
// the end makes it last. The constructor of tr also rejects a database that is not open.
void TFbDatabase::ExecuteImmediate(const AnsiString& sql) {
    TFbTransaction tr(*this);
    CheckStatementFault(sql);
    TStatus st;
    if (isc_dsql_execute_immediate(&st, &impl_->Db, &tr.Impl().Tr, 0, sql.c_str(), SQL_DIALECT_V6,
                                   nullptr))
        Raise(st.v);
    tr.Commit();
}

// Expects the engine code from EFbError::ErrorCode(), not the SQLCODE. Any code not listed counts
// as an ordinary failure of the statement.
bool IsConnectionLost(Int64 code) {
    switch (code) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_conn_lost:
        case isc_lost_db_connection:
        case isc_shutdown:
        case isc_att_shutdown:
            return true;
        default:
            return false;
    }
}

// ---- transaction --------------------------------------------------------------------------

TFbTransaction::TFbTransaction(TFbDatabase& db, bool readOnly, TFbIsolation isolation, bool wait)
    : db_(db), impl_(std::make_unique<TImpl>()) {
    std::string tpb(1, char(isc_tpb_version3));
    tpb += char(readOnly ? isc_tpb_read : isc_tpb_write);
    if (isolation == fbReadCommitted) {
        tpb += char(isc_tpb_read_committed);
        // With rec_version a reader gets the latest committed version of a row that another
        // transaction is changing, instead of conflicting with that change.
        tpb += char(isc_tpb_rec_version);
    } else {
        tpb += char(isc_tpb_concurrency);
    }
    tpb += char(wait ? isc_tpb_wait : isc_tpb_nowait);
    TStatus st;
    isc_db_handle* dbh = &db.Impl().Db;
    // Throwing from the constructor means the destructor will not run; nothing is lost, since no
    // transaction has been started at this point.
    if (!*dbh) throw EFbError("the database is not open", 0, 0);
    if (isc_start_transaction(&st, &impl_->Tr, 1, dbh, short(tpb.size()), tpb.data()))
        Raise(st.v, "cannot start a transaction");
}

// Errors are ignored because a destructor must not throw. After a successful Commit or Rollback
// the client has zeroed the handle, so nothing is done here.
TFbTransaction::~TFbTransaction() {
    if (impl_->Tr) {
        TStatus st;
        isc_rollback_transaction(&st, &impl_->Tr);
    }
}

bool TFbTransaction::Active() const {
    return impl_->Tr != 0;
}

// Success zeroes the handle and Active() turns false. A failed commit throws with the handle still
// set, so the caller may call Rollback or leave that to the destructor.
void TFbTransaction::Commit() {
    TStatus st;
    Check(st.v, isc_commit_transaction(&st, &impl_->Tr), "commit");
}

void TFbTransaction::Rollback() {
    TStatus st;
    Check(st.v, isc_rollback_transaction(&st, &impl_->Tr), "rollback");
}

// Makes the work so far permanent but keeps the handle, so Active() stays true and the same object
// carries on.
void TFbTransaction::CommitRetaining() {
    TStatus st;
    Check(st.v, isc_commit_retaining(&st, &impl_->Tr), "commit");
}

namespace {
// The name is joined to the SQL unquoted, so the identifier test must come first. The verb has to
// end with a space: "SAVEPOINT " and "SP1" give "SAVEPOINT SP1".
void SavepointSql(TFbTransaction& tr, const char* verb, const AnsiString& name) {
    if (!IsPlainIdentifier(name)) throw EFbError("invalid savepoint name", 0, 0);
    AnsiString sql = AnsiString(verb) + name;
    TStatus st;
    if (isc_dsql_execute_immediate(&st, &tr.Database().Impl().Db, &tr.Impl().Tr, 0, sql.c_str(),
                                   SQL_DIALECT_V6, nullptr))
        Raise(st.v);
}
}  // namespace

void TFbTransaction::Savepoint(const AnsiString& name) {
    SavepointSql(*this, "SAVEPOINT ", name);
}
void TFbTransaction::RollbackToSavepoint(const AnsiString& name) {
    SavepointSql(*this, "ROLLBACK TO SAVEPOINT ", name);
}
void TFbTransaction::ReleaseSavepoint(const AnsiString& name) {
    SavepointSql(*this, "RELEASE SAVEPOINT ", name);
}

// ---- statements ---------------------------------------------------------------------------

namespace {

// A descriptor area together with the memory its variables point to. XSQLDA ends in an array of
// variable length, so it comes from calloc and goes back through free. After Alloc the pointers
// are null until the engine has described the statement and Bind has run.
struct TDa {
    XSQLDA* Da = nullptr;
    std::vector<std::vector<char>> Data;
    std::vector<short> Ind;
    ~TDa() { std::free(Da); }
    void Alloc(int n) {
        std::free(Da);
        Da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n < 1 ? 1 : n)));
        Da->version = SQLDA_VERSION1;
        // sqln is the room available; the engine answers in sqld how many variables there are,
        // which may be more.
        Da->sqln = short(n < 1 ? 1 : n);
    }
    // Buffers for every variable, as described.
    void Bind() {
        // Both vectors get their final size before the loop takes addresses into them; resizing
        // either one later would leave sqldata and sqlind dangling.
        Data.assign(size_t(Da->sqld), {});
        Ind.assign(size_t(Da->sqld), 0);
        for (int i = 0; i < Da->sqld; ++i) {
            XSQLVAR& v = Da->sqlvar[i];
            // A CHAR parameter is sent as VARYING: room for the length too.
            const int t = v.sqltype & ~1;
            size_t n = size_t(v.sqllen) + (t == SQL_VARYING || t == SQL_TEXT ? 2 : 0);
            // At least 8 bytes, enough for each fixed-size value that Get and Set copy. A VARCHAR
            // of 20 bytes gets 22, a SMALLINT of 2 gets 8.
            Data[size_t(i)].assign(n < 8 ? 8 : n, 0);
            v.sqldata = Data[size_t(i)].data();
            v.sqlind = &Ind[size_t(i)];
        }
    }
};

// The lowest bit of sqltype is the nullable flag and is split off here: SQL_VARYING + 1 becomes
// SQL_VARYING with Nullable true. The names carry their own lengths, so they are not read as
// terminated strings.
TFbColumn ColumnOf(const XSQLVAR& v) {
    TFbColumn c;
    c.Name = AnsiString(v.aliasname, size_t(v.aliasname_length));
    c.Field = AnsiString(v.sqlname, size_t(v.sqlname_length));
    c.Relation = AnsiString(v.relname, size_t(v.relname_length));
    c.SqlType = v.sqltype & ~1;
    c.SubType = v.sqlsubtype;
    c.Scale = v.sqlscale;
    c.Length = v.sqllen;
    c.Nullable = (v.sqltype & 1) != 0;
    return c;
}

// Gives 1 for zero or a negative n. The largest power that fits Int64 is 10^18.
Int64 Pow10(int n) {
    Int64 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

}  // namespace

struct TFbStatement::TImpl {
    TFbDatabase& Db;
    isc_stmt_handle Stmt = 0;
    // Borrowed, not owned: Fetch reads BLOBs through it, so the transaction object must live as
    // long as the cursor is open.
    TFbTransaction* CursorTr = nullptr;
    bool Cursor = false;
    TFbStatementType Kind = fbOther;
    TDa In, Out;
    // Copies of the description taken at Prepare. Set may alter sqltype in the area itself, and
    // Execute restores it from ParamCols.
    std::vector<TFbColumn> ParamCols, Cols;
    std::vector<Variant> Output;
    AnsiString Sql;
    explicit TImpl(TFbDatabase& db) : Db(db) {}

    Variant ReadBlob(TFbTransaction& tr, const ISC_QUAD& id, bool text);
    ISC_QUAD WriteBlob(TFbTransaction& tr, const char* p, size_t n);
    Variant Get(TFbTransaction& tr, const XSQLVAR& v);
    void Set(TFbTransaction& tr, XSQLVAR& v, const Variant& value);
    Int64 RowsAffected();
};

TFbStatement::TFbStatement(TFbDatabase& db) : impl_(std::make_unique<TImpl>(db)) {}

TFbStatement::~TFbStatement() {
    if (impl_->Stmt) {
        TStatus st;
        isc_dsql_free_statement(&st, &impl_->Stmt, DSQL_drop);
    }
}

// Any earlier statement is dropped first, along with its cursor. The descriptions, buffers and
// Kind are then rebuilt for the new text, so references to the contents of Columns() or Params()
// from before do not survive.
void TFbStatement::Prepare(TFbTransaction& tr, const AnsiString& sql) {
    TImpl& m = *impl_;
    TStatus st;
    if (m.Stmt) {
        isc_dsql_free_statement(&st, &m.Stmt, DSQL_drop);
        m.Stmt = 0;
    }
    m.Cursor = false;
    m.Sql = sql;
    Check(st.v, isc_dsql_allocate_statement(&st, &m.Db.Impl().Db, &m.Stmt));
    m.Out.Alloc(16);
    Check(st.v,
          isc_dsql_prepare(&st, &tr.Impl().Tr, &m.Stmt, 0, sql.c_str(), SQL_DIALECT_V6, m.Out.Da));
    // Sixteen variables are a first guess. With 20 columns sqld is 20 and sqln 16, so the area is
    // enlarged to 20 and described again; only then are all the entries filled.
    if (m.Out.Da->sqld > m.Out.Da->sqln) {
        int n = m.Out.Da->sqld;
        m.Out.Alloc(n);
        Check(st.v, isc_dsql_describe(&st, &m.Stmt, SQL_DIALECT_V6, m.Out.Da));
    }
    m.In.Alloc(16);
    // Preparing describes the output only; the parameters need this call of their own.
    Check(st.v, isc_dsql_describe_bind(&st, &m.Stmt, SQL_DIALECT_V6, m.In.Da));
    if (m.In.Da->sqld > m.In.Da->sqln) {
        int n = m.In.Da->sqld;
        m.In.Alloc(n);
        Check(st.v, isc_dsql_describe_bind(&st, &m.Stmt, SQL_DIALECT_V6, m.In.Da));
    }
    m.Out.Bind();
    m.In.Bind();
    m.Cols.clear();
    for (int i = 0; i < m.Out.Da->sqld; ++i) m.Cols.push_back(ColumnOf(m.Out.Da->sqlvar[i]));
    m.ParamCols.clear();
    for (int i = 0; i < m.In.Da->sqld; ++i) m.ParamCols.push_back(ColumnOf(m.In.Da->sqlvar[i]));

    char item = isc_info_sql_stmt_type;
    char buf[16] = {};
    Check(st.v, isc_dsql_sql_info(&st, &m.Stmt, 1, &item, sizeof buf, buf));
    // The reply is the item tag, a two-byte length and then the value, so the value starts at buf
    // + 3. Without the expected tag the type is 0 and ends up as fbOther.
    int type = buf[0] == isc_info_sql_stmt_type
                   ? isc_vax_integer(buf + 3, short(isc_vax_integer(buf + 1, 2)))
                   : 0;
    switch (type) {
        case isc_info_sql_stmt_select:
        // Both forms of SELECT must map to fbSelect, since Execute opens a cursor for that kind
        // alone.
        case isc_info_sql_stmt_select_for_upd:
            m.Kind = fbSelect;
            break;
        case isc_info_sql_stmt_insert:
            m.Kind = fbInsert;
            break;
        case isc_info_sql_stmt_update:
            m.Kind = fbUpdate;
            break;
        case isc_info_sql_stmt_delete:
            m.Kind = fbDelete;
            break;
        case isc_info_sql_stmt_exec_procedure:
            m.Kind = fbProcedure;
            break;
        case isc_info_sql_stmt_ddl:
            m.Kind = fbDDL;
            break;
        default:
            m.Kind = fbOther;
    }
}

TFbStatementType TFbStatement::Type() const {
    return impl_->Kind;
}
Integer TFbStatement::ParamCount() const {
    return Integer(impl_->ParamCols.size());
}
const std::vector<TFbColumn>& TFbStatement::Params() const {
    return impl_->ParamCols;
}
const std::vector<TFbColumn>& TFbStatement::Columns() const {
    return impl_->Cols;
}
const std::vector<Variant>& TFbStatement::Output() const {
    return impl_->Output;
}
bool TFbStatement::CursorOpen() const {
    return impl_->Cursor;
}

// Reads the whole BLOB into memory piece by piece. The transaction must still be active.
Variant TFbStatement::TImpl::ReadBlob(TFbTransaction& tr, const ISC_QUAD& idIn, bool text) {
    TStatus st;
    isc_blob_handle blob = 0;
    ISC_QUAD id = idIn;
    Check(st.v, isc_open_blob2(&st, &Db.Impl().Db, &tr.Impl().Tr, &blob, &id, 0, nullptr));
    std::string bytes;
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS rc = isc_get_segment(&st, &blob, &got, sizeof buf, buf);
        // isc_segment means the segment is larger than buf and the rest follows: 40000 bytes
        // arrive as 32768 with this code, then 7232 with success. The data counts in both cases.
        if (rc == 0 || st.v[1] == isc_segment) {
            bytes.append(buf, got);
            continue;
        }
        if (st.v[1] == isc_segstr_eof) break;
        // A separate vector for the close, so that the read error in st is still there for Raise.
        TStatus ignore;
        isc_close_blob(&ignore, &blob);
        Raise(st.v);
    }
    Check(st.v, isc_close_blob(&st, &blob));
    if (text) return Variant(AnsiString(std::move(bytes)));
    // An empty BLOB gives an array with bounds 0 to -1, and no bytes are copied.
    Variant a = VarArrayCreate({0, Integer(bytes.size()) - 1}, varByte);
    if (!bytes.empty()) {
        void* p = VarArrayLock(a);
        std::memcpy(p, bytes.data(), bytes.size());
        VarArrayUnlock(a);
    }
    return a;
}

// Returns the id that goes into the parameter buffer; it belongs to tr, so the statement storing
// it must run in the same transaction. 70000 bytes are sent as 32768, 32768 and 4464. With n of 0
// the result is an empty BLOB, not NULL.
ISC_QUAD TFbStatement::TImpl::WriteBlob(TFbTransaction& tr, const char* p, size_t n) {
    TStatus st;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    Check(st.v, isc_create_blob2(&st, &Db.Impl().Db, &tr.Impl().Tr, &blob, &id, 0, nullptr));
    while (n > 0) {
        auto k = static_cast<unsigned short>(n > 32768 ? 32768 : n);
        if (isc_put_segment(&st, &blob, k, p)) {
            TStatus ignore;
            isc_cancel_blob(&ignore, &blob);
            Raise(st.v);
        }
        p += k;
        n -= k;
    }
    Check(st.v, isc_close_blob(&st, &blob));
    return id;
}

// Converts one output variable to a Variant. For a BLOB this fetches the contents at once, through
// tr. Values are copied out with memcpy because the buffers are plain char storage.
Variant TFbStatement::TImpl::Get(TFbTransaction& tr, const XSQLVAR& v) {
    if ((v.sqltype & 1) && *v.sqlind < 0) return Null;
    const char* d = v.sqldata;
    int scale = -v.sqlscale;
    auto scaled = [&](Int64 n) -> Variant {
        if (scale == 0)
            return n >= INT32_MIN && n <= INT32_MAX ? Variant(Integer(n))
                                                    : Variant(static_cast<long long>(n));
        // Currency counts ten-thousandths, so the integer is brought up to four decimals: 12345
        // with scale 2 is multiplied by 100 to 1234500, which is 123.45.
        if (scale <= 4) return Variant::OfCurrencyRaw(n * Pow10(4 - scale));
        return Variant(double(n) / double(Pow10(scale)));
    };
    switch (v.sqltype & ~1) {
        case SQL_TEXT:
            return Variant(AnsiString(d, size_t(v.sqllen)));
        case SQL_VARYING: {
            uint16_t n;
            std::memcpy(&n, d, 2);
            // The two-byte prefix gives the actual length; it is capped at the declared length,
            // which is what the buffer was sized for.
            return Variant(AnsiString(d + 2, n > v.sqllen ? size_t(v.sqllen) : size_t(n)));
        }
        case SQL_SHORT: {
            int16_t n;
            std::memcpy(&n, d, 2);
            return scaled(n);
        }
        case SQL_LONG: {
            int32_t n;
            std::memcpy(&n, d, 4);
            return scaled(n);
        }
        case SQL_INT64: {
            int64_t n;
            std::memcpy(&n, d, 8);
            // BIGINT stays Int64 even for small values, so the type of a column does not change
            // from row to row.
            if (scale == 0) return Variant(static_cast<long long>(n));
            return scaled(n);
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, d, 4);
            return Variant(double(f));
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double f;
            std::memcpy(&f, d, 8);
            return Variant(f);
        }
        case SQL_TYPE_DATE: {
            ISC_DATE n;
            std::memcpy(&n, d, 4);
            // Day 15019 of the engine becomes 1, that is 31 December 1899.
            return Variant::OfDate(double(n - kFbDateOffset));
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, d, 4);
            return Variant::OfDate(double(t) / (86400.0 * ISC_TIME_SECONDS_PRECISION));
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, d, 8);
            double day = double(ts.timestamp_date - kFbDateOffset);
            double frac = double(ts.timestamp_time) / (86400.0 * ISC_TIME_SECONDS_PRECISION);
            // Before day 0 the fraction is subtracted, as a TDateTime counts it away from zero:
            // day -1 at 06:00 is -1.25, not -0.75. SplitDate undoes this.
            return Variant::OfDate(day >= 0 ? day + frac : day - frac);
        }
        case SQL_BOOLEAN:
            return Variant(*d != 0);
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, d, 8);
            return ReadBlob(tr, id, v.sqlsubtype == 1);
        }
        default:
            throw EFbError("a column of an unsupported type", 0, 0);
    }
}

namespace {
// The days and fraction of a TDateTime (negative dates keep their fraction positive).
void SplitDate(double dt, Int64& day, double& frac) {
    // Cuts towards zero rather than rounding down: -1.25 gives day -1 and fraction 0.25.
    double whole = std::trunc(dt);
    frac = std::fabs(dt - whole);
    day = Int64(whole);
}
}  // namespace

// Converts value to the described type and writes it to the variable's buffer. It may change
// v.sqltype, so the described type must be restored before each call. Empty is sent as NULL, like
// Null itself.
void TFbStatement::TImpl::Set(TFbTransaction& tr, XSQLVAR& v, const Variant& value) {
    short* ind = v.sqlind;
    *ind = 0;
    if (value.IsNull() || value.IsEmpty()) {
        *ind = -1;
        v.sqltype = short(v.sqltype | 1);  // a NULL needs the nullable flag
        return;
    }
    char* d = v.sqldata;
    int scale = -v.sqlscale;
    auto scaledInt = [&]() -> Int64 {
        if (scale == 0) {
            if (VarType(value) == varDouble || VarType(value) == varSingle ||
                VarType(value) == varCurrency) {
                double f = value.AsDouble();
                // llround has no defined result outside Int64; 9.2e18 lies just below its limit of
                // about 9.223e18.
                if (!std::isfinite(f) || std::fabs(f) >= 9.2e18)
                    throw EFbError("parameter value out of range", 0, 0);
                return Int64(std::llround(f));
            }
            return value.AsInt64();
        }
        if (VarType(value) == varCurrency && scale <= 4)
            return value.AsCurrencyRaw() / Pow10(4 - scale);
        double f = value.AsDouble() * double(Pow10(scale));
        if (!std::isfinite(f) || std::fabs(f) >= 9.2e18)
            throw EFbError("parameter value out of range", 0, 0);
        // Rounding matters because decimal fractions are not exact in binary: 0.29 * 100 comes out
        // slightly below 29 and would be cut to 28.
        return Int64(std::llround(f));
    };
    switch (v.sqltype & ~1) {
        case SQL_TEXT:
        case SQL_VARYING: {
            AnsiString s = VarToStr(value);
            // This limit also protects the copy below: Bind gave the buffer sqllen + 2 bytes, for
            // the length prefix and the text.
            if (s.size() > size_t(v.sqllen))
                throw EFbError("string parameter longer than its column", -802, 0);
            // Sent as VARYING whatever was described, so no padding is needed.
            v.sqltype = short(SQL_VARYING | (v.sqltype & 1));
            uint16_t n = uint16_t(s.size());
            std::memcpy(d, &n, 2);
            std::memcpy(d + 2, s.data(), s.size());
            break;
        }
        case SQL_SHORT: {
            Int64 n = scaledInt();
            // Without the test the cast would wrap: 40000 would be stored as -25536.
            if (n < INT16_MIN || n > INT16_MAX)
                throw EFbError("parameter value out of range", -802, 0);
            int16_t x = int16_t(n);
            std::memcpy(d, &x, 2);
            break;
        }
        case SQL_LONG: {
            Int64 n = scaledInt();
            if (n < INT32_MIN || n > INT32_MAX)
                throw EFbError("parameter value out of range", -802, 0);
            int32_t x = int32_t(n);
            std::memcpy(d, &x, 4);
            break;
        }
        case SQL_INT64: {
            int64_t x = scaledInt();
            std::memcpy(d, &x, 8);
            break;
        }
        case SQL_FLOAT: {
            float f = float(value.AsDouble());
            std::memcpy(d, &f, 4);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double f = value.AsDouble();
            std::memcpy(d, &f, 8);
            break;
        }
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP: {
            double dt = value.AsDateTime();
            // Tested before SplitDate, whose cast to an integer needs a finite number of moderate
            // size; the day with its offset then fits ISC_DATE.
            if (!std::isfinite(dt) || std::fabs(dt) > 3e6)
                throw EFbError("date parameter out of range", -802, 0);
            Int64 day;
            double frac;
            SplitDate(dt, day, frac);
            ISC_TIME t = ISC_TIME(std::llround(frac * 86400.0 * ISC_TIME_SECONDS_PRECISION));
            // A fraction just under 1 can round up to 864000000 ticks, a full day, which is no
            // valid time. It is held at the last tick, 863999999, and the day stays the same.
            if (t >= ISC_TIME(86400) * ISC_TIME_SECONDS_PRECISION)
                t = ISC_TIME(86400) * ISC_TIME_SECONDS_PRECISION - 1;
            ISC_DATE date = ISC_DATE(day + kFbDateOffset);
            if ((v.sqltype & ~1) == SQL_TYPE_DATE)
                std::memcpy(d, &date, 4);
            else if ((v.sqltype & ~1) == SQL_TYPE_TIME)
                std::memcpy(d, &t, 4);
            else {
                ISC_TIMESTAMP ts{date, t};
                std::memcpy(d, &ts, 8);
            }
            break;
        }
        case SQL_BOOLEAN:
            *d = value.AsBoolean() ? 1 : 0;
            break;
        case SQL_BLOB: {
            ISC_QUAD id;
            if (VarIsArray(value)) {
                Integer lo = VarArrayLowBound(value, 1), hi = VarArrayHighBound(value, 1);
                // The array must be one-dimensional and hold bytes, since its element count is
                // used as the byte count. Bounds 0 to 99 give 100; 0 to -1 give 0 and thus an
                // empty BLOB.
                size_t n = hi >= lo ? size_t(hi - lo + 1) : 0;
                const char* p = static_cast<const char*>(VarArrayLock(value));
                try {
                    id = WriteBlob(tr, p, n);
                } catch (...) {
                    // The array must be unlocked on failure too, before the error goes on to the
                    // caller.
                    VarArrayUnlock(value);
                    throw;
                }
                VarArrayUnlock(value);
            } else {
                AnsiString s = VarToStr(value);
                id = WriteBlob(tr, s.data(), s.size());
            }
            std::memcpy(d, &id, 8);
            break;
        }
        case SQL_NULL:
            break;  // "? IS NULL": only the indicator counts
        default:
            throw EFbError("a parameter of an unsupported type", 0, 0);
    }
}

// Asks the engine for the counts of the last execution. The reply is a tag and a two-byte length,
// then entries of tag, length and value up to isc_info_end. Only inserts, updates and deletes are
// added up; other counts, such as rows selected, are skipped by their length.
Int64 TFbStatement::TImpl::RowsAffected() {
    char item = isc_info_sql_records;
    char buf[64] = {};
    TStatus st;
    Check(st.v, isc_dsql_sql_info(&st, &Stmt, 1, &item, sizeof buf, buf));
    if (buf[0] != isc_info_sql_records) return 0;
    Int64 total = 0;
    const char* p = buf + 3;
    const char* end = buf + sizeof buf;
    while (p < end && *p != isc_info_end) {
        char tag = *p++;
        if (end - p < 2) break;
        short len = short(isc_vax_integer(p, 2));
        p += 2;
        if (len < 0 || end - p < len) break;
        Int64 n = isc_vax_integer(p, len);
        if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count ||
            tag == isc_info_req_delete_count)
            total += n;
        p += len;
    }
    return total;
}

Int64 TFbStatement::Execute(TFbTransaction& tr, const std::vector<Variant>& params) {
    TImpl& m = *impl_;
    if (!m.Stmt) throw EFbError("the statement is not prepared", 0, 0);
    if (params.size() != size_t(m.In.Da->sqld))
        throw EFbError("the statement takes " + std::to_string(m.In.Da->sqld) + " parameters, " +
                           std::to_string(params.size()) + " given",
                       -804, 0);
    // The engine will not execute a statement whose cursor is still open, so running a SELECT
    // again abandons the rows not yet fetched.
    CloseCursor();
    // Types of the description are restored first: a previous call may have widened them.
    for (int i = 0; i < m.In.Da->sqld; ++i) {
        XSQLVAR& v = m.In.Da->sqlvar[i];
        v.sqltype =
            short((m.ParamCols[size_t(i)].SqlType) | (m.ParamCols[size_t(i)].Nullable ? 1 : 0));
        m.Set(tr, v, params[size_t(i)]);
    }
    // Comes after the parameters are set and before the engine runs the statement. If it throws,
    // the statement has not run, though BLOBs for its parameters may already have been written in
    // tr.
    CheckStatementFault(m.Sql);
    TStatus st;
    XSQLDA* in = m.In.Da->sqld ? m.In.Da : nullptr;
    m.Output.clear();
    // A SELECT only opens its cursor and reports 0; its rows come from Fetch, which uses the
    // transaction remembered here.
    if (m.Kind == fbSelect) {
        Check(st.v, isc_dsql_execute(&st, &tr.Impl().Tr, &m.Stmt, SQL_DIALECT_V6, in));
        m.Cursor = true;
        m.CursorTr = &tr;
        return 0;
    }
    XSQLDA* out = m.Out.Da->sqld ? m.Out.Da : nullptr;
    // Other statements deliver at most one row of output, straight into the bound buffers, with no
    // fetch.
    Check(st.v, isc_dsql_execute2(&st, &tr.Impl().Tr, &m.Stmt, SQL_DIALECT_V6, in, out));
    if (out)
        for (int i = 0; i < m.Out.Da->sqld; ++i) m.Output.push_back(m.Get(tr, m.Out.Da->sqlvar[i]));
    return m.RowsAffected();
}

bool TFbStatement::Fetch(std::vector<Variant>& row) {
    TImpl& m = *impl_;
    row.clear();
    if (!m.Cursor) return false;
    TStatus st;
    ISC_STATUS rc = isc_dsql_fetch(&st, &m.Stmt, SQL_DIALECT_V6, m.Out.Da);
    // 100 is the API's answer for no more rows, not an error. Further calls find the cursor closed
    // and return false with an empty row.
    if (rc == 100) {
        CloseCursor();
        return false;
    }
    if (rc) {
        // Text and codes are taken out before CloseCursor makes another client call, and the
        // cursor is closed before the error is thrown.
        AnsiString text = StatusText(st.v);
        Integer code = Integer(isc_sqlcode(st.v));
        Int64 err = Int64(st.v[1]);
        CloseCursor();
        throw EFbError(text, code, err);
    }
    row.reserve(size_t(m.Out.Da->sqld));
    // If a conversion throws, row holds the columns before it and the cursor stays open.
    for (int i = 0; i < m.Out.Da->sqld; ++i) row.push_back(m.Get(*m.CursorTr, m.Out.Da->sqlvar[i]));
    return true;
}

void TFbStatement::CloseCursor() {
    TImpl& m = *impl_;
    if (!m.Cursor) return;
    m.Cursor = false;
    m.CursorTr = nullptr;
    TStatus st;
    // DSQL_close ends the cursor but keeps the prepared statement, so Execute can run again
    // without Prepare. The result is not checked, so closing never raises an error.
    isc_dsql_free_statement(&st, &m.Stmt, DSQL_close);
}

bool IsPlainIdentifier(const AnsiString& name) {
    if (name.empty() || name.size() > 63) return false;
    // The cast is needed because the character functions are undefined for negative char values,
    // which bytes above 0x7F can be.
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        // Under some locales isalpha and isalnum accept 1251 letters; the 0x80 test turns them
        // away, the first character included. "SP_1" passes, while "1A", "_A" and "A B" do not.
        return u < 0x80 && (std::isalnum(u) || c == '_' || c == '$');
    });
}
