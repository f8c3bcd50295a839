// Parsers: the lexer of the expression language and its error texts.
#include <cstring>

#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"
#include "relation/Parsers.h"
#include "relation/ParsersIntern.h"

namespace {

// Turns expression text into tokens, one at a time. NextToken skips blanks and comments, then sets
// Token to 0 at the end, 1 for an identifier or a comparison, 2 for a string, 3 for an integer, 4
// for a fraction, or else to the character itself. The token spans TokenStart to SourcePtr, and
// the accessors read it until NextToken runs again. Failed checks end in Error, which throws with
// the position and the text nearby.
bool IsIdentStart(char c) {
    Byte b = Byte(c);
    return c == '.' || (c >= 'A' && c <= 'Z') || c == '\\' || c == '_' || (c >= 'a' && c <= 'z') ||
           b >= 192;
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsEscapable(char c) {
    return c != '\0' && std::strchr("%&*+-/:?^|", c) != nullptr;
}

}  // namespace

TExprParser::TExprParser(const AnsiString& AText, bool ReadFirst) : Text(AText) {
    std::memset(Options, '=', sizeof Options);
    SourcePtr = Text.c_str();
    TokenStart = SourcePtr;
    if (ReadFirst) NextToken();
}

void TExprParser::SkipBlanks() {
    while (*SourcePtr == ' ' || *SourcePtr == '\t' || *SourcePtr == '\n' || *SourcePtr == '\r')
        ++SourcePtr;
}

bool TExprParser::SkipComment() {
    if (SourcePtr[0] != '/' || SourcePtr[1] != '*') return false;
    const char* body = SourcePtr + 2;
    const char* end = std::strstr(body, "*/");
    if (!end) {
        // The cursor goes to the end first, so the error gives the end of the text as its
        // position.
        SourcePtr = Text.c_str() + Text.size();
        Error("Встречен не закрытый комментарий"_a);
    }
    SourcePtr = end + 2;
    AnsiString comment = Trim(AnsiString(body, size_t(end - body)));
    // A comment body of $A+,B- sets Options[0] to '+' and Options[1] to '-'. The first item that
    // is not a capital letter plus one character stops the list, and the settings before it stay.
    if (comment.empty() || comment[0] != '$') return true;
    size_t pos = 1;
    while (pos <= comment.size()) {
        size_t comma = comment.find(',', pos);
        if (comma == AnsiString::npos) comma = comment.size();
        AnsiString item = Trim(comment.substr(pos, comma - pos));
        if (item.size() != 2 || item[0] < 'A' || item[0] > 'Z') break;
        Options[item[0] - 'A'] = item[1];
        pos = comma + 1;
    }
    return true;
}

char TExprParser::NextToken() {
    do SkipBlanks();
    while (SkipComment());
    IsIdent = false;
    HasTokenString = false;
    TokenStart = SourcePtr;
    const char* p = SourcePtr;
    char c = *p;
    if (IsIdentStart(c)) {
        TokenText.clear();
        // A backslash is an identifier character, so the run ends just after it; an operator that
        // follows replaces it and the name goes on: a\+b gives a+b.
        for (;;) {
            while (IsIdentChar(*p)) TokenText += *p++;
            if (IsEscapable(*p) && !TokenText.empty() && TokenText.back() == '\\') {
                TokenText.back() = *p++;
                continue;
            }
            break;
        }
        IsIdent = true;
        HasTokenString = true;
        Token = 1;
    } else if (IsDigit(c) || (c == ',' && FloatMode == fmEnable)) {
        Token = 3;
        if (c == ',') {
            Token = 4;
            ++p;
        }
        while (IsDigit(*p)) ++p;
        if (Token == 3) {
            bool point = (FloatMode == fmEnable && (*p == ',' || *p == '.')) ||
                         (FloatMode == fmOnlyDot && *p == '.');
            // A point counts only before a digit, so 12. gives the integer 12 and leaves the point
            // for the next token.
            if (point && IsDigit(p[1])) {
                Token = 4;
                ++p;
                while (IsDigit(*p)) ++p;
            }
        }
    } else if (c == '<' || c == '=' || c == '>') {
        while (*p == '<' || *p == '=' || *p == '>') ++p;
        // Comparison signs share code 1 with identifiers, so TokenSymbolIs can match both; IsIdent
        // stays false for them.
        Token = 1;
    } else if (c == '\'' || c == '"' || c == '#') {
        char quote = c == '#' ? '\'' : c;
        AnsiString s = ExtractDStr(p, Integer(Byte(quote)) | 0x80);
        // When ExtractDStr has not moved p, no string was read and the quote or # is a token by
        // itself.
        if (p == SourcePtr) {
            ++p;
            Token = c;
        } else {
            TokenText = std::move(s);
            HasTokenString = true;
            Token = 2;
        }
    } else if (c == '\0') {
        Token = 0;
    } else {
        ++p;
        Token = c;
    }
    SourcePtr = p;
    return Token;
}

Integer TExprParser::SourcePos() const {
    if (Text.empty()) return 0;
    return Integer(SourcePtr - Text.c_str());
}

AnsiString TExprParser::TokenString() const {
    if (HasTokenString) return TokenText;
    return AnsiString(TokenStart, size_t(SourcePtr - TokenStart));
}

Extended TExprParser::TokenFloat() const {
    AnsiString s = TokenString();
    // StrToFloat expects the mark held in DecimalSeparator, so either one becomes it: with a comma
    // set, 12.5 is read as 12,5.
    for (char& ch : s)
        if (ch == ',' || ch == '.') ch = DecimalSeparator;
    return StrToFloat(s);
}

Int64 TExprParser::TokenInt() const {
    return StrToInt64(TokenString());
}

bool TExprParser::TokenSymbolIs(const AnsiString& S) const {
    return Token == 1 && TextEqual(TokenString(), S);
}

void TExprParser::CheckToken(char T) const {
    if (Token == T) return;
    // Error throws, so no case runs into the next. Codes must match exactly: an integer token
    // fails a check for 4.
    switch (T) {
        case 1:
            Error(SIdentifierExpected);
        case 2:
            Error(SStringExpected);
        case 3:
        case 4:
            Error(SNumberExpected);
        default:
            ErrorFmt(SCharExpected, {T});
    }
}

void TExprParser::CheckTokenSymbol(const AnsiString& S) const {
    if (!TokenSymbolIs(S)) ErrorFmt(SSymbolExpected, {S});
}

AnsiString TExprParser::ErrorText(const AnsiString& Msg) const {
    Integer pos = SourcePos() + 1;
    Integer start = pos;
    AnsiString window = NearText(Text, start, 64);
    AnsiString head = Msg.empty() ? AnsiString() : Msg + "\r\n";
    // SourcePos lies just after the current token. If start comes back from NearText as 70 when
    // pos is 100, the place shown within the window is 31.
    AnsiString line = "\r\n" + Format("Текст(%d): %s"_a, {pos - start + 1, window});
    return Format("%sПозиция: %d%s"_a, {head, pos, line});
}

void TExprParser::Error(const AnsiString& Msg) const {
    throw EParsers(ErrorText(Msg));
}

void TExprParser::ErrorFmt(const AnsiString& Msg, TVarRecs Args) const {
    Error(Format(Msg, Args));
}
