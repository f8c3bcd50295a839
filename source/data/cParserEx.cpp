/*
 * Turns SQL text into tokens on demand. The constructor reads the first token, so a lexer stands
 * on a current token from the start; each NextToken skips blanks, lets ScanToken recognise one
 * token at the 1-based pos_ and records its bounds. Token text is cut from the source by those
 * bounds when asked for, while a string's unescaped content is gathered in str_ during the scan.
 * The word and operator tests, the checks and the errors read this current-token state. Rollback
 * resets position and line and scans again, and TParserExOra reworks the token that the base scan
 * delivers.
 */
#include "data/cParserEx.h"

#include <charconv>
#include <cstring>

#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ResStrings.h"

namespace {

bool IsLetter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}
bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}
bool IsBlank(char ch) {
    // The cast matters where char is signed: letters of code page 1251 above 127 would be negative
    // there and pass as blanks. A zero character is a blank too, so loops over blanks need their
    // own end test.
    return static_cast<unsigned char>(ch) <= 32;
}

// Characters that may follow a number; anything else makes the number an identifier.
bool IsNumberDelimiter(char ch) {
    return static_cast<unsigned char>(ch) <= 33 || std::strchr("()*+,-/;<=>|", ch) != nullptr;
}

AnsiString ReplaceFirst(AnsiString s, const char* what, const AnsiString& with) {
    size_t p = s.find(what);
    if (p != AnsiString::npos) s.replace(p, std::strlen(what), with);
    return s;
}

}  // namespace

AnsiString TrimSql(const AnsiString& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

AnsiString UpperSql(const AnsiString& s) {
    AnsiString r = s;
    for (char& ch : r)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    return r;
}

// Only a to z are folded, so Cyrillic letters that differ in case make the texts different.
bool SameSql(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

TParserEx::TParserEx(const AnsiString& text, bool skipComments)
    : text_(text), skipComments_(skipComments) {
    // A virtual call in a constructor runs the base version anyway, which is why TParserExOra has
    // to read its first token a second time.
    TParserEx::NextToken();
}

// Expects pos_ on a non-blank character inside the text and leaves it one past the token. c()
// gives zero outside the text, so looking one or two characters ahead needs no bounds test.
// Comments are tested before operators because '-' and '/' begin both.
char TParserEx::ScanToken() {
    const Integer len = Integer(text_.size());
    char ch = c(pos_);
    quote_ = 0;
    if (IsLetter(ch)) {
        while (pos_ <= len && (IsLetter(c(pos_)) || IsDigit(c(pos_)) || c(pos_) == '$')) ++pos_;
        return toSymbol;
    }
    if (IsDigit(ch)) {
        while (IsDigit(c(pos_))) ++pos_;
        char kind = toInteger;
        // The point belongs to the number only when a digit follows: 1.5 is one real, while in
        // "1." the point stays unread.
        if (c(pos_) == '.' && IsDigit(c(pos_ + 1))) {
            pos_ += 1;
            while (IsDigit(c(pos_))) ++pos_;
            kind = toFloat;
        }
        if (c(pos_) == 'E' || c(pos_) == 'e') {
            // p tries the exponent without moving pos_, which follows only once a digit is found.
            // 1e-5 is a real; in 1e the scan stays at the e, and the delimiter test then turns the
            // token into a symbol.
            Integer p = pos_ + 1;
            if (c(p) == '+' || c(p) == '-') ++p;
            if (IsDigit(c(p))) {
                while (IsDigit(c(p))) ++p;
                pos_ = p;
                kind = toFloat;
            }
        }
        // Only the kind changes, pos_ does not move: 12ab gives the symbol 12 and then the symbol
        // ab.
        if (pos_ <= len && !IsNumberDelimiter(c(pos_))) kind = toSymbol;
        return kind;
    }
    if (ch == '\'' || ch == '"') {
        quote_ = ch;
        str_.clear();
        ++pos_;
        for (;;) {
            if (pos_ > len) ErrorStr("Неверная строковая константа"_a);
            char x = c(pos_);
            if (x == ch) {
                // A doubled quote stands for one quote character: 'it''s' leaves it's in str_,
                // while the token bounds still cover the source spelling.
                if (c(pos_ + 1) == ch) {
                    str_ += ch;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (x == '\n') ++line_;
            str_ += x;
            ++pos_;
        }
        return toString;
    }
    // The line feed is left unread, so that NextToken counts it as a blank and line_ stays right.
    if (ch == '-' && c(pos_ + 1) == '-') {
        while (pos_ <= len && c(pos_) != '\n') ++pos_;
        if (c(pos_ - 1) == '\r' && c(pos_) == '\n') --pos_;  // CR LF ends the comment
        return toComment;
    }
    if (ch == '/' && c(pos_ + 1) == '*') {
        pos_ += 2;
        for (;;) {
            if (pos_ > len) ErrorStr("Незакрытый комментарий"_a);
            if (c(pos_) == '*' && c(pos_ + 1) == '/') {
                pos_ += 2;
                break;
            }
            if (c(pos_) == '\n') ++line_;
            ++pos_;
        }
        return toComment;
    }
    char next = c(pos_ + 1);
    switch (ch) {
        case '*':
        case '+':
        case '-':
        case '/':
        case '=':
            ++pos_;
            return toOperator;
        case '<':
            pos_ += (next == '=' || next == '>') ? 2 : 1;
            return toOperator;
        case '>':
            pos_ += next == '=' ? 2 : 1;
            return toOperator;
        case '!':
            if (next == '<' || next == '=' || next == '>') {
                pos_ += 2;
                return toOperator;
            }
            break;
        case '|':
            if (next == '|') {
                pos_ += 2;
                return toOperator;
            }
            break;
        default:
            break;
    }
    // Anything else is a token whose kind is the character itself, such as '(' or ','. It cannot
    // clash with the constants toEOF to toComment, 0 to 7, because characters up to 32 were
    // skipped as blanks.
    ++pos_;
    return ch;
}

char TParserEx::NextToken() {
    // Taken once, before blanks and skipped comments, so GetSkipString covers all of them and Mark
    // can return to the point before them.
    scanPos_ = pos_;
    scanLine_ = line_;
    const Integer len = Integer(text_.size());
    for (;;) {
        while (pos_ <= len && IsBlank(c(pos_))) {
            if (c(pos_) == '\n') ++line_;
            ++pos_;
        }
        tokenPos_ = pos_;
        // The end token is empty, with start and end both one past the text, and further calls
        // stay on it.
        if (pos_ > len) {
            token_ = toEOF;
            tokenEnd_ = pos_;
            return token_;
        }
        token_ = ScanToken();
        tokenEnd_ = pos_;
        if (token_ != toComment || !skipComments_) return token_;
    }
}

char TParserEx::NextToken(AnsiString& skipped) {
    // The skipped text has to be read before NextToken moves the scan start.
    AnsiString s = TrimSql(GetSkipString());
    if (!s.empty()) skipped += s;
    return NextToken();
}

AnsiString TParserEx::TokenString() const {
    if (token_ == toString) return str_;
    return CopySource(tokenPos_, tokenEnd_ - 1);
}

AnsiString TParserEx::TokenValue() const {
    return CopySource(tokenPos_, tokenEnd_ - 1);
}

Integer TParserEx::TokenInt() const {
    AnsiString s = TokenString();
    Integer v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole token must convert. A value too large for Integer fails here as well, with
    // EConvertError and not with a syntax error.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty())
        throw EConvertError(ReplaceFirst(SInvalidInteger, "%s", s));
    return v;
}

Extended TParserEx::TokenFloat() const {
    AnsiString s = TokenString();
    long double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty())
        throw EConvertError(ReplaceFirst(SInvalidFloat, "%s", s));
    return v;
}

AnsiString TParserEx::GetSkipString() const {
    return CopySource(scanPos_, tokenPos_ - 1);
}

AnsiString TParserEx::TakeSkip() {
    // claimed_ starts at 0 and token positions at 1, so the first token's text is not mistaken for
    // claimed.
    if (claimed_ == tokenPos_) return AnsiString();
    claimed_ = tokenPos_;
    return TrimSql(GetSkipString());
}

AnsiString TParserEx::CopySource(Integer a, Integer b) const {
    if (a < 1) a = 1;
    if (b > Integer(text_.size())) b = Integer(text_.size());
    // This makes the end token's text empty, as its last character lies before its first.
    if (b < a) return AnsiString();
    return text_.substr(size_t(a - 1), size_t(b - a + 1));
}

namespace {

// SameSql of a and the text s, without making a string of s.
bool SameSqlText(const AnsiString& a, const char* s) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        char x = a[i], y = s[i];
        if (y == '\0') return false;
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    // The word must end here too: IN against INTO stops at i = 2, where s still has a T.
    return s[i] == '\0';
}

}  // namespace

bool TParserEx::TokenSymbolIs(const AnsiString& s) const {
    return token_ == toSymbol && SameSql(TokenString(), s);
}

bool TParserEx::TokenSymbolIs(const char* s) const {
    // A symbol token has at least one character, so nil, compared as an empty word, does not
    // match.
    return token_ == toSymbol && SameSqlText(TokenString(), s ? s : "");
}

Integer TParserEx::TokenSymbolOf(std::initializer_list<const char*> list) const {
    // -1 covers both another token kind and a word not in the list. Otherwise the index follows
    // the list's order, on which callers may switch.
    if (token_ != toSymbol) return -1;
    AnsiString t = TokenString();
    Integer i = 0;
    for (const char* s : list) {
        if (SameSqlText(t, s)) return i;
        ++i;
    }
    return -1;
}

bool TParserEx::TokenOperatorIs(const AnsiString& s) const {
    return token_ == toOperator && SameSql(TokenString(), s);
}

Integer TParserEx::TokenOperatorOf(std::initializer_list<const char*> list) const {
    if (token_ != toOperator) return -1;
    AnsiString t = TokenString();
    Integer i = 0;
    for (const char* s : list) {
        if (t == s) return i;
        ++i;
    }
    return -1;
}

void TParserEx::CheckToken(char t) const {
    if (token_ == t) return;
    // ErrorStr does not return, so no case runs into the next one.
    switch (t) {
        case toSymbol:
            ErrorStr("Ожидается идентификатор"_a);
        case toString:
        case toWString:
            ErrorStr("Ожидается строковое выражение"_a);
        case toInteger:
        case toFloat:
            ErrorStr("Ожидается числовое значение"_a);
        default:
            ErrorStr("Ожидается ''"_a + AnsiString(1, t) + "''");
    }
}

void TParserEx::CheckTokenSymbol(const AnsiString& s) const {
    if (!TokenSymbolIs(s)) ErrorStr("Ожидается "_a + s);
}

void TParserEx::CheckTokenOperator(const AnsiString& s) const {
    if (!TokenOperatorIs(s)) ErrorStr("Ожидается ''"_a + s + "''");
}

void TParserEx::ErrorStr(const AnsiString& msg) const {
    // A 64-character window of the source around the token.
    Integer p = tokenPos_;
    AnsiString window = NearText(text_, p, 64);
    // line_ is the line the scan has reached, not the one where the token starts: for an unclosed
    // string it is the last line of the text.
    throw EParserExError(
        Format("%s в строке %d.\r\nТекст(%d): %s"_a, {msg, line_, p - tokenPos_, window}),
        tokenPos_, pos_);
}

void TParserEx::ErrorFmt(const AnsiString& fmt, TVarRecs args) const {
    ErrorStr(Format(fmt, args));
}

void TParserEx::EnterNesting(Integer weight) {
    // Tested before adding, so a refused weight leaves nesting_ as it was and TParserNest has
    // nothing to give back. With brackets of weight 8, 500 levels reach 4000 and pass; the next
    // one fails.
    if (nesting_ + weight > kMaxNesting) ErrorStr("Слишком глубокая вложенность выражения"_a);
    nesting_ += weight;
}

void TParserEx::Mark() {
    // Saves the scan start, not the token start, so the skipped text is found again after
    // Rollback.
    marks_.push_back({scanPos_, scanLine_});
}

void TParserEx::Unmark() {
    if (marks_.empty()) ErrorStr("Попытка отката или снятия пометки при отсутствии пометки"_a);
    marks_.pop_back();
}

void TParserEx::Rollback() {
    if (marks_.empty()) ErrorStr("Попытка отката или снятия пометки при отсутствии пометки"_a);
    TMarkRec m = marks_.back();
    marks_.pop_back();
    pos_ = m.Pos;
    line_ = m.Line;
    // Virtual, so the token is read again by the rules of the actual lexer class.
    NextToken();
}

void TParserEx::SkipToEnd() {
    // With all positions at the end, token text and skipped text are both empty.
    scanPos_ = pos_ = tokenPos_ = tokenEnd_ = Integer(text_.size()) + 1;
    token_ = toEOF;
}

TParserExOra::TParserExOra(const AnsiString& text, bool skipComments)
    : TParserEx(text, skipComments) {
    // The base constructor read the first token with the base rules: read it again.
    pos_ = 1;
    // The first reading may have passed line breaks, so the count starts over with the position.
    line_ = 1;
    TParserExOra::NextToken();
}

char TParserExOra::NextToken() {
    quotedIdent_ = false;
    char t = TParserEx::NextToken();
    if (t == toString && quote_ == '"') {
        // Accepts "ORDER_1"; refuses an empty name, a leading digit and any lower-case letter, as
        // in "Name".
        bool ok = !str_.empty() && ((str_[0] >= 'A' && str_[0] <= 'Z') || str_[0] == '_');
        for (char ch : str_)
            if (!((ch >= 'A' && ch <= 'Z') || IsDigit(ch) || ch == '_' || ch == '$')) ok = false;
        if (!ok) ErrorStr("Идентификаторы в двойных кавычках поддерживаются частично"_a);
        quotedIdent_ = true;
        // From here TokenString gives the name without quotes, so a quoted "SELECT" also matches
        // the word SELECT; QuotedIdent tells the two apart.
        token_ = toSymbol;
    } else if (t == ':' && c(pos_) == '=') {
        // The base scan ended after the colon; the token is stretched over the '=' so that its
        // text reads ":=".
        ++pos_;
        tokenEnd_ = pos_;
        token_ = toOperator;
    }
    return token_;
}

AnsiString TParserExOra::TokenString() const {
    if (quotedIdent_) return str_;
    return TParserEx::TokenString();
}

AnsiString TParserExOra::TokenValue() const {
    if (quotedIdent_) return str_;
    return TParserEx::TokenValue();
}
