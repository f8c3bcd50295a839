// The custom filter's condition rows, written as a filter expression and read back.
#include "grid/GridFilterDialog.h"

#include <algorithm>
#include <memory>

#include "data/cSqlParser.h"
#include "grid/GridAutoFilter.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"

// Turns condition rows into filter text and filter text back into rows. WriteCustomFilter brackets
// each usable row, swaps display texts for keys and joins the pieces by the row's operator.
// ReadCustomFilter has TBooleanExpression parse the text, and TReader walks the tree from left to
// right, adding rows as it meets conditions. The condition code ties the two directions together:
// it indexes both 16-entry tables and appears as a number in Negated, the writer and the reader,
// so a changed code has to be changed in all of them.
const char* const CustomFilterConditions[16] = {"",
                                                "содержит",
                                                "не содержит",
                                                "равно",
                                                "не равно",
                                                "больше",
                                                "больше или равно",
                                                "меньше",
                                                "меньше или равно",
                                                "начинается с",
                                                "не начинается с",
                                                "заканчивается на",
                                                "не заканчивается на",
                                                "одно из",
                                                "пусто",
                                                "не пусто"};

namespace {

// Codes that share an operator differ elsewhere: the patterns by where the writer puts the stars,
// the negative ones by the "not" that Negated asks for. Code 15 therefore holds "is null" too.
const char* const kOperators[16] = {"",       " like ", " like ",   "=",       "<>",     ">",
                                    ">=",     "<",      "<=",       " like ",  " like ", " like ",
                                    " like ", " in ",   " is null", " is null"};

// Code 4 is left out because its operator <> is negative by itself; a "not" around it would turn
// it back into equality.
bool Negated(Integer Condition) {
    return Condition == 2 || Condition == 10 || Condition == 12 || Condition == 15;
}

// An inner quote is doubled so that it does not end the literal: a"b becomes "a""b". Unquoted
// reverses this.
AnsiString Quoted(const AnsiString& S) {
    AnsiString out = "\"";
    for (char c : S) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// Surrounding double quotes removed and doubled ones halved.
AnsiString Unquoted(const AnsiString& S) {
    if (S.size() < 2 || S.front() != '"' || S.back() != '"') return S;
    AnsiString out;
    for (size_t i = 1; i + 1 < S.size(); ++i) {
        out += S[i];
        // The bound i + 2 keeps the closing quote from being taken for the second half of a pair.
        // In "a""b" the quote at 2 is copied, the one at 3 is skipped, and b follows.
        if (S[i] == '"' && i + 2 < S.size() && S[i + 1] == '"') ++i;
    }
    return out;
}

AnsiString Trimmed(const AnsiString& S) {
    const auto b = S.find_first_not_of(" \t\r\n");
    if (b == AnsiString::npos) return AnsiString();
    const auto e = S.find_last_not_of(" \t\r\n");
    return S.substr(b, e - b + 1);
}

// Changes A to Z and no other byte, which is enough for comparing the operator words and
// independent of the locale.
AnsiString Lower(const AnsiString& S) {
    AnsiString out = S;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

// Whether S is one number token, optionally negative: digits with at most one decimal
// point. Only such a value is written bare; any other text ("1E5", " 5", "$1F", "0x10", or
// "4,5" with a decimal comma, which a reader of the filter may take for two values) is
// quoted, and the expression language converts a quoted number where it compares one.
bool IsNumberToken(const AnsiString& S, bool Fraction) {
    size_t i = !S.empty() && S[0] == '-' ? 1 : 0;
    const size_t start = i;
    while (i < S.size() && S[i] >= '0' && S[i] <= '9') ++i;
    // At least one digit must precede the point, so "", "-" and ".5" fail here.
    if (i == start) return false;
    if (Fraction && i < S.size() && S[i] == '.') {
        const size_t digits = ++i;
        while (i < S.size() && S[i] >= '0' && S[i] <= '9') ++i;
        // A point needs digits after it, so "5." fails.
        if (i == digits) return false;
    }
    return i == S.size();
}

bool IsFloat(const AnsiString& S) {
    double d = 0;
    return IsNumberToken(S, true) && TryStrToFloat(S, d);
}

// The conversion is tried as well as the token check: digits that TryStrToInt refuses are not an
// integer here, and the writer then quotes the list.
bool IsInteger(const AnsiString& S) {
    Integer n = 0;
    return IsNumberToken(S, false) && TryStrToInt(S, n);
}

// Holds references, so the values and the rows must outlive the reader; rows are appended in the
// order the conditions stand in the text.
struct TReader {
    TFieldType DataType;
    const TCustomFilterValues& Values;
    std::vector<TCustomFilterRow>& Rows;

    AnsiString ValueText(TSqlObject* Side) const {
        if (!Side) return AnsiString();
        AnsiString v = Unquoted(Trimmed(Side->GetText()));
        if (DataType == ftDateTime) {
            double d = 0;
            // WriteCustomFilter stores a date as its number, which is turned back into date text
            // here. A value that is not a number stays as it was read.
            if (TryStrToFloat(v, d)) v = DateTimeToStr(TDateTime(d));
        }
        return v;
    }

    // The left side inherits the join that led to this node, and the right side gets the node's
    // own operator. For (A and B) or C the calls give A no join, B "and", C "or", hence the
    // operators 0, 1, 2.
    void Walk(TSqlObject* Node, const AnsiString& Join) {
        auto* b = dynamic_cast<TBooleanExpression*>(Node);
        if (!b) return;
        auto* left = dynamic_cast<TBooleanExpression*>(b->LeftExpr());
        auto* right = dynamic_cast<TBooleanExpression*>(b->RightExpr());
        const AnsiString op = b->Operator() ? Lower(Trimmed(b->Operator()->Text)) : AnsiString();
        if (left && right && (op == "and" || op == "or")) {
            Walk(left, Join);
            Walk(right, op);
            return;
        }
        if (b->IsSimple() && left) {
            Walk(left, Join);  // brackets around one condition
            return;
        }
        Condition(b, Join);
    }

    void Condition(TBooleanExpression* Node, const AnsiString& Join) {
        TCustomFilterRow row;
        row.Operator = Join == "and" ? 1 : Join == "or" ? 2 : 0;
        bool negated = false;
        TBooleanExpression* n = Node;
        // Nested "not" words are peeled off and cancel in pairs, so not(not(X)) ends with negated
        // false. The depth limit bounds the loop.
        for (int depth = 0;
             depth < 64 && n && n->Operator() && Lower(Trimmed(n->Operator()->Text)) == "not";
             ++depth) {
            negated = !negated;
            auto* inner = dynamic_cast<TBooleanExpression*>(n->LeftExpr());
            // The writer puts the negated condition in brackets of its own, so these are stepped
            // through to reach the operator inside.
            while (inner && inner->IsSimple() &&
                   dynamic_cast<TBooleanExpression*>(inner->LeftExpr()))
                inner = static_cast<TBooleanExpression*>(inner->LeftExpr());
            n = inner;
        }
        // What stood under the "not" was no boolean expression, so no row is added for it.
        if (!n) return;
        const AnsiString op = n->Operator() ? Lower(Trimmed(n->Operator()->Text)) : AnsiString();
        static const char* const compare[6] = {"=", "<>", ">", ">=", "<", "<="};
        if (op == "in") {
            TStringList list;
            // Counting starts at 1, so expression 0 is not taken as a value. CommaText is the form
            // the writer splits again with SetCommaText.
            for (Integer i = 1; i < n->ExpressionCount(); ++i)
                if (n->Expressions(i)) list.Add(Values.DisplayOf(ValueText(n->Expressions(i))));
            row.Condition = 13;
            row.Value = list.CommaText();
        } else if (op == "is null") {
            row.Condition = negated ? 15 : 14;
        } else if (op == "like") {
            const AnsiString v = ValueText(n->RightExpr());
            const bool front = !v.empty() && v.front() == '*';
            // The size test keeps one star from counting at both ends: "*" alone is front only,
            // while "*ab*" is both and gives substr(1, 2), "ab".
            const bool back = v.size() > (front ? 1u : 0u) && v.back() == '*';
            if (front && back) {
                row.Condition = negated ? 2 : 1;
                row.Value = v.substr(1, v.size() - 2);
            } else if (front) {
                row.Condition = negated ? 12 : 11;
                row.Value = v.substr(1);
            } else if (back) {
                row.Condition = negated ? 10 : 9;
                row.Value = v.substr(0, v.size() - 1);
            }
            row.Value = Values.DisplayOf(row.Value);
        } else {
            // The order of compare follows the codes 3 to 8, so ">=" at index 3 gives code 6.
            for (Integer i = 0; i < 6; ++i)
                if (op == compare[i]) row.Condition = 3 + i;
            row.Value = Values.DisplayOf(ValueText(n->RightExpr()));
        }
        // A form the table has no code for, such as a pattern without stars, still yields a row,
        // but an empty one that WriteCustomFilter skips.
        if (row.Condition == 0) row.Value.clear();
        Rows.push_back(row);
    }
};

}  // namespace

// With duplicate display texts the first one wins. Entries beyond the shorter of the two lists are
// ignored.
AnsiString TCustomFilterValues::KeyOf(const AnsiString& Text) const {
    for (size_t i = 0; i < Display.size() && i < Keys.size(); ++i)
        if (Display[i] == Text) return Keys[i];
    return Text;
}

AnsiString TCustomFilterValues::DisplayOf(const AnsiString& Key) const {
    for (size_t i = 0; i < Display.size() && i < Keys.size(); ++i)
        if (Keys[i] == Key) return Display[i];
    return Key;
}

// Row {0, 2, "ab"} on field F becomes (not(F like "*ab*")), provided "ab" has no key of its own.
AnsiString WriteCustomFilter(const AnsiString& FieldName, TFieldType DataType,
                             const std::vector<TCustomFilterRow>& Rows,
                             const TCustomFilterValues& Values) {
    auto key = [&](const AnsiString& Text) {
        AnsiString k = Values.KeyOf(Text);
        // A key from the column's values takes precedence; a date text without one is converted to
        // its number, and text that is no date stays unchanged.
        if (DataType == ftDateTime && k == Text) {
            TDateTime d;
            if (TryStrToDateTime(Text, d)) k = FloatToStr(double(d));
        }
        return k;
    };
    AnsiString out;
    for (const TCustomFilterRow& r : Rows) {
        const Integer c = r.Condition;
        if (c <= 0 || c > 15) continue;
        // The two emptiness tests need no value; other conditions without one are left out.
        if (r.Value.empty() && c != 14 && c != 15) continue;
        AnsiString text = "(" + FieldName + kOperators[c];
        if (c == 13) {
            TStringList items;
            items.SetCommaText(r.Value);
            // A list without items ("" or blanks) selects nothing and would not read back:
            // the row writes nothing, as an empty value does.
            if (items.Count() == 0) continue;
            std::vector<AnsiString> keys;
            bool integers = true;
            for (Integer i = 0; i < items.Count(); ++i) {
                keys.push_back(key(items.Strings(i)));
                // One item that is no integer makes the whole list quoted, so 1,2,x becomes
                // "1","2","x" and the list does not mix both forms.
                if (!IsInteger(keys.back())) integers = false;
            }
            AnsiString list;
            for (size_t i = 0; i < keys.size(); ++i)
                list += (i ? "," : "") + (integers ? keys[i] : Quoted(keys[i]));
            text += "(" + list + ")";
        } else if (c == 1 || c == 2) {
            text += Quoted("*" + key(r.Value) + "*");
        } else if (c == 9 || c == 10) {
            text += Quoted(key(r.Value) + "*");
        } else if (c == 11 || c == 12) {
            text += Quoted("*" + key(r.Value));
        } else if (c >= 3 && c <= 8) {
            const AnsiString v = key(r.Value);
            // The field type is tested too, so that digits in a text field are still written as a
            // quoted string.
            text += NumericFieldDataTypes.Contains(DataType) && IsFloat(v) ? v : Quoted(v);
        }
        text += ")";
        if (Negated(c)) text = "(not" + text + ")";
        // The operator of the first row written is dropped, even if that row was not first in Rows
        // because earlier ones were skipped.
        if (!out.empty()) out += r.Operator == 2 ? "or" : r.Operator == 1 ? "and" : "";
        out += text;
    }
    return out;
}

std::vector<TCustomFilterRow> ReadCustomFilter(const AnsiString& Filter, TFieldType DataType,
                                               const TCustomFilterValues& Values) {
    std::vector<TCustomFilterRow> rows;
    if (!Trimmed(Filter).empty()) {
        try {
            auto tree = std::make_unique<TBooleanExpression>(nullptr, nullptr);
            tree->SetText(Filter);
            TReader reader{DataType, Values, rows};
            reader.Walk(tree.get(), AnsiString());
        } catch (const Exception&) {
            // The rows read so far stay.
        }
    }
    if (rows.empty()) {
        TCustomFilterRow row;
        // The default is code 6 (at or after) for dates, 3 (equal) for other numeric types and 1
        // (contains) for the rest.
        row.Condition = DataType == ftDateTime                     ? 6
                        : NumericFieldDataTypes.Contains(DataType) ? 3
                                                                   : 1;
        rows.push_back(row);
    }
    return rows;
}
