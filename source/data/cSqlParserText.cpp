// The text of conditions and value expressions.
//
// Both kinds of node are written by one walk with an explicit stack of steps instead of
// recursion, so a chain of any length (a AND b AND ..., a+b+..., the OR chain of split IN
// lists) costs no stack; other nodes met below (terms, sub-selects, CASE) write their own
// text. An operand that binds more loosely than its node gets brackets, so a condition or
// expression built through the accessors reads back as the tree it is; parsed text keeps
// such operands bracketed already and is written as before.
#include <string_view>
#include <vector>

#include "data/cSqlParser.h"

namespace {

// A comparison followed by ALL, SOME or ANY.
bool IsQuantified(const AnsiString& op) {
    AnsiString t = UpperSql(ReduceSpaces(op));
    size_t sp = t.find(' ');
    if (sp == AnsiString::npos) return false;
    AnsiString cmp = t.substr(0, sp), q = t.substr(sp + 1);
    if (q != "ALL" && q != "SOME" && q != "ANY") return false;
    static const char* const kCompare[] = {">", "<", "=", ">=", "<=", "<>", "!=", "!>", "!<"};
    for (const char* c : kCompare)
        if (cmp == c) return true;
    return false;
}

// Binding strength of a condition: 1 OR, 2 AND, 3 NOT, 4 anything else.
int CondRank(const TSqlObject* n) {
    auto* b = NodeAs<TBooleanExpression>(n);
    if (!b || b->Bracketed || !b->Operator()) return 4;
    AnsiString op = UpperSql(ReduceSpaces(b->Operator()->Text));
    if (op == "OR") return 1;
    if (op == "AND") return 2;
    if (op == "NOT") return 3;
    return 4;
}

// The operator class of an operation: 1 "+" and "-", 2 "*", "/" and "||", 0 none.
int OpClass(const TMathExpression* m) {
    if (!m || m->ExprType() != 0 || !m->Operator() || !m->RightExpr()) return 0;
    AnsiString op = TrimSql(m->Operator()->Text);
    if (op == "+" || op == "-") return 1;
    if (op == "*" || op == "/" || op == "||") return 2;
    return 0;
}

AnsiString OpText(const TMathExpression* m) {
    return m && m->Operator() ? TrimSql(m->Operator()->Text) : AnsiString();
}

// Binding strength of a value: 1 additive, 2 multiplicative, 3 negated, 4 anything else.
int MathRank(const TSqlObject* n) {
    auto* m = NodeAs<TMathExpression>(n);
    if (!m || m->Bracketed) return 4;
    if (m->Negated) return 3;
    int c = OpClass(m);
    return c ? c : 4;
}

// Whether operand `side` (0 left, 1 right, more: further operands) of parent needs
// brackets of its own.
bool NeedsBrackets(const TSqlObject* parent, const TSqlObject* child, Integer side) {
    if (auto* b = NodeAs<TBooleanExpression>(parent)) {
        int c = CondRank(child);
        if (c == 4) return false;  // a value or a plain condition never needs them
        int p = CondRank(b);
        if (p == 2) return c < 2;   // OR under AND
        if (p == 3) return c <= 3;  // OR, AND or NOT under NOT (one NOT is read)
        return false;
    }
    auto* m = NodeAs<TMathExpression>(parent);
    auto* cm = NodeAs<TMathExpression>(child);
    if (!m || !cm) return false;
    int c = MathRank(cm);
    int pc = OpClass(m);
    if (pc == 0) {
        // A sign binds more tightly than "+" and "-"; a chain read after the sign is
        // written as it was read.
        return m->Negated && side == 0 && c == 1 && !cm->Chained;
    }
    if (pc == 2) {
        if (c == 1) return true;
        // A sign is read only at the start of a sum: "a*(-b)".
        if (side == 1 && c == 3) return true;
        // Same strength on the right: only a repeat of an associative operator reads the same.
        if (side == 1 && c == 2) {
            AnsiString po = OpText(m), co = OpText(cm);
            return !(po == co && (po == "*" || po == "||"));
        }
        return false;
    }
    // "+" or "-": the right operand of "-" that is itself "+" or "-" needs brackets,
    // unless it is the rest of the chain as read.
    return side == 1 && c == 1 && !cm->Chained && OpText(m) == "-";
}

class TExprWriter {
public:
    AnsiString Run(const TSqlObject& root) {
        Push(kNode, &root);
        while (!steps_.empty()) {
            TStep s = steps_.back();
            steps_.pop_back();
            switch (s.Kind) {
                case kNode:
                    Expand(s.Node);
                    break;
                case kText:
                    out_ += s.Text;
                    break;
                case kMark:
                    marks_.push_back(out_.size());
                    break;
                case kLeadEnd: {
                    // Lead text with nothing after it takes no separator.
                    size_t m = PopMark();
                    if (out_.size() == m) out_.resize(m - s.Text.size());
                    break;
                }
                case kTrail: {
                    size_t m = PopMark();
                    if (s.Text.empty()) break;
                    if (out_.size() != m) out_ += EndsInLineComment(out_.substr(m)) ? "\r\n" : " ";
                    out_ += s.Text;
                    break;
                }
                case kMinus: {
                    // "- -a", never "--a", which would begin a line comment.
                    size_t m = PopMark();
                    if (m < out_.size() && out_[m] == '-') out_.insert(m, " ");
                    break;
                }
                case kOperation: {
                    // An operator and a right operand are written only both together.
                    size_t right = PopMark(), op = PopMark();
                    if (out_.size() == right || right == op)
                        out_.resize(op);
                    else if (out_[right] == '-')
                        out_.insert(right, " ");
                    break;
                }
            }
        }
        return out_;
    }

private:
    enum TKind { kNode, kText, kMark, kLeadEnd, kTrail, kMinus, kOperation };
    // A step's text is a literal or a text of the tree, which outlives the walk.
    struct TStep {
        TKind Kind;
        const TSqlObject* Node;
        std::string_view Text;
    };

    // Steps of one node, in writing order; pushed reversed when the node is done.
    std::vector<TStep> plan_;
    std::vector<TStep> steps_;
    std::vector<size_t> marks_;
    AnsiString out_;

    void Push(TKind k, const TSqlObject* n) { steps_.push_back({k, n, {}}); }
    size_t PopMark() {
        size_t m = marks_.back();
        marks_.pop_back();
        return m;
    }
    void Add(TKind k, std::string_view t = {}) { plan_.push_back({k, nullptr, t}); }
    // Texts written in a row.
    void Add(std::initializer_list<std::string_view> texts) {
        for (std::string_view t : texts)
            if (!t.empty()) plan_.push_back({kText, nullptr, t});
    }
    void Operand(const TSqlObject* parent, const TSqlObject* child, Integer side) {
        if (!child) return;
        bool br = NeedsBrackets(parent, child, side);
        if (br) Add(kText, "(");
        plan_.push_back({kNode, child, {}});
        if (br) Add(kText, ")");
    }

    void Expand(const TSqlObject* n) {
        auto* b = NodeAs<TBooleanExpression>(n);
        auto* m = NodeAs<TMathExpression>(n);
        if (!b && !m) {
            if (n) out_ += n->GetText();
            return;
        }
        plan_.clear();
        bool comments = !n->SkipComment;
        bool lead = comments && !n->LeadText.empty();
        std::string_view sep =
            lead ? std::string_view(EndsInLineComment(n->LeadText) ? "\r\n" : " ") : "";
        if (comments) Add(kMark);
        if (lead) {
            Add({n->LeadText, sep});
            Add(kMark);
        }
        bool bracketed = b ? b->Bracketed : m->Bracketed;
        if (bracketed) Add(kText, "(");
        if (b)
            PlanCondition(*b);
        else
            PlanValue(*m);
        if (bracketed) Add(kText, ")");
        if (lead) Add(kLeadEnd, sep);
        if (comments) Add(kTrail, n->TrailText);
        for (size_t i = plan_.size(); i-- > 0;) steps_.push_back(plan_[i]);
    }

    void PlanCondition(const TBooleanExpression& n) {
        TOperator* opNode = n.Operator();
        const AnsiString none;
        const AnsiString& opText = opNode ? opNode->Text : none;
        const std::string_view op = opText;
        auto var = [&n](Integer i) { return n.Var(i); };
        if (IsQuantified(opText)) {
            Operand(&n, var(0), 0);
            Add({" ", op, " ("});
            Operand(&n, var(1), 1);
            Add(kText, ")");
            return;
        }
        Integer id = BooleanOperatorToID(opText);
        switch (id) {
            case boBetween:
            case boNotBetween:
                Operand(&n, var(0), 0);
                Add({" ", op, " "});
                Operand(&n, var(1), 1);
                Add(kText, " AND ");
                Operand(&n, var(2), 2);
                break;
            case boIn:
            case boNotIn:
                Operand(&n, var(0), 0);
                Add({" ", op, " ("});
                Operand(&n, var(1), 1);
                for (Integer i = 2; i < n.VarCount(); ++i) {
                    Add(kText, ", ");
                    Operand(&n, var(i), i);
                }
                Add(kText, ")");
                break;
            case boIsNull:
            case boIsNotNull:
                Operand(&n, var(0), 0);
                Add({" ", op});
                break;
            case boExists:
            case boSingular:
                Add({op, " ("});
                Operand(&n, var(0), 0);
                Add(kText, ")");
                break;
            case boNot:
                Add({op, " "});
                Operand(&n, var(0), 0);
                break;
            case boRegexpLike:
                Add(kText, "REGEXP_LIKE(");
                for (Integer i = 0; i < n.VarCount(); ++i) {
                    if (i) Add(kText, ", ");
                    Operand(&n, var(i), i);
                }
                Add(kText, ")");
                break;
            case -1:
                Add(kText, "?");
                break;
            default:
                Operand(&n, var(0), 0);
                Add({" ", op, " "});
                Operand(&n, var(1), 1);
                if ((id == boLike || id == boNotLike || id == boSimilarTo ||
                     id == boNotSimilarTo) &&
                    var(2)) {
                    Add(kText, " ESCAPE ");
                    Operand(&n, var(2), 2);
                }
        }
    }

    void PlanValue(const TMathExpression& n) {
        // A sign before an operation of its own applies to the whole operation.
        bool inner = n.Negated && OpClass(&n) == 1;
        if (n.Negated) {
            Add(kText, "-");
            Add(kMark);
        }
        if (inner) Add(kText, "(");
        Operand(&n, n.LeftExpr(), 0);
        if (n.ExprType() == 0) {
            Add(kMark);
            if (TOperator* op = n.Operator()) plan_.push_back({kNode, op, {}});
            Add(kMark);
            Operand(&n, n.RightExpr(), 1);
            Add(kOperation);
        }
        if (inner) Add(kText, ")");
        if (n.Negated) Add(kMinus);
    }
};

}  // namespace

AnsiString TBooleanExpression::GetText() const {
    return TExprWriter().Run(*this);
}

AnsiString TMathExpression::GetText() const {
    return TExprWriter().Run(*this);
}
