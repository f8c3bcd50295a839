/*
 * Turns a filter condition text into a tree once and evaluates that tree against one record's
 * values at a time. The constructor has the text scanned into tokens, and TParser builds nodes
 * from them by recursive descent while collecting field names into Names_. Nodes refer to fields
 * by slot number in that list, so the vectors given to CheckKinds and Matches must follow the same
 * order. CheckKinds walks the tree looking for comparisons of unlike kinds; Matches walks it with
 * three-valued logic and accepts a record on a definite true. Errors go out through DatabaseError,
 * with a position when the text itself is malformed.
 */
#include "platform/db/FilterExpr.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/rtl/Locale.h"

namespace {

// End closes each token list, so the parser can look at the current token without testing for the
// end of the list.
enum class TTok : Byte { Name, Text, Number, Cmp, LParen, RParen, And, Or, Not, Is, Null, End };
enum class TCmp : Byte { Eq, Ne, Lt, Gt, Le, Ge };

// Cmp has meaning for a comparison token alone; the other kinds leave it at its default.
struct TToken {
    TTok Kind = TTok::End;
    size_t Pos = 0;   // 0-based offset in the text
    AnsiString Text;  // name, text literal, or the number as written
    TCmp Cmp = TCmp::Eq;
};

// Positions are kept 0-based and shown 1-based: a fault at the first character is reported as
// position 1.
[[noreturn]] void Bad(const AnsiString& What, size_t Pos) {
    DatabaseError("Bad filter expression at position " + std::to_string(Pos + 1) + ": " + What);
}

// The parameter is unsigned on purpose: as a signed char, 0xC0 would be negative and the range
// test for the 1251 letters would fail.
bool IsNameStart(unsigned char c) {
    // 1251 letters: 0xC0..0xFF and Ё/ё.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0 || c == 0xA8 ||
           c == 0xB8;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Folds a but not b, so b must be given in capitals. Both must end together: neither "AN" nor
// "ANDY" equals "AND".
bool SameAscii(const AnsiString& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (x != b[i]) return false;
    }
    return i == a.size() && !b[i];
}

// Splits the whole text before parsing starts. The last token is End, positioned at the text's
// length, so "something is missing" errors point just past the text.
std::vector<TToken> Scan(const AnsiString& s) {
    std::vector<TToken> out;
    size_t i = 0;
    while (true) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
        TToken t;
        t.Pos = i;
        if (i == s.size()) {
            out.push_back(t);
            return out;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\'') {
            t.Kind = TTok::Text;
            ++i;
            while (true) {
                // Reports where the text was opened, since the place where the input ran out says
                // little.
                if (i == s.size()) Bad("unterminated text", t.Pos);
                if (s[i] == '\'') {
                    // A doubled quote is looked for before a closing one: 'it''s' gives it's, and
                    // '' alone gives an empty text because no further quote follows the second.
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        t.Text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.Text += s[i++];
            }
        } else if (c == '[') {
            // The bracketed name is taken verbatim and skips the keyword test, so [AND] is a
            // field. It ends at the first ']', which therefore cannot be part of a name.
            t.Kind = TTok::Name;
            size_t end = s.find(']', i + 1);
            if (end == AnsiString::npos) Bad("unterminated field name", t.Pos);
            if (end == i + 1) Bad("empty field name", t.Pos);
            t.Text = s.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (IsDigit(char(c)) || (c == '-' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
            // There is no arithmetic, so a minus is read as a sign and has to touch its digit: -5
            // is a number, while "- 5" is an unexpected character.
            t.Kind = TTok::Number;
            size_t b = i;
            if (c == '-') ++i;
            while (i < s.size() && IsDigit(s[i])) ++i;
            if (i < s.size() && s[i] == '.') {
                ++i;
                if (i == s.size() || !IsDigit(s[i])) Bad("digits expected after '.'", i);
                while (i < s.size() && IsDigit(s[i])) ++i;
            }
            // Stops 12abc from being split into a number and a name. It also rejects exponents
            // such as 1e5.
            if (i < s.size() && IsNameChar(static_cast<unsigned char>(s[i]))) Bad("bad number", b);
            t.Text = s.substr(b, i - b);
        } else if (IsNameStart(c)) {
            size_t b = i;
            while (i < s.size() && IsNameChar(static_cast<unsigned char>(s[i]))) ++i;
            t.Text = s.substr(b, i - b);
            // Keywords are matched on the whole word, so a field called ORDER is not taken for OR.
            t.Kind = SameAscii(t.Text, "AND")    ? TTok::And
                     : SameAscii(t.Text, "OR")   ? TTok::Or
                     : SameAscii(t.Text, "NOT")  ? TTok::Not
                     : SameAscii(t.Text, "IS")   ? TTok::Is
                     : SameAscii(t.Text, "NULL") ? TTok::Null
                                                 : TTok::Name;
        } else if (c == '(') {
            t.Kind = TTok::LParen;
            ++i;
        } else if (c == ')') {
            t.Kind = TTok::RParen;
            ++i;
        } else if (c == '=' || c == '<' || c == '>') {
            t.Kind = TTok::Cmp;
            // At the end of the text n is zero, which matches neither '>' nor '=', so a final '<'
            // is read as a plain less-than.
            char n = i + 1 < s.size() ? s[i + 1] : '\0';
            if (c == '=') {
                t.Cmp = TCmp::Eq;
                ++i;
            } else if (c == '<' && n == '>') {
                t.Cmp = TCmp::Ne;
                i += 2;
            } else if (n == '=') {
                t.Cmp = c == '<' ? TCmp::Le : TCmp::Ge;
                i += 2;
            } else {
                t.Cmp = c == '<' ? TCmp::Lt : TCmp::Gt;
                ++i;
            }
        } else {
            Bad("unexpected character '" + AnsiString(1, char(c)) + "'", i);
        }
        out.push_back(std::move(t));
    }
}

// Unknown is the result of comparing with a Null. It has to survive up to the root, because NOT
// must leave it unknown rather than turn it into true.
enum class T3 : Byte { False, True, Unknown };

}  // namespace

// Or and And hold two or more Kids, Not holds exactly one. The null tests use Left alone; Compare
// uses Left, Cmp and Right.
struct TFilterExpr::TNode {
    enum class TOp : Byte { Or, And, Not, Compare, IsNull, IsNotNull } Op = TOp::Compare;
    std::vector<std::unique_ptr<TNode>> Kids;
    // A field uses Slot, its index in the name list, and a literal uses Value, filled once while
    // parsing.
    struct TOperand {
        enum class TKind : Byte { Field, Text, Number } Kind = TKind::Field;
        size_t Slot = 0;
        TFilterValue Value;
    } Left, Right;
    TCmp Cmp = TCmp::Eq;
};

namespace {

using TNode = TFilterExpr::TNode;
using TOperand = TNode::TOperand;

// Toks_ does not change after construction, so a reference from Peek stays valid across Take.
// Names_ belongs to the caller and outlives the parser.
class TParser {
public:
    TParser(const AnsiString& Text, std::vector<AnsiString>& Names)
        : Toks_(Scan(Text)), Names_(Names) {}

    std::unique_ptr<TNode> Parse() {
        // A text with nothing but blanks gives no tree, which Matches takes as "every record
        // passes".
        if (Peek().Kind == TTok::End) return nullptr;
        auto n = Condition(0);
        // Without this check "a = 1 b = 2" would be accepted and its second half ignored.
        if (Peek().Kind != TTok::End) Bad("unexpected text after the condition", Peek().Pos);
        return n;
    }

private:
    const TToken& Peek() const { return Toks_[At_]; }
    // Stays on the End token instead of stepping past it, which keeps At_ a valid index for Peek.
    const TToken& Take() { return Toks_[At_ < Toks_.size() - 1 ? At_++ : At_]; }

    // AND and OR keep their operands in one list, so a long chain adds no depth.
    std::unique_ptr<TNode> Chain(TTok Joiner, TNode::TOp Op, Integer Depth) {
        // An OR chain takes whole AND chains as operands, which makes AND bind tighter: a OR b AND
        // c becomes Or[a, And[b, c]].
        auto first = Joiner == TTok::Or ? Chain(TTok::And, TNode::TOp::And, Depth) : Factor(Depth);
        // A lone operand is passed up as it is, so no Or or And node has a single child.
        if (Peek().Kind != Joiner) return first;
        auto n = std::make_unique<TNode>();
        n->Op = Op;
        n->Kids.push_back(std::move(first));
        while (Peek().Kind == Joiner) {
            Take();
            n->Kids.push_back(Joiner == TTok::Or ? Chain(TTok::And, TNode::TOp::And, Depth)
                                                 : Factor(Depth));
        }
        return n;
    }
    std::unique_ptr<TNode> Condition(Integer Depth) {
        return Chain(TTok::Or, TNode::TOp::Or, Depth);
    }

    std::unique_ptr<TNode> Factor(Integer Depth) {
        const TToken& t = Peek();
        if (t.Kind == TTok::Not || t.Kind == TTok::LParen) {
            // Depth starts at 0, so 64 nested levels pass and the 65th raises. The limit bounds
            // the recursion here and also in Check, Eval and the destruction of the tree.
            if (Depth >= TFilterExpr::MaxDepth) Bad("nested too deeply", t.Pos);
            Take();
            if (t.Kind == TTok::LParen) {
                // Parentheses leave no node of their own; they only shape the tree.
                auto n = Condition(Depth + 1);
                if (Peek().Kind != TTok::RParen) Bad("')' expected", Peek().Pos);
                Take();
                return n;
            }
            auto n = std::make_unique<TNode>();
            n->Op = TNode::TOp::Not;
            // NOT covers just the next factor: NOT a = 1 AND b = 2 is read as And[Not[a = 1], b =
            // 2].
            n->Kids.push_back(Factor(Depth + 1));
            return n;
        }
        auto n = std::make_unique<TNode>();
        // Saved before Operand moves on, so that the error for "5 IS NULL" points at the 5.
        size_t leftPos = Peek().Pos;
        n->Left = Operand();
        if (Peek().Kind == TTok::Is) {
            Take();
            if (n->Left.Kind != TOperand::TKind::Field) Bad("IS NULL needs a field", leftPos);
            n->Op = TNode::TOp::IsNull;
            if (Peek().Kind == TTok::Not) {
                Take();
                n->Op = TNode::TOp::IsNotNull;
            }
            if (Peek().Kind != TTok::Null) Bad("NULL expected", Peek().Pos);
            Take();
            return n;
        }
        if (Peek().Kind != TTok::Cmp) Bad("comparison expected", Peek().Pos);
        n->Cmp = Take().Cmp;
        n->Right = Operand();
        return n;
    }

    // Reads one field or literal. A field seen before in any letter case reuses its slot, so Name
    // = 'a' OR NAME = 'b' needs one value, listed under the spelling Name.
    TOperand Operand() {
        const TToken& t = Peek();
        TOperand o;
        switch (t.Kind) {
            case TTok::Name:
                o.Kind = TOperand::TKind::Field;
                o.Slot = 0;
                while (o.Slot < Names_.size() && !AnsiSameText(Names_[o.Slot], t.Text)) ++o.Slot;
                if (o.Slot == Names_.size()) Names_.push_back(t.Text);
                break;
            case TTok::Text:
                o.Kind = TOperand::TKind::Text;
                o.Value.Null = false;
                o.Value.Kind = TFilterKind::fkText;
                o.Value.Text = t.Text;
                break;
            case TTok::Number: {
                o.Kind = TOperand::TKind::Number;
                o.Value.Null = false;
                o.Value.Kind = TFilterKind::fkNumber;
                const char* b = t.Text.data();
                const char* e = b + t.Text.size();
                // Int is filled for a number without a fraction that fits. A longer one, such as
                // 9223372036854775808, leaves IsInt false and is compared through Float.
                if (t.Text.find('.') == AnsiString::npos) {
                    auto r = std::from_chars(b, e, o.Value.Int);
                    o.Value.IsInt = r.ec == std::errc() && r.ptr == e;
                }
                // Float is filled even for an integer, because the field on the other side may
                // hold a fraction.
                auto r = std::from_chars(b, e, o.Value.Float);
                if (r.ec != std::errc() || r.ptr != e || !std::isfinite(o.Value.Float))
                    Bad("number out of range", t.Pos);
                break;
            }
            default:
                Bad("field name or value expected", t.Pos);
        }
        Take();
        return o;
    }

    std::vector<TToken> Toks_;
    size_t At_ = 0;
    std::vector<AnsiString>& Names_;
};

// A slot beyond the end of Kinds counts as fkOther, so Check raises for that field instead of
// reading outside the vector.
TFilterKind KindOf(const TOperand& o, const std::vector<TFilterKind>& Kinds) {
    switch (o.Kind) {
        case TOperand::TKind::Text:
            return TFilterKind::fkText;
        case TOperand::TKind::Number:
            return TFilterKind::fkNumber;
        default:
            return o.Slot < Kinds.size() ? Kinds[o.Slot] : TFilterKind::fkOther;
    }
}

void Check(const TNode& n, const std::vector<AnsiString>& Names,
           const std::vector<TFilterKind>& Kinds) {
    for (const auto& k : n.Kids) Check(*k, Names, Kinds);
    // Null tests are allowed on a field of any kind, so just comparisons are checked.
    if (n.Op != TNode::TOp::Compare) return;
    TFilterKind l = KindOf(n.Left, Kinds), r = KindOf(n.Right, Kinds);
    // Two operands of kind fkOther are equal in kind but still have no comparison, hence the
    // second test.
    if (l == r && l != TFilterKind::fkOther) return;
    // Name the field at fault: one of no comparable kind, else the one facing a value.
    const TOperand* f = nullptr;
    if (n.Left.Kind == TOperand::TKind::Field &&
        (l == TFilterKind::fkOther || n.Right.Kind != TOperand::TKind::Field))
        f = &n.Left;
    else if (n.Right.Kind == TOperand::TKind::Field)
        f = &n.Right;
    // With two literals, as in 'a' = 5, there is no field to name.
    if (f) DatabaseError("Type mismatch in filter expression for field '" + Names[f->Slot] + "'");
    DatabaseError("Type mismatch in filter expression");
}

const TFilterValue& ValueOf(const TOperand& o, const std::vector<TFilterValue>& Values) {
    // Static because a reference to it is returned. A default TFilterValue is Null, so a missing
    // slot acts as a Null field.
    static const TFilterValue null;
    if (o.Kind != TOperand::TKind::Field) return o.Value;
    return o.Slot < Values.size() ? Values[o.Slot] : null;
}

// c is a three-way result, of which just the sign counts.
bool Holds(TCmp Cmp, Integer c) {
    switch (Cmp) {
        case TCmp::Eq:
            return c == 0;
        case TCmp::Ne:
            return c != 0;
        case TCmp::Lt:
            return c < 0;
        case TCmp::Gt:
            return c > 0;
        case TCmp::Le:
            return c <= 0;
        default:
            return c >= 0;
    }
}

// A text literal ending in '*', for = and <>, with partial compare on.
bool IsPattern(const TOperand& o, TCmp Cmp, TFilterOptions Options) {
    // A '*' coming from a field's value, or used with < or >, is an ordinary character.
    return o.Kind == TOperand::TKind::Text && (Cmp == TCmp::Eq || Cmp == TCmp::Ne) &&
           !Options.Contains(foNoPartialCompare) && !o.Value.Text.empty() &&
           o.Value.Text.back() == '*';
}

T3 Compare(const TNode& n, const std::vector<TFilterValue>& Values, TFilterOptions Options) {
    const TFilterValue& l = ValueOf(n.Left, Values);
    const TFilterValue& r = ValueOf(n.Right, Values);
    // Tested before the kinds, since a Null value may carry any Kind.
    if (l.Null || r.Null) return T3::Unknown;
    if (l.Kind != r.Kind || l.Kind == TFilterKind::fkOther) return T3::Unknown;
    Integer c;
    if (l.Kind == TFilterKind::fkText) {
        auto cmp = Options.Contains(foCaseInsensitive) ? AnsiCompareText : AnsiCompareStr;
        if (IsPattern(n.Right, n.Cmp, Options) || IsPattern(n.Left, n.Cmp, Options)) {
            bool right = IsPattern(n.Right, n.Cmp, Options);
            const AnsiString& pat = right ? r.Text : l.Text;
            const AnsiString& val = right ? l.Text : r.Text;
            AnsiString prefix = pat.substr(0, pat.size() - 1);
            // Cuts the value to the prefix's length: for 'Iva*', Ivanov is cut to Iva and matches,
            // while Iv stays shorter and does not. A lone '*' has an empty prefix and matches any
            // text that is not Null.
            c = cmp(val.substr(0, prefix.size()), prefix);
        } else {
            c = cmp(l.Text, r.Text);
        }
    } else if (l.IsInt && r.IsInt) {
        // Compares integers exactly; as doubles, 9007199254740992 and 9007199254740993 would come
        // out equal.
        c = l.Int < r.Int ? -1 : l.Int > r.Int ? 1 : 0;
    } else {
        // NaN is neither less nor greater, so without this line c would be 0 and NaN would equal
        // every number.
        if (std::isnan(l.Float) || std::isnan(r.Float)) return T3::Unknown;
        c = l.Float < r.Float ? -1 : l.Float > r.Float ? 1 : 0;
    }
    return Holds(n.Cmp, c) ? T3::True : T3::False;
}

T3 Eval(const TNode& n, const std::vector<TFilterValue>& Values, TFilterOptions Options) {
    switch (n.Op) {
        case TNode::TOp::Or: {
            T3 r = T3::False;
            for (const auto& k : n.Kids) {
                T3 v = Eval(*k, Values, Options);
                if (v == T3::True) return T3::True;
                // Unknown is only noted, because a later operand may still be true and decide the
                // whole OR.
                if (v == T3::Unknown) r = T3::Unknown;
            }
            return r;
        }
        case TNode::TOp::And: {
            T3 r = T3::True;
            for (const auto& k : n.Kids) {
                T3 v = Eval(*k, Values, Options);
                if (v == T3::False) return T3::False;
                // The mirror of OR: one false operand settles the result even after an unknown
                // one.
                if (v == T3::Unknown) r = T3::Unknown;
            }
            return r;
        }
        case TNode::TOp::Not: {
            T3 v = Eval(*n.Kids[0], Values, Options);
            return v == T3::Unknown ? v : v == T3::True ? T3::False : T3::True;
        }
        case TNode::TOp::IsNull:
            // Null tests give a definite answer, which makes them the way to select records by a
            // Null field.
            return ValueOf(n.Left, Values).Null ? T3::True : T3::False;
        case TNode::TOp::IsNotNull:
            return ValueOf(n.Left, Values).Null ? T3::False : T3::True;
        default:
            return Compare(n, Values, Options);
    }
}

}  // namespace

TFilterExpr::TFilterExpr(const AnsiString& Text) {
    // Parsing fills Names_ as a side effect. If the text is bad the exception leaves the
    // constructor and no object exists.
    Root_ = TParser(Text, Names_).Parse();
}
// Defined here because destroying Root_ needs the complete TNode, which the header only declares.
TFilterExpr::~TFilterExpr() = default;

void TFilterExpr::CheckKinds(const std::vector<TFilterKind>& Kinds) const {
    if (Root_) Check(*Root_, Names_, Kinds);
}

bool TFilterExpr::Matches(const std::vector<TFilterValue>& Values, TFilterOptions Options) const {
    // Unknown counts as no match, so a record with a Null in a fails both a = 1 and NOT a = 1.
    return !Root_ || Eval(*Root_, Values, Options) == T3::True;
}
