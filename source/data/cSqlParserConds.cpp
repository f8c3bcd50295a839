// Search conditions and CASE.
#include "data/cSqlParser.h"
#include "platform/rtl/CodePage.h"

namespace {

// Changes only the ASCII letters A to Z. Other bytes, such as Cyrillic letters in any code page or
// the signs of "> ALL", pass through unchanged.
AnsiString LowerSql(AnsiString s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
    return s;
}

// Compared with the whole token text, so the order of the entries does not matter and ">=" has to
// arrive as one operator token.
const char* const kCompare[] = {">", "<", "=", ">=", "<=", "<>", "!=", "!>", "!<"};

bool IsCompareOperator(const TParserEx& p) {
    if (p.Token() != toOperator) return false;
    AnsiString t = p.TokenString();
    for (const char* c : kCompare)
        if (t == c) return true;
    return false;
}

}  // namespace

// Recursive descent, one method per precedence level: Or calls And, And calls Not, Not calls
// Primary, and Primary goes back to Or for a bracketed condition or on to Predicate. So "a = 1 or
// b = 2 and c = 3" becomes OR(a = 1, AND(b = 2, c = 3)). Each method returns a node without a
// parent and leaves the parser on the first token after what it read.
struct TCondParse {
    using Ptr = std::unique_ptr<TBooleanExpression>;

    // Slot 0 is made at once and kept for the operator, so operands can be set before the operator
    // text is known, as the comparison branch of Predicate does.
    static Ptr Node(TNode* owner) {
        auto n = std::make_unique<TBooleanExpression>(owner, nullptr);
        n->SetChildCount(1);
        return n;
    }

    static void SetOp(TBooleanExpression& n, const AnsiString& text) {
        auto op = std::make_unique<TOperator>(n.Owner(), nullptr);
        op->Text = text;
        n.SetChild(0, std::move(op));
    }

    // Reads on, adding the skipped text to the node being parsed.
    static void Next(TParserEx& p, TSqlObject& n) {
        n.LeadText = JoinSql(n.LeadText, p.TakeSkip());
        p.NextToken();
    }

    static std::unique_ptr<TMathExpression> Value(TParserEx& p, TNode* owner,
                                                  const char* role = "") {
        auto v = TMathExpression::ParseMathExpressionOM(p, owner);
        v->Role = role;
        return v;
    }

    // Reads the select only. The callers check and step over both brackets, so the text skipped
    // there goes to the predicate node.
    static std::unique_ptr<TSelectStatement> SubSelect(TParserEx& p, TNode* owner) {
        auto sel = std::make_unique<TSelectStatement>(owner, nullptr);
        sel->SetEmbedded(true);
        sel->ParseStream(p);
        return sel;
    }

    // Each bracketed condition comes back in here through Primary, so the nesting guard sits at
    // this level. A long chain of ORs is read by the loop and does not recurse.
    static Ptr Or(TParserEx& p, TNode* owner) {
        TParserNest nest(p, TParserEx::kNestBracket);
        Ptr left = And(p, owner);
        while (p.TokenSymbolIs("OR")) {
            Ptr n = Node(owner);
            SetOp(*n, p.TokenString());
            Next(p, *n);
            // The tree built so far becomes the left operand, which makes the chain
            // left-associative: "a or b or c" gives OR(OR(a, b), c).
            n->SetVar(0, std::move(left));
            n->SetVar(1, And(p, owner));
            left = std::move(n);
        }
        return left;
    }

    static Ptr And(TParserEx& p, TNode* owner) {
        Ptr left = Not(p, owner);
        while (p.TokenSymbolIs("AND")) {
            Ptr n = Node(owner);
            SetOp(*n, p.TokenString());
            Next(p, *n);
            n->SetVar(0, std::move(left));
            n->SetVar(1, Not(p, owner));
            left = std::move(n);
        }
        return left;
    }

    // NOT binds tighter than AND because it takes a single Primary: "not a = 1 and b = 2" gives
    // AND(NOT(a = 1), b = 2). The NOT of "a not in (1)" comes after the operand and is handled in
    // Predicate.
    static Ptr Not(TParserEx& p, TNode* owner) {
        if (!p.TokenSymbolIs("NOT")) return Primary(p, owner);
        Ptr n = Node(owner);
        SetOp(*n, p.TokenString());
        Next(p, *n);
        n->SetVar(0, Primary(p, owner));
        return n;
    }

    // Looks inside the bracketed group at the current "(" for a predicate word or a
    // comparison. Words inside a nested sub-select or CASE do not count: they belong to
    // a value such as "(select count(*) from T where a = b) > 0".
    static bool LooksLikeCondition(TParserEx& p) {
        // The scan only looks ahead. Every way out of the loop must reach the Rollback below,
        // since Primary then reads the same group again from its "(".
        p.Mark();
        std::vector<bool> groups;  // per open bracket: a sub-select group
        // ignored counts the open brackets that hold a sub-select. In "(case when a = 1 then 2
        // end) > 0" the "=" is passed over because caseDepth is 1, the scan ends at the closing
        // bracket, and the group is read as a value.
        Integer ignored = 0, caseDepth = 0;
        bool found = false, justOpened = true;
        p.NextToken();
        for (; p.Token() != toEOF; p.NextToken()) {
            if (justOpened && p.TokenSymbolIs("SELECT")) {
                if (groups.empty()) break;  // the group itself is a sub-select
                groups.back() = true;
                ++ignored;
            }
            justOpened = false;
            // Brackets are tracked before the ignored test, also inside a sub-select; otherwise
            // its closing bracket would not be matched and ignored would never drop back.
            if (p.Token() == '(') {
                groups.push_back(false);
                justOpened = true;
                continue;
            }
            if (p.Token() == ')') {
                // With no inner group open, this is the bracket that closes the group under test,
                // so nothing beyond it is looked at.
                if (groups.empty()) break;
                if (groups.back()) --ignored;
                groups.pop_back();
                continue;
            }
            if (ignored) continue;
            if (p.TokenSymbolIs("CASE")) {
                ++caseDepth;
                continue;
            }
            if (p.TokenSymbolIs("END") && caseDepth > 0) {
                --caseDepth;
                continue;
            }
            if (caseDepth) continue;
            if (IsCompareOperator(p) ||
                p.TokenSymbolIn({"EXISTS", "SINGULAR", "BETWEEN", "LIKE", "CONTAINING", "STARTING",
                                 "IN", "IS", "SIMILAR", "REGEXP_LIKE"})) {
                found = true;
                break;
            }
        }
        p.Rollback();
        return found;
    }

    static Ptr Primary(TParserEx& p, TNode* owner) {
        if (p.Token() == '(' && LooksLikeCondition(p)) {
            // Taken before moving past "(" and put in front at the end, so the lead text keeps the
            // source order: before the bracket, inside, before ")".
            AnsiString lead = p.TakeSkip();
            p.NextToken();
            Ptr n = Or(p, owner);
            p.CheckToken(')');
            Next(p, *n);
            n->LeadText = JoinSql(lead, n->LeadText);
            // The brackets get no node of their own; this flag on the inner expression is their
            // only trace in the tree.
            n->Bracketed = true;
            return n;
        }
        return Predicate(p, owner);
    }

    static Ptr Predicate(TParserEx& p, TNode* owner) {
        Ptr n = Node(owner);
        n->LeadText = p.TakeSkip();
        if (p.TokenSymbolIn({"EXISTS", "SINGULAR"})) {
            AnsiString word = p.TokenString();
            SetOp(*n, word);
            Next(p, *n);
            p.CheckToken('(');
            Next(p, *n);
            auto sel = SubSelect(p, owner);
            // Gives "exists_set" or "singular_set".
            sel->Role = LowerSql(word) + "_set";
            n->SetVar(0, std::move(sel));
            p.CheckToken(')');
            Next(p, *n);
            return n;
        }
        if (p.TokenSymbolIs("REGEXP_LIKE")) {
            auto t = std::make_unique<TSqlTerm>(owner, nullptr);
            t->ParseStream(p);
            if (t->TermType() != TSqlTerm::ttFunction) p.ErrorStr("Ожидается REGEXP_LIKE"_a);
            SetOp(*n, t->FnName());
            // The pointers are collected first because handing an argument to n takes it out of t,
            // which would shift the indexes of the rest. The term itself is freed on return.
            std::vector<TNode*> args;
            for (Integer i = 0; i < t->FnParamCount(); ++i) args.push_back(t->FnParams(i));
            for (size_t i = 0; i < args.size(); ++i) n->SetVar(Integer(i), args[i]);
            return n;
        }
        n->SetVar(0, Value(p, owner));
        if (IsCompareOperator(p)) {
            AnsiString op = p.TokenString();
            Next(p, *n);
            if (p.TokenSymbolIn({"ALL", "SOME", "ANY"})) {
                // The quantifier becomes part of the operator: "=" and "ANY" give the operator "=
                // ANY" and the role "= any_set".
                op += " " + p.TokenString();
                Next(p, *n);
                p.CheckToken('(');
                Next(p, *n);
                auto sel = SubSelect(p, owner);
                sel->Role = LowerSql(op) + "_set";
                n->SetVar(1, std::move(sel));
                p.CheckToken(')');
                Next(p, *n);
            } else {
                n->SetVar(1, Value(p, owner));
            }
            SetOp(*n, op);
            return n;
        }
        bool negated = false;
        if (p.TokenSymbolIs("NOT")) {
            negated = true;
            Next(p, *n);
        }
        // Reads the current token, so it has to be called before Next. Without NOT the token's own
        // text is kept; with NOT the fixed upper-case word is used.
        auto opText = [&](const char* upper) {
            return negated ? AnsiString("NOT ") + upper : p.TokenString();
        };
        if (p.TokenSymbolIs("BETWEEN")) {
            SetOp(*n, opText("BETWEEN"));
            Next(p, *n);
            n->SetVar(1, Value(p, owner, "between_lower_boundary"));
            // This AND belongs to BETWEEN and is consumed here, so the loop in And does not take
            // it. In "a between 1 and 2 and b = 3" only the second AND joins conditions.
            p.CheckTokenSymbol("AND");
            Next(p, *n);
            n->SetVar(2, Value(p, owner, "between_upper_boundary"));
        } else if (p.TokenSymbolIs("LIKE")) {
            SetOp(*n, opText("LIKE"));
            Next(p, *n);
            n->SetVar(1, Value(p, owner, "like_wildcard"));
            if (p.TokenSymbolIs("ESCAPE")) {
                Next(p, *n);
                // Operand 2 exists only when ESCAPE was written, so the operand count tells the
                // two forms apart.
                n->SetVar(2, Value(p, owner, "like_escape"));
            }
        } else if (p.TokenSymbolIs("CONTAINING")) {
            SetOp(*n, opText("CONTAINING"));
            Next(p, *n);
            n->SetVar(1, Value(p, owner, "containing_wildcard"));
        } else if (p.TokenSymbolIs("STARTING")) {
            SetOp(*n, opText("STARTING"));
            Next(p, *n);
            // WITH is optional and is not kept in the operator text.
            if (p.TokenSymbolIs("WITH")) Next(p, *n);
            n->SetVar(1, Value(p, owner, "starting_with_wildcard"));
        } else if (p.TokenSymbolIs("IN")) {
            SetOp(*n, opText("IN"));
            Next(p, *n);
            p.CheckToken('(');
            Next(p, *n);
            if (p.TokenSymbolIs("SELECT")) {
                auto sel = SubSelect(p, owner);
                sel->Role = "in_set";
                n->SetVar(1, std::move(sel));
            } else {
                // List items start at operand 1, after the tested value: "a in (5, 6)" has the
                // operands a, 5, 6. A sub-select takes operand 1 alone. BreakInBlock relies on
                // this layout.
                Integer i = 1;
                n->SetVar(i++, Value(p, owner, "in_Setitem"));
                while (p.Token() == ',') {
                    Next(p, *n);
                    n->SetVar(i++, Value(p, owner, "in_Setitem"));
                }
            }
            p.CheckToken(')');
            Next(p, *n);
        } else if (p.TokenSymbolIs("SIMILAR")) {
            SetOp(*n, negated ? "NOT SIMILAR TO" : "SIMILAR TO");
            Next(p, *n);
            p.CheckTokenSymbol("TO");
            Next(p, *n);
            n->SetVar(1, Value(p, owner, "similar_to_pattern"));
            if (p.TokenSymbolIs("ESCAPE")) {
                Next(p, *n);
                n->SetVar(2, Value(p, owner, "similar_to_escape"));
            }
        } else if (!negated && p.TokenSymbolIs("IS")) {
            // The operator is set last, once it is known whether NOT follows. NULL is part of the
            // operator text, so the tested value is the only operand.
            Next(p, *n);
            bool isNot = false;
            if (p.TokenSymbolIs("NOT")) {
                isNot = true;
                Next(p, *n);
            }
            p.CheckTokenSymbol("NULL");
            Next(p, *n);
            SetOp(*n, isNot ? "IS NOT NULL" : "IS NULL");
        } else if (negated) {
            p.ErrorStr("Ожидается BETWEEN, LIKE, CONTAINING, STARTING, SIMILAR или IN"_a);
        } else {
            p.ErrorStr("Ожидается оператор"_a);
        }
        return n;
    }
};

std::unique_ptr<TBooleanExpression> TBooleanExpression::ParseBooleanExpressionOM(TParserEx& parser,
                                                                                 TNode* owner) {
    return TCondParse::Or(parser, owner);
}

Integer TBooleanExpression::ParseStream(TParserEx& parser) {
    // Parsed into a separate node first: if the parser raises an error, this node still has its
    // old contents.
    auto e = ParseBooleanExpressionOM(parser, Owner());
    Bracketed = e->Bracketed;
    LeadText.clear();
    TakeParts(*e);
    return 0;
}

// nullptr when slot 0 is missing, empty or holds another kind of node, so callers test the result
// before reading Text.
TOperator* TBooleanExpression::Operator() const {
    return NodeAs<TOperator>(Child(0));
}

// Frees the previous operator. A null op leaves slot 0 empty rather than removing it, so the
// operands keep their places.
void TBooleanExpression::SetOperator(std::unique_ptr<TOperator> op) {
    if (ChildCount() < 1) SetChildCount(1);
    SetChild(0, std::move(op));
}

// ---- CASE -------------------------------------------------------------------------------

Integer TCaseExpression::ParseStream(TParserEx& parser) {
    // Nested CASE expressions count against the same kind of nesting level as brackets.
    TParserNest nest(parser, TParserEx::kNestBracket);
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("case");
    Next(parser);
    // "case x when 1 ..." is simple and stores x as child 0; "case when x = 1 ..." is not, and its
    // children start with the first WHEN. ELSE, if present, comes last.
    Simple = !parser.TokenSymbolIs("WHEN");
    if (Simple) AppendVar(TMathExpression::ParseMathExpressionOM(parser, Owner()));
    while (parser.TokenSymbolIs("WHEN")) {
        auto w = std::make_unique<TWhenExpression>(Owner(), nullptr);
        // Must be set before ParseStream, which uses it to choose between reading a value and
        // reading a condition after WHEN.
        w->Simple = Simple;
        w->ParseStream(parser);
        AppendVar(std::move(w));
    }
    if (parser.TokenSymbolIs("ELSE")) ParseAppendCls<TElseExpression>(parser);
    parser.CheckTokenSymbol("end");
    Next(parser);
    return parser.TokenPos();
}

// The children lie in source order and write their own WHEN, THEN and ELSE words, so both forms of
// CASE come out of the same loop.
AnsiString TCaseExpression::GetText() const {
    AnsiString s = "CASE";
    for (Integer i = 0; i < ChildCount(); ++i)
        if (TSqlObject* c = SqlChild(i)) s += " " + c->GetText();
    return AddComments(s + " END");
}

// Child 0 is the value or condition tested, child 1 the result after THEN; GetText reads them by
// these positions.
Integer TWhenExpression::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("when");
    Next(parser);
    if (Simple)
        SetChild(0, TMathExpression::ParseMathExpressionOM(parser, Owner()));
    else
        SetChild(0, TBooleanExpression::ParseBooleanExpressionOM(parser, Owner()));
    parser.CheckTokenSymbol("then");
    Next(parser);
    SetChild(1, TMathExpression::ParseMathExpressionOM(parser, Owner()));
    return parser.TokenPos();
}

// An empty slot yields empty text instead of an error.
AnsiString TWhenExpression::GetText() const {
    TSqlObject* c = SqlChild(0);
    TSqlObject* r = SqlChild(1);
    return AddComments("WHEN " + (c ? c->GetText() : AnsiString()) + " THEN " +
                       (r ? r->GetText() : AnsiString()));
}

// Its single child is the result value. The closing END is left for TCaseExpression to check.
Integer TElseExpression::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("else");
    Next(parser);
    SetChild(0, TMathExpression::ParseMathExpressionOM(parser, Owner()));
    return parser.TokenPos();
}

AnsiString TElseExpression::GetText() const {
    TSqlObject* r = SqlChild(0);
    return AddComments("ELSE " + (r ? r->GetText() : AnsiString()));
}
