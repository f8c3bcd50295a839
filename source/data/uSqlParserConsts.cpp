/*
 * Holds the SQL vocabulary as constant arrays, tests whether a word can serve as an identifier or
 * alias, and translates operators, joins and select modes between text and number.
 * SqlParserConstsInit sorts two of the arrays into the public lists, then derives from the
 * reserved list the hash table that IsReserved probes. The identifier tests build on each other,
 * IsGoodAlias on IsGoodID and that on IsIdentifier and IsReserved. The operator and join arrays
 * need no load, since a position in them is the number itself. After SqlParserConstsDone no word
 * counts as reserved.
 */
#include "data/uSqlParserConsts.h"

#include <algorithm>
#include <cstdint>

#include "data/cParserEx.h"
#include "platform/rtl/CodePage.h"

// BuildReservedTable copies these words, so a later change to the list does not reach IsReserved.
std::vector<AnsiString> slReservedWords;
std::vector<AnsiString> slStdFunctions;

namespace {

// The order here is free, since LoadSorted sorts its copy, but a word listed twice makes the load
// throw.
const char* const ReservedWords[] = {
    "ACTIVE",
    "ADD",
    "AFTER",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "ASC",
    "ASCENDING",
    "AT",
    "AUTO",
    "AUTODDL",
    "AVG",
    "BASED",
    "BASENAME",
    "BASE_NAME",
    "BEFORE",
    "BEGIN",
    "BETWEEN",
    "BLOB",
    "BLOBEDIT",
    "BUFFER",
    "BY",
    "CACHE",
    "CAST",
    "CHAR",
    "CHARACTER",
    "CHARACTER_LENGTH",
    "CHAR_LENGTH",
    "CHECK",
    "CHECK_POINT_LEN",
    "CHECK_POINT_LENGTH",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "COMMIT",
    "COMMIT_GROUP_WAIT",
    "COMMITTED",
    "COMPILETIME",
    "COMPUTED",
    "CLOSE",
    "CONDITIONAL",
    "CONNECT",
    "CONSTRAINT",
    "CONTAINING",
    "CONTINUE",
    "COUNT",
    "CREATE",
    "CSTRING",
    "CURRENT",
    "CURSOR",
    "DATABASE",
    "DATE",
    "DB_KEY",
    "DEBUG",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DESC",
    "DESCENDING",
    "DESCRIBE",
    "DESCRIPTOR",
    "DISCONNECT",
    "DISPLAY",
    "DISTINCT",
    "DO",
    "DOMAIN",
    "DOUBLE",
    "DROP",
    "ECHO",
    "EDIT",
    "ELSE",
    "END",
    "ENTRY_POINT",
    "ESCAPE",
    "EVENT",
    "EXCEPTION",
    "EXECUTE",
    "EXISTS",
    "EXIT",
    "EXTERN",
    "EXTERNAL",
    "EXTRACT",
    "FETCH",
    "FILE",
    "FILTER",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FOUND",
    "FROM",
    "FULL",
    "FUNCTION",
    "GDSCODE",
    "GENERATOR",
    "GEN_ID",
    "GLOBAL",
    "GOTO",
    "GRANT",
    "GROUP",
    "GROUP_COMMIT_WAIT_TIME",
    "HAVING",
    "HELP",
    "IF",
    "IMMEDIATE",
    "IN",
    "INACTIVE",
    "INDEX",
    "INDICATOR",
    "INIT",
    "INNER",
    "INPUT",
    "INPUT_TYPE",
    "INSERT",
    "INT",
    "INTEGER",
    "INTO",
    "IS",
    "ISOLATION",
    "ISQL",
    "JOIN",
    "KEY",
    "LC_MESSAGES",
    "LC_TYPE",
    "LEFT",
    "LENGTH",
    "LEV",
    "LEVEL",
    "LIKE",
    "LOGFILE",
    "LOG_BUFFER_SIZE",
    "LOG_BUF_SIZE",
    "LONG",
    "MANUAL",
    "MAX",
    "MAXIMUM",
    "MAXIMUM_SEGMENT",
    "MAX_SEGMENT",
    "MERGE",
    "MESSAGE",
    "MIN",
    "MINIMUM",
    "MODULE_NAME",
    "NAMES",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NO",
    "NOAUTO",
    "NOT",
    "NULL",
    "NUMERIC",
    "NUM_LOG_BUFS",
    "NUM_LOG_BUFFERS",
    "OCTET_LENGTH",
    "OF",
    "ON",
    "ONLY",
    "OPEN",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OUTPUT",
    "OUTPUT_TYPE",
    "OVERFLOW",
    "PAGE",
    "PAGELENGTH",
    "PAGES",
    "PAGE_SIZE",
    "PARAMETER",
    "PASSWORD",
    "PLAN",
    "POSITION",
    "POST_EVENT",
    "PRECISION",
    "PREPARE",
    "PROCEDURE",
    "PROTECTED",
    "PRIMARY",
    "PRIVILEGES",
    "PUBLIC",
    "QUIT",
    "RAW_PARTITIONS",
    "RDB$DB_KEY",
    "READ",
    "REAL",
    "RECORD_VERSION",
    "REFERENCES",
    "RELEASE",
    "RESERV",
    "RESERVING",
    "RETAIN",
    "RETURN",
    "RETURNING_VALUES",
    "RETURNS",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "RUNTIME",
    "ROWS",
    "REGEXP_LIKE",
    "SCHEMA",
    "SEGMENT",
    "SELECT",
    "SET",
    "SHADOW",
    "SHARED",
    "SHELL",
    "SHOW",
    "SINGULAR",
    "SIZE",
    "SMALLINT",
    "SNAPSHOT",
    "SOME",
    "SORT",
    "SQL",
    "SQLCODE",
    "SQLERROR",
    "SQLWARNING",
    "STABILITY",
    "STARTING",
    "STARTS",
    "STATEMENT",
    "STATIC",
    "STATISTICS",
    "SUB_TYPE",
    "SUM",
    "SUSPEND",
    "SIMILAR",
    "TABLE",
    "TERMINATOR",
    "THEN",
    "TO",
    "TRANSACTION",
    "TRANSLATE",
    "TRANSLATION",
    "TRIGGER",
    "TRIM",
    "UNCOMMITTED",
    "UNION",
    "UNIQUE",
    "UPDATE",
    "UPPER",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARCHAR",
    "VARIABLE",
    "VARYING",
    "VERSION",
    "VIEW",
    "WAIT",
    "WHEN",
    "WHENEVER",
    "WHERE",
    "WHILE",
    "WITH",
    "WORK",
    "WRITE",
};

// The words Firebird 3 reserves: none of them can stand as a column alias.
const char* const ServerReservedWords[] = {
    "ADD",
    "ADMIN",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "AT",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIGINT",
    "BIT_LENGTH",
    "BLOB",
    "BOOLEAN",
    "BOTH",
    "BY",
    "CASE",
    "CAST",
    "CHAR",
    "CHAR_LENGTH",
    "CHARACTER",
    "CHARACTER_LENGTH",
    "CHECK",
    "CLOSE",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "CONNECT",
    "CONSTRAINT",
    "CORR",
    "COUNT",
    "COVAR_POP",
    "COVAR_SAMP",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_CONNECTION",
    "CURRENT_DATE",
    "CURRENT_ROLE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_TRANSACTION",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DELETING",
    "DETERMINISTIC",
    "DISCONNECT",
    "DISTINCT",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "ESCAPE",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FILTER",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FROM",
    "FULL",
    "FUNCTION",
    "GDSCODE",
    "GLOBAL",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IN",
    "INDEX",
    "INNER",
    "INSENSITIVE",
    "INSERT",
    "INSERTING",
    "INT",
    "INTEGER",
    "INTO",
    "IS",
    "JOIN",
    "LEADING",
    "LEFT",
    "LIKE",
    "LONG",
    "LOWER",
    "MAX",
    "MERGE",
    "MIN",
    "MINUTE",
    "MONTH",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NO",
    "NOT",
    "NULL",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "OFFSET",
    "ON",
    "ONLY",
    "OPEN",
    "OR",
    "ORDER",
    "OUTER",
    "OVER",
    "PARAMETER",
    "PLAN",
    "POSITION",
    "POST_EVENT",
    "PRECISION",
    "PRIMARY",
    "PROCEDURE",
    "RDB$DB_KEY",
    "RDB$RECORD_VERSION",
    "REAL",
    "RECORD_VERSION",
    "RECREATE",
    "RECURSIVE",
    "REFERENCES",
    "REGR_AVGX",
    "REGR_AVGY",
    "REGR_COUNT",
    "REGR_INTERCEPT",
    "REGR_R2",
    "REGR_SLOPE",
    "REGR_SXX",
    "REGR_SXY",
    "REGR_SYY",
    "RELEASE",
    "RETURN",
    "RETURNING_VALUES",
    "RETURNS",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROW",
    "ROW_COUNT",
    "ROWS",
    "SAVEPOINT",
    "SCROLL",
    "SECOND",
    "SELECT",
    "SENSITIVE",
    "SET",
    "SIMILAR",
    "SMALLINT",
    "SOME",
    "SQLCODE",
    "SQLSTATE",
    "START",
    "STDDEV_POP",
    "STDDEV_SAMP",
    "SUM",
    "TABLE",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TO",
    "TRAILING",
    "TRIGGER",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPDATING",
    "UPPER",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VAR_POP",
    "VAR_SAMP",
    "VARCHAR",
    "VARIABLE",
    "VARYING",
    "VIEW",
    "WHEN",
    "WHERE",
    "WHILE",
    "WITH",
    "YEAR",
};

const char* const StdFunctions[] = {"AVG", "CAST", "COUNT", "GEN_ID", "MAX", "MIN", "SUM", "UPPER"};

// The index is what BooleanOperatorToID answers, so the order must match the bo... constants of
// the header: BETWEEN stands at 9, which is boBetween. The texts are upper case with single
// spaces, the form the searched text is brought to.
const char* const BooleanOperators[] = {
    "=",
    "<",
    ">",
    "<=",
    ">=",
    "!<",
    "!>",
    "<>",
    "!=",
    "BETWEEN",
    "NOT BETWEEN",
    "LIKE",
    "NOT LIKE",
    "IN",
    "NOT IN",
    "IS NULL",
    "IS NOT NULL",
    "EXISTS",
    "SINGULAR",
    "CONTAINING",
    "NOT CONTAINING",
    "STARTING",
    "NOT STARTING",
    "NOT",
    "OR",
    "AND",
    "SIMILAR TO",
    "NOT SIMILAR TO",
    "REGEXP_LIKE",
};

// The position is the result of MathOperatorToID: "+" is 0 and "||" is 4, so reordering renumbers
// them for the callers.
const char* const MathOperators[] = {"+", "-", "*", "/", "||"};

// JoinIDToStr indexes this array with a fixed range of 0 to 3, which has to change together with
// its length.
const char* const JoinNames[] = {"INNER", "LEFT OUTER", "RIGHT OUTER", "FULL OUTER"};

// Compares upper-case forms, so words that differ only in case are equivalent and the sort puts
// them side by side.
bool LessNoCase(const AnsiString& a, const AnsiString& b) {
    return UpperSql(a) < UpperSql(b);
}

// N is deduced from the array, so a word list can grow without a separate count to keep in step.
template <size_t N>
void LoadSorted(std::vector<AnsiString>& list, const char* const (&words)[N]) {
    // Replaces whatever the list held, so a repeated load does not double the words.
    list.assign(std::begin(words), std::end(words));
    std::sort(list.begin(), list.end(), LessNoCase);
    // Equal words are neighbours after the sort, so comparing each word with the one before it
    // finds every duplicate.
    for (size_t i = 1; i < list.size(); ++i)
        if (SameSql(list[i - 1], list[i]))
            throw EStringListError("String list does not allow duplicates");
}

bool IsLatin(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The reserved words found by a hash of their case-folded bytes, so that a word is
// looked up without making an upper-case copy of it: open addressing over a table of at
// least four slots a word, filled at load from slReservedWords.
struct TReservedTable {
    std::vector<AnsiString> Words;  // upper case
    std::vector<uint16_t> Slots;    // 1 + the index in Words; 0 for a free slot
    // Slots.size() - 1; the size is a power of two, so h & Mask is the remainder of the division
    // by it.
    size_t Mask = 0;
    // Length of the longest word, beyond which IsReserved answers without hashing. In an empty
    // table it is 0, which keeps lookups away from the empty Slots.
    size_t Longest = 0;
};
TReservedTable reservedTable;

// One FNV-1a step: xor the byte in, then multiply, wrapping modulo 2^32. The build and the lookup
// must use the same step and start value, or stored words would not be found.
inline uint32_t HashStep(uint32_t h, unsigned char c) {
    return (h ^ c) * 16777619u;
}
constexpr uint32_t kHashStart = 2166136261u;

// Requires slReservedWords to be loaded. The table is built in a local and moved in at the end, so
// an exception on the way leaves the old one in place.
void BuildReservedTable() {
    TReservedTable t;
    // Doubles until there are four slots a word: 100 words need 400, so 16 grows to 512 and Mask
    // becomes 511.
    size_t size = 16;
    while (size < 4 * slReservedWords.size()) size *= 2;
    t.Slots.assign(size, 0);
    t.Mask = size - 1;
    for (const AnsiString& w : slReservedWords) {
        t.Words.push_back(UpperSql(w));
        t.Longest = std::max(t.Longest, w.size());
        uint32_t h = kHashStart;
        for (char ch : t.Words.back()) h = HashStep(h, (unsigned char)ch);
        // Linear probing: a taken slot sends the word to the next one, and the mask wraps the last
        // slot round to 0. The search ends because at least three quarters of the slots are free.
        size_t i = h & t.Mask;
        while (t.Slots[i] != 0) i = (i + 1) & t.Mask;
        // The word is already in Words, so the size is its index plus one and 0 stays the mark of
        // a free slot. Sixteen bits limit the list to 65535 words.
        t.Slots[i] = uint16_t(t.Words.size());
    }
    reservedTable = std::move(t);
}

}  // namespace

// The hash table comes last because it is computed from slReservedWords.
void SqlParserConstsInit() {
    LoadSorted(slReservedWords, ReservedWords);
    LoadSorted(slStdFunctions, StdFunctions);
    BuildReservedTable();
}

void SqlParserConstsDone() {
    slReservedWords.clear();
    slStdFunctions.clear();
    reservedTable = TReservedTable();
}

void StructureError(const AnsiString& msg) {
    throw EStructureError(msg);
}

// Drops a space only when the result already ends in one: "IS   NOT  NULL" gives "IS NOT NULL".
// Other white space inside the text, such as a tab, is copied as it is.
AnsiString ReduceSpaces(const AnsiString& s) {
    AnsiString t = TrimSql(s), r;
    r.reserve(t.size());
    for (char ch : t)
        if (ch != ' ' || r.empty() || r.back() != ' ') r += ch;
    return r;
}

// Digits, '$' and '.' may follow but not start, so RDB$DB_KEY and T.NAME each pass as one
// identifier, while 1A and the empty text do not.
bool IsIdentifier(const AnsiString& s) {
    if (s.empty()) return false;
    // Plain char may be signed, making bytes from 128 up negative; the unsigned copy lets the
    // comparison with 192 work.
    unsigned char f = static_cast<unsigned char>(s[0]);
    if (!(IsLatin(s[0]) || s[0] == '_' || f >= 192)) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        char ch = s[i];
        if (!(ch == '$' || ch == '.' || (ch >= '0' && ch <= '9') || IsLatin(ch) || ch == '_'))
            return false;
    }
    return true;
}

bool IsReserved(const AnsiString& s) {
    const TReservedTable& t = reservedTable;
    const size_t n = s.size();
    if (n == 0 || n > t.Longest) return false;
    // Folding a to z is enough because the listed words are ASCII. The result must equal what
    // UpperSql made of them, since both the hash and the comparison use it.
    auto fold = [](char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; };
    uint32_t h = kHashStart;
    for (char ch : s) h = HashStep(h, (unsigned char)fold(ch));
    // The build put each word in the first free slot from its hash position, so meeting a free
    // slot proves the word is absent.
    for (size_t i = h & t.Mask; t.Slots[i] != 0; i = (i + 1) & t.Mask) {
        const AnsiString& w = t.Words[t.Slots[i] - 1];
        // Different words can share a probe run. Skipping other lengths also keeps w[k] in range
        // in the comparison below.
        if (w.size() != n) continue;
        size_t k = 0;
        while (k < n && w[k] == fold(s[k])) ++k;
        if (k == n) return true;
    }
    return false;
}

bool IsGoodID(const AnsiString& s) {
    return IsIdentifier(s) && !IsReserved(s);
}

// YEAR passes IsGoodID, since ReservedWords lacks it, but is refused here. The text is raised to
// upper case once, as the array is in upper case.
bool IsGoodAlias(const AnsiString& s) {
    if (!IsGoodID(s)) return false;
    AnsiString u = UpperSql(s);
    for (const char* w : ServerReservedWords)
        if (u == w) return false;
    return true;
}

// The check keeps the index inside JoinNames: 1 gives "LEFT OUTER", while -1 and 4 throw.
AnsiString JoinIDToStr(Integer id) {
    if (id < 0 || id > 3) throw ESqlError("Неопределенный или некорректный тип соединения"_a);
    return JoinNames[id];
}

// Spaces and case are normalised before the search: "not   between" becomes "NOT BETWEEN" and
// answers 10, boNotBetween. "<>" and "!=" keep separate numbers, 7 and 8.
Integer BooleanOperatorToID(const AnsiString& s) {
    AnsiString t = UpperSql(ReduceSpaces(s));
    if (t.empty()) return -1;
    for (Integer i = 0; i < Integer(std::size(BooleanOperators)); ++i)
        if (t == BooleanOperators[i]) return i;
    throw ESqlError("Неопознанный логический оператор"_a);
}

// Only the ends are trimmed, since no operator here contains a space; "| |" is therefore unknown
// and throws.
Integer MathOperatorToID(const AnsiString& s) {
    AnsiString t = UpperSql(TrimSql(s));
    if (t.empty()) return -1;
    for (Integer i = 0; i < Integer(std::size(MathOperators)); ++i)
        if (t == MathOperators[i]) return i;
    throw ESqlError("Неопознанный математический оператор"_a);
}

// The bit of value 4 adds the asterisk and the remaining bits choose the keyword: 0 gives "", 2
// gives "ALL", 4 gives "*" and 5 gives "DISTINCT *".
AnsiString SelectModeIDToStr(Integer mode) {
    AnsiString r;
    // With 4 masked out, anything but 0, 1 or 2 throws: 3, 7 and 8 do, and so do negative numbers.
    switch (mode & ~4) {
        case 0:
            break;
        case 1:
            r = "DISTINCT";
            break;
        case 2:
            r = "ALL";
            break;
        default:
            throw ESqlError("Неопределенный или некорректный способ выборки"_a);
    }
    if (mode & 4) r = r.empty() ? AnsiString("*") : r + " *";
    return r;
}
