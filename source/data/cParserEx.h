// cParserEx: the SQL lexer.
//
// TParserEx reads SQL text (code page 1251) token by token: identifiers, strings in
// apostrophes or double quotes, integers, reals, operators, comments and single characters.
// It keeps the line number, hands back the blanks and comments skipped before each token,
// and can return to a marked position. TParserExOra reads double-quoted upper-case names as
// identifiers and ":=" as an operator. A lexer belongs to one parse; it holds a copy of the
// text. No state at load.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VarRec.h"

// A syntax error: StartPos is the start of the current token, EndPos the scan position
// (both 1-based); -1 for errors raised by tree operations.
class EParserExError : public EParserError {
public:
    explicit EParserExError(AnsiString msg = AnsiString(), Integer startPos = -1,
                            Integer endPos = -1)
        : EParserError(std::move(msg)), StartPos(startPos), EndPos(endPos) {}
    ZV_EXCEPTION_BODY(EParserExError, EParserError)

    Integer StartPos;
    Integer EndPos;
};

// Token kinds: a char. Single characters that are none of these are their own kind.
constexpr char toEOF = 0;
constexpr char toSymbol = 1;
constexpr char toString = 2;
constexpr char toInteger = 3;
constexpr char toFloat = 4;
constexpr char toWString = 5;
constexpr char toOperator = 6;
constexpr char toComment = 7;

class TParserEx : public TObject {
public:
    ZV_CLASS(TParserEx, TObject)

    // Position 1, line 1; reads the first token.
    TParserEx(const AnsiString& text, bool skipComments);
    ~TParserEx() override = default;

    // Reads the next token and returns its kind.
    virtual char NextToken();
    // Appends the trimmed text skipped before the current token to skipped, then NextToken.
    char NextToken(AnsiString& skipped);
    // A string token's content, else the token's source characters.
    virtual AnsiString TokenString() const;
    // The token's source characters (a string with its quotes).
    virtual AnsiString TokenValue() const;
    Integer TokenInt() const;
    // The decimal point is always '.', whatever the format settings say.
    Extended TokenFloat() const;

    // The blanks (and, when skipped, comments) between the previous token and this one.
    AnsiString GetSkipString() const;
    // Source characters a to b (1-based, inclusive), clipped to the text.
    AnsiString CopySource(Integer a, Integer b) const;

    bool TokenSymbolIs(const AnsiString& s) const;
    bool TokenSymbolIs(const char* s) const;  // a word given as characters
    Integer TokenSymbolOf(std::initializer_list<const char*> list) const;
    bool TokenSymbolIn(std::initializer_list<const char*> list) const {
        return TokenSymbolOf(list) >= 0;
    }
    bool TokenOperatorIs(const AnsiString& s) const;
    Integer TokenOperatorOf(std::initializer_list<const char*> list) const;
    bool TokenOperatorIn(std::initializer_list<const char*> list) const {
        return TokenOperatorOf(list) >= 0;
    }

    void CheckToken(char t) const;
    void CheckTokenSymbol(const AnsiString& s) const;
    void CheckTokenOperator(const AnsiString& s) const;

    // Raise EParserExError with the position text.
    [[noreturn]] void Error(const AnsiString& msg) const { ErrorStr(msg); }
    [[noreturn]] void ErrorFmt(const AnsiString& fmt, TVarRecs args) const;
    [[noreturn]] void ErrorStr(const AnsiString& msg) const;

    // Mark pushes the current token's scan start; Unmark drops the last mark; Rollback
    // drops it, returns there and reads the token again.
    void Mark();
    void Unmark();
    void Rollback();

    // Moves to the end of the text without reading what is left.
    void SkipToEnd();

    const AnsiString& Text() const { return text_; }
    char Token() const { return token_; }
    Integer Pos() const { return pos_; }
    Integer Line() const { return line_; }
    Integer TokenPos() const { return tokenPos_; }
    // One past the last character of the current token.
    Integer TokenEnd() const { return tokenEnd_; }
    bool SkipComments() const { return skipComments_; }
    char QuoteChar() const { return quote_; }

    // The trimmed skipped text before the current token, handed out once per token so
    // that a comment is given to one node only.
    AnsiString TakeSkip();

    // Nesting accounting of the parse routines, which bounds their recursion and the
    // depth of the trees they build: a bracket level (also a sub-select, a call, a join
    // written inside another) weighs kNestBracket. Chains (a AND b AND ..., a+b+...,
    // T JOIN U ... JOIN V ...) weigh nothing: they are read in loops, and written, walked
    // and freed without recursion. Passing kMaxNesting is a syntax error.
    static constexpr Integer kMaxNesting = 4000;
    static constexpr Integer kNestBracket = 8;
    void EnterNesting(Integer weight);
    void LeaveNesting(Integer weight) { nesting_ -= weight; }

protected:
    char ScanToken();  // one token at pos_, blanks already skipped

    AnsiString text_;
    Integer pos_ = 1;
    Integer line_ = 1;
    Integer tokenPos_ = 1;
    Integer tokenEnd_ = 1;
    Integer scanPos_ = 1;  // where the scan of the current token began
    Integer scanLine_ = 1;
    char token_ = toEOF;
    bool skipComments_;
    AnsiString str_;  // content of a string token
    char quote_ = 0;
    Integer claimed_ = 0;  // token position whose skipped text was handed out
    Integer nesting_ = 0;
    struct TMarkRec {
        Integer Pos;
        Integer Line;
    };
    std::vector<TMarkRec> marks_;

    char c(Integer p) const { return p >= 1 && p <= Integer(text_.size()) ? text_[p - 1] : '\0'; }
};

class TParserExOra : public TParserEx {
public:
    ZV_CLASS(TParserExOra, TParserEx)
    TParserExOra(const AnsiString& text, bool skipComments);

    char NextToken() override;
    AnsiString TokenString() const override;
    AnsiString TokenValue() const override;
    // The current identifier came from double quotes.
    bool QuotedIdent() const { return quotedIdent_; }

private:
    bool quotedIdent_ = false;
};

// Holds nesting weight on a lexer for the duration of a parse routine.
class TParserNest {
public:
    explicit TParserNest(TParserEx& p, Integer weight = 0) : p_(p) { Add(weight); }
    ~TParserNest() { p_.LeaveNesting(weight_); }
    TParserNest(const TParserNest&) = delete;
    TParserNest& operator=(const TParserNest&) = delete;
    void Add(Integer w) {
        p_.EnterNesting(w);
        weight_ += w;
    }

private:
    TParserEx& p_;
    Integer weight_ = 0;
};

// Trims characters below 33 at both ends.
AnsiString TrimSql(const AnsiString& s);
// ASCII upper case (SQL words are ASCII).
AnsiString UpperSql(const AnsiString& s);
bool SameSql(const AnsiString& a, const AnsiString& b);
