// The filter text of a dataset: a condition on field values, parsed once and evaluated per
// record.
//
//   condition  := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | '(' condition ')' | operand compare operand
//               | field IS [NOT] NULL
//   compare    := = | <> | < | > | <= | >=
//   operand    := field | 'text' | number
//   field      := a name of letters, digits and '_' (not starting with a digit), or any
//                 name in [brackets]
//
// Keywords are case-insensitive. A quote inside a text is doubled (''); a number is digits
// with an optional '-' and an optional '.' fraction. Text compares by the locale's rules
// (AnsiCompareStr, or AnsiCompareText under foCaseInsensitive). A text literal ending in '*'
// compared with = or <> matches every value that begins with the text before the '*',
// unless foNoPartialCompare is set, where the '*' is an ordinary character. A comparison
// with a Null value is unknown; NOT, AND and OR follow SQL's three-valued logic, and a
// record passes only when its condition is true. Nesting of parentheses and NOT is
// bounded; a bad text raises EDatabaseError.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DBCommon.h"

enum class TFilterKind : Byte { fkText, fkNumber, fkOther };

// One field's value for a record; Kind as given to CheckKinds. An integral number is kept exactly
// in Int, any number also in Float.
struct TFilterValue {
    TFilterKind Kind = TFilterKind::fkOther;
    bool Null = true;
    AnsiString Text;
    bool IsInt = false;
    Int64 Int = 0;
    double Float = 0;
};

class TFilterExpr {
public:
    static constexpr Integer MaxDepth = 64;

    // Parses Text; raises EDatabaseError on a bad text. A blank text passes every record.
    explicit TFilterExpr(const AnsiString& Text);
    ~TFilterExpr();
    TFilterExpr(const TFilterExpr&) = delete;
    TFilterExpr& operator=(const TFilterExpr&) = delete;

    bool Empty() const { return !Root_; }
    // The field names as first written, one slot per field (names match without case);
    // Values and Kinds follow it.
    const std::vector<AnsiString>& FieldNames() const { return Names_; }
    // Raises EDatabaseError where a field's kind cannot be compared as the text asks. A
    // comparison of values of different kinds is unknown.
    void CheckKinds(const std::vector<TFilterKind>& Kinds) const;
    bool Matches(const std::vector<TFilterValue>& Values, TFilterOptions Options) const;

    struct TNode;

private:
    std::vector<AnsiString> Names_;
    std::unique_ptr<TNode> Root_;
};
