// Operands of the SQL tree: select items, value expressions, operators, terms and table
// references.
#include "data/cSqlParser.h"
#include "platform/rtl/CodePage.h"

namespace {

// Makes an operator node whose text is already known. The caller owns it until it is put into slot
// 0 of an expression or function term.
std::unique_ptr<TOperator> NewOperator(TNode* owner, const AnsiString& text) {
    auto op = std::make_unique<TOperator>(owner, nullptr);
    op->Text = text;
    return op;
}

// Bytes from 128 up count as word characters, so national letters are kept apart like Latin ones.
// The cast is needed because char may be signed, and such bytes would then compare as negative.
bool IsWordChar(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '_' || ch == '$' || static_cast<unsigned char>(ch) >= 128;
}

// Appends a token to squeezed text, with a blank only where the two would otherwise run
// together into one token or a comment.
void AppendSqueezed(AnsiString& s, const AnsiString& tok) {
    // Only the last character of s and the first of tok decide. "A" then "B" gives "A B", "(" then
    // "A" gives "(A", and "-" then "-" gives "- -", because "--" would turn the rest of the line
    // into a comment. When either side is empty there is nothing to part.
    if (!s.empty() && !tok.empty()) {
        char a = s.back(), b = tok[0];
        if ((IsWordChar(a) && IsWordChar(b)) || (a == '-' && b == '-') || (a == '/' && b == '*') ||
            (a == '*' && b == '/') || (a == '|' && b == '|'))
            s += ' ';
    }
    s += tok;
}

}  // namespace

// ---- TSqlVal ----------------------------------------------------------------------------

Integer TSqlVal::ParseStream(TParserEx& parser) {
    // Everything left from an earlier parse is dropped first, so one object can be parsed again.
    // The expression goes into child 0, and AS and the alias are optional and independent of each
    // other.
    KillChilds();
    AsWord.clear();
    Alias.clear();
    BeginParse(parser);
    SetChild(0, TMathExpression::ParseMathExpressionOM(parser, Owner()));
    if (parser.TokenSymbolIs("AS")) {
        // The word is stored apart from the alias, so that GetText writes "a AS b" and "a b" each
        // the way it was read.
        AsWord = parser.TokenString();
        Next(parser);
    }
    // A symbol that fails IsGoodID is not consumed. It stays the current token for the caller to
    // deal with.
    if (parser.Token() == toSymbol && IsGoodID(parser.TokenString())) {
        Alias = parser.TokenString();
        Next(parser);
    }
    return parser.TokenPos();
}

AnsiString TSqlVal::GetText() const {
    TSqlObject* e = SqlChild(0);
    AnsiString s = e ? e->GetText() : AnsiString();
    if (!AsWord.empty()) s += " " + AsWord;
    if (!Alias.empty()) s += " " + Alias;
    return AddComments(std::move(s));
}

TMathExpression* TSqlVal::Expression() const {
    return NodeAs<TMathExpression>(Child(0));
}
void TSqlVal::SetExpression(std::unique_ptr<TMathExpression> e) {
    SetChild(0, std::move(e));
}

// ---- TOperator --------------------------------------------------------------------------

Integer TOperator::ParseStream(TParserEx& parser) {
    // Gathers a run of operator tokens and reserved words into one text with single blanks between
    // them. The first token of another kind ends the run and stays current; if there is no run at
    // all, Text is left empty.
    KillChilds();
    Text.clear();
    BeginParse(parser);
    while (parser.Token() == toOperator ||
           (parser.Token() == toSymbol && IsReserved(parser.TokenString()))) {
        Text += (Text.empty() ? "" : " ") + parser.TokenString();
        Next(parser);
    }
    return 0;
}

// ---- TMathExpression --------------------------------------------------------------------

struct TMathParse {
    // Builds an empty node of a given type: 0 is an operation, 1 holds a SELECT or CASE, 2 holds a
    // term. Child 0 is the operator slot for each of them, even where it stays empty, so SetVar(0)
    // puts the first operand behind it.
    static std::unique_ptr<TMathExpression> Node(TNode* owner, Integer type) {
        auto n = std::make_unique<TMathExpression>(owner, nullptr);
        n->type_ = type;
        // The operator slot and the operands that follow: one allocation for all of them.
        n->ReserveChilds(type == 0 ? 3 : 2);
        n->SetChildCount(1);
        return n;
    }

    // Takes ownership of the operator and both operands. A null right leaves the node with a
    // single operand.
    static std::unique_ptr<TMathExpression> Operation(TNode* owner, std::unique_ptr<TOperator> op,
                                                      std::unique_ptr<TMathExpression> left,
                                                      std::unique_ptr<TMathExpression> right) {
        auto n = Node(owner, 0);
        n->SetChild(0, std::move(op));
        n->SetVar(0, std::move(left));
        if (right) n->SetVar(1, std::move(right));
        return n;
    }

    // Leading signs, a multiplicative, then "+" or "-" and a whole additive on the right,
    // so that a chain nests to the right. Read as a list and built from its end, so that a
    // long chain costs no recursion.
    static std::unique_ptr<TMathExpression> Additive(TParserEx& p, TNode* owner) {
        struct TLink {
            AnsiString Lead;                        // skipped text before the signs
            Integer Minus = 0;                      // "-" signs before the operand
            std::unique_ptr<TMathExpression> Term;  // the multiplicative
            std::unique_ptr<TOperator> Op;          // the sign after it, if any
        };
        // Tests for a sign at the current token without consuming it. Additive uses it both for
        // signs before an operand and for the operator between two operands.
        auto sign = [&p] {
            return p.Token() == toOperator && (p.TokenOperatorIs("+") || p.TokenOperatorIs("-"));
        };
        // The first link is kept apart, so that a single operand (the usual case) needs no
        // list.
        TLink first;
        std::vector<TLink> links;
        for (bool atFirst = true;; atFirst = false) {
            // The reference is good for this pass only, as the next emplace_back may move the
            // list. Nested calls made by Multiplicative have lists of their own and do not disturb
            // it.
            TLink& l = atFirst ? first : links.emplace_back();
            l.Lead = p.TakeSkip();
            // Plus signs are dropped and minus signs are only counted, so "- + - a" gives Minus =
            // 2. Text skipped between the signs is joined to Lead, since the signs get no nodes
            // that could carry it.
            while (sign()) {
                if (p.TokenOperatorIs("-")) ++l.Minus;
                p.NextToken();
                l.Lead = JoinSql(l.Lead, p.TakeSkip());
            }
            l.Term = Multiplicative(p, owner);
            // The sign after the operand becomes the operator of this link. Signs that follow it
            // belong to the next operand: "a - -b" gives a link with a and "-", then a link with
            // Minus = 1 and b.
            bool more = sign();
            if (more) {
                l.Op = NewOperator(owner, p.TokenString());
                l.Op->LeadText = p.TakeSkip();
                p.NextToken();
            }
            if (!more) break;
        }
        // A lone operand with an even count of minus signs needs no node of its own, so "- -a"
        // comes back as plain a. With an odd count it goes on to the loop below, which builds the
        // negation.
        if (links.empty() && first.Minus % 2 == 0) {
            first.Term->LeadText = JoinSql(first.Lead, first.Term->LeadText);
            return std::move(first.Term);
        }
        links.insert(links.begin(), std::move(first));
        std::unique_ptr<TMathExpression> rest;
        // Runs from the last link to the first. For "a - b + c", c becomes rest, then "+" over b
        // and c is built and marked Chained, and last "-" over a and that node, which is not
        // marked. Code that walks the tree must not read this nesting as brackets or as
        // left-to-right grouping.
        for (size_t i = links.size(); i-- > 0;) {
            TLink& l = links[i];
            bool operation = rest != nullptr;
            std::unique_ptr<TMathExpression> n =
                operation ? Operation(owner, std::move(l.Op), std::move(l.Term), std::move(rest))
                          : std::move(l.Term);
            // The rest of the chain, and a chain after a sign, are held as read.
            if (operation && (i > 0 || l.Minus % 2)) n->Chained = true;
            // The negation wraps the link together with all that follows it: "-a + b" becomes a
            // negated node around the operation a + b. Such a node has type 0, an empty operator
            // slot and its operand in Var(0), so type 0 alone does not promise an operator.
            if (l.Minus % 2) {
                auto neg = Node(owner, 0);
                neg->Negated = true;
                neg->SetVar(0, std::move(n));
                n = std::move(neg);
            }
            n->LeadText = JoinSql(l.Lead, n->LeadText);
            rest = std::move(n);
        }
        return rest;
    }

    // The loop makes the result so far the left operand of the next operation, so "a * b / c"
    // groups as a * b, then "/ c", opposite to the nesting Additive makes. "||" has the same rank
    // as "*" and "/".
    static std::unique_ptr<TMathExpression> Multiplicative(TParserEx& p, TNode* owner) {
        std::unique_ptr<TMathExpression> left = Factor(p, owner);
        while (p.TokenOperatorIn({"*", "/", "||"})) {
            auto op = NewOperator(owner, p.TokenString());
            op->LeadText = p.TakeSkip();
            p.NextToken();
            left = Operation(owner, std::move(op), std::move(left), Factor(p, owner));
        }
        return left;
    }

    // Brackets add no node: the node found inside is marked Bracketed instead. "((a))" therefore
    // sets the same flag twice on one node and keeps only one pair.
    static std::unique_ptr<TMathExpression> Factor(TParserEx& p, TNode* owner) {
        if (p.Token() != '(') return Primary(p, owner);
        // Lives until the function returns, so it covers the whole recursion through Additive or
        // the nested SELECT.
        TParserNest nest(p, TParserEx::kNestBracket);
        AnsiString lead = p.TakeSkip();
        p.NextToken();
        std::unique_ptr<TMathExpression> n;
        if (p.TokenSymbolIs("SELECT")) {
            n = Node(owner, 1);
            auto sel = std::make_unique<TSelectStatement>(owner, nullptr);
            // The statement is marked as embedded before its parse starts, so the mark is already
            // there while its tokens are read.
            sel->SetEmbedded(true);
            sel->ParseStream(p);
            n->SetVar(0, std::move(sel));
        } else {
            n = Additive(p, owner);
        }
        p.CheckToken(')');
        // Text skipped before the opening and the closing bracket is moved to the lead of the
        // node, as the brackets themselves have nowhere to keep it.
        n->LeadText = JoinSql(lead, n->LeadText);
        n->AddLead(p.TakeSkip());
        p.NextToken();
        n->Bracketed = true;
        return n;
    }

    // Wraps a CASE in a node of type 1 and anything else in a node of type 2 with a TSqlTerm.
    // Unknown tokens are reported by the term's own parse.
    static std::unique_ptr<TMathExpression> Primary(TParserEx& p, TNode* owner) {
        std::unique_ptr<TMathExpression> n;
        if (p.TokenSymbolIs("CASE")) {
            n = Node(owner, 1);
            auto c = std::make_unique<TCaseExpression>(owner, nullptr);
            c->ParseStream(p);
            n->SetVar(0, std::move(c));
        } else {
            n = Node(owner, 2);
            auto t = std::make_unique<TSqlTerm>(owner, nullptr);
            t->ParseStream(p);
            n->SetVar(0, std::move(t));
        }
        return n;
    }
};

std::unique_ptr<TMathExpression> TMathExpression::ParseMathExpressionOM(TParserEx& parser,
                                                                        TNode* owner) {
    return TMathParse::Additive(parser, owner);
}

Integer TMathExpression::ParseStream(TParserEx& parser) {
    // The text is read into a temporary node first, so an exception during the parse leaves this
    // node as it was. The type and flags are then copied one by one; a new flag set by TMathParse
    // needs a line here as well.
    auto e = ParseMathExpressionOM(parser, Owner());
    type_ = e->type_;
    Bracketed = e->Bracketed;
    Negated = e->Negated;
    Chained = e->Chained;
    LeadText.clear();
    TakeParts(*e);
    return 0;
}

void TMathExpression::Set_Type(Integer t) {
    if (t < -1 || t > 2) StructureError("Неправильное значение типа выражения"_a);
    KillChilds();
    Chained = false;  // what is built here is not the rest of a chain as read
    if (t != type_) {
        // Slot 0 is made for the operator whatever the type, so that operands start behind it as
        // they do in TMathParse::Node.
        SetChildCount(1);
        if (t == 0) {
            SetChild(0, NewOperator(Owner(), AnsiString()));
            SetVar(0, std::make_unique<TMathExpression>(Owner(), nullptr));
            SetVar(1, std::make_unique<TMathExpression>(Owner(), nullptr));
        } else if (t == 2) {
            SetVar(0, std::make_unique<TSqlTerm>(Owner(), nullptr));
        } else if (t == 1) {
            // The operand slot stays empty because type 1 may hold either a SELECT or a CASE. The
            // caller has to fill it.
            SetVarCount(1);
        }
    }
    type_ = t;
}

// Slot 0 is empty on nodes read as terms, SELECTs, CASEs and negations. Only a node with two
// operands gets an operator from the parser.
TOperator* TMathExpression::Operator() const {
    return NodeAs<TOperator>(Child(0));
}

// The slot may not exist yet on a freshly constructed node, so it is made before the operator is
// stored.
void TMathExpression::SetOperator(std::unique_ptr<TOperator> op) {
    if (ChildCount() < 1) SetChildCount(1);
    SetChild(0, std::move(op));
}

// ---- TSqlTerm ---------------------------------------------------------------------------

Integer TSqlTerm::ParseStream(TParserEx& parser) {
    // Function arguments and CAST operands come back here through ParseMathExpressionOM, so this
    // object stays alive over that recursion.
    TParserNest nest(parser, TParserEx::kNestBracket);
    KillChilds();
    Text.clear();
    Qualifier.clear();
    Name.clear();
    fnMode_ = 0;
    QuoteChar = '\'';
    BeginParse(parser);
    switch (parser.Token()) {
        case toSymbol: {
            // The branches below work on the position in this list: 0 to 2 are fixed words, 3 to 7
            // aggregates with COUNT at 7, and 8 is CAST. Inserting or moving a word means changing
            // those numbers and the two tables with them.
            Integer k = parser.TokenSymbolOf(
                {"NULL", "USER", "RDB$DB_KEY", "SUM", "AVG", "MIN", "MAX", "COUNT", "CAST"});
            if (k >= 0 && k <= 2) {
                static const Integer types[] = {ttNull, ttUser, ttDbKey};
                static const char* const texts[] = {"NULL", "USER", "RDB$DB_KEY"};
                type_ = types[k];
                Text = texts[k];
                Next(parser);
            } else if (k >= 3 && k <= 7) {
                type_ = ttFunction;
                // The function name is stored as an operator in child 0 and the arguments follow
                // from child 1. That is why the argument methods add or subtract one.
                SetChild(0, NewOperator(Owner(), parser.TokenString()));
                Next(parser);
                CheckAndNext('(', parser);
                if (parser.TokenSymbolIs("DISTINCT")) {
                    // The mode is 0 for none, 1 for DISTINCT, 2 for ALL, with 4 added for "*".
                    // COUNT(*) gives mode 4 and no argument, so FnParamCount is then 0.
                    fnMode_ = 1;
                    Next(parser);
                } else if (parser.TokenSymbolIs("ALL")) {
                    fnMode_ = 2;
                    Next(parser);
                }
                if (k == 7 && parser.TokenOperatorIs("*")) {
                    fnMode_ |= 4;
                    Next(parser);
                } else {
                    AppendVar(TMathExpression::ParseMathExpressionOM(parser, Owner()));
                }
                CheckAndNext(')', parser);
            } else if (k == 8) {
                type_ = ttCast;
                Next(parser);
                CheckAndNext('(', parser);
                // A CAST has no name slot: its operand sits directly in child 0, where GetText
                // reads it as Var(0).
                SetChild(0, TMathExpression::ParseMathExpressionOM(parser, Owner()));
                parser.CheckTokenSymbol("AS");
                Next(parser);
                // The type text: everything up to the bracket that closes the CAST.
                Integer start = parser.TokenPos(), end = start - 1, depth = 0;
                while (parser.Token() != toEOF) {
                    if (parser.Token() == '(') ++depth;
                    if (parser.Token() == ')' && depth-- == 0) break;
                    end = parser.TokenEnd() - 1;
                    parser.NextToken();
                }
                Text = TrimSql(parser.CopySource(start, end));
                if (parser.Token() == ')') Next(parser);
            } else {
                // The name is saved before moving on, because only the next token tells what it
                // is: "." makes it a qualifier, "(" a function, and anything else a column. "U.*"
                // is a column with the name "*".
                AnsiString name = parser.TokenString();
                if (!IsIdentifier(name)) parser.ErrorStr("Ожидается идентификатор"_a);
                Next(parser);
                if (parser.Token() == '.') {
                    Next(parser);
                    if (parser.TokenOperatorIs("*")) {
                        Name = "*";
                    } else {
                        if (parser.Token() != toSymbol || !IsIdentifier(parser.TokenString()))
                            parser.ErrorStr("Ожидается идентификатор"_a);
                        Name = parser.TokenString();
                    }
                    Qualifier = name;
                    Next(parser);
                    type_ = ttColumn;
                } else if (parser.Token() == '(') {
                    type_ = ttFunction;
                    SetChild(0, NewOperator(Owner(), name));
                    Next(parser);
                    ParseAppendList<TMathExpression>(parser, ',');
                    CheckAndNext(')', parser);
                } else {
                    Name = name;
                    type_ = ttColumn;
                }
                // Text is a joined copy for readers. For a column GetText builds its output from
                // Qualifier and Name, so changing Text alone does not change the SQL written.
                if (type_ == ttColumn) Text = Qualifier.empty() ? Name : Qualifier + "." + Name;
            }
            break;
        }
        case toString:
            type_ = ttString;
            Text = parser.TokenString();
            // The quote is remembered so that GetText can close and double the same character the
            // source used. It must be read before Next leaves the token.
            QuoteChar = parser.QuoteChar();
            Next(parser);
            break;
        case toInteger:
        case toFloat:
            type_ = parser.Token() == toInteger ? ttInteger : ttReal;
            Text = parser.TokenString();
            Next(parser);
            break;
        case '?':
            type_ = ttPositional;
            Next(parser);
            break;
        default:
            // Parameters are recognised only if ParamChar is set and the prefix does not scan as
            // an operator. With ":" as prefix, ":ID" gives the Name "ID" and the Text ":ID".
            if (!ParamChar.empty() && parser.Token() != toOperator &&
                parser.TokenString() == ParamChar) {
                Next(parser);
                if (parser.Token() != toSymbol || !IsIdentifier(parser.TokenString()))
                    parser.ErrorStr("Ожидается идентификатор"_a);
                type_ = ttParam;
                Name = parser.TokenString();
                Text = ParamChar + Name;
                Next(parser);
                break;
            }
            parser.ErrorStr("Неопознанный терм"_a);
    }
    return parser.TokenPos();
}

AnsiString TSqlTerm::GetText() const {
    AnsiString s;
    switch (type_) {
        case ttUser:
        case ttNull:
        case ttDbKey:
        case ttParam:
        case ttInteger:
        case ttReal:
            s = Text;
            break;
        case ttFunction: {
            AnsiString m = SelectModeIDToStr(fnMode_);
            Integer n = FnParamCount();
            s = FnName() + "(" + m;
            // The blank parts a mode word from the first argument. Without arguments it is left
            // out, so that nothing stands before the closing bracket.
            if (!m.empty() && n > 0) s += " ";
            for (Integer i = 0; i < n; ++i) {
                TSqlObject* a = Var(i + 1);
                if (i) s += ", ";
                // An empty argument slot writes nothing, but its comma stays, so the arguments
                // after it keep their places.
                if (a) s += a->GetText();
            }
            s += ")";
            break;
        }
        case ttCast: {
            TSqlObject* e = Var(0);
            s = "CAST(" + (e ? e->GetText() : AnsiString()) + " AS " + Text + ")";
            break;
        }
        case ttPositional:
            s = "?";
            break;
        case ttColumn:
            s = Qualifier.empty() ? Name : Qualifier + "." + Name;
            break;
        case ttString:
            s += QuoteChar;
            // Text is held without its enclosing quotes and with inner ones single. With ' as the
            // quote, the value it's is written as 'it''s'.
            for (char ch : Text) {
                if (ch == QuoteChar) s += ch;
                s += ch;
            }
            s += QuoteChar;
            break;
        default:
            throw ESQLObject("Неопознанный терм"_a);
    }
    if (!Suffix.empty()) s += " " + Suffix;
    return AddComments(std::move(s));
}

void TSqlTerm::Set_Type(Integer t) {
    if (!((t >= 2 && t <= 7) || (t >= 10 && t <= 15)))
        StructureError("Неправильное значение типа терма"_a);
    // Children are dropped even when the type stays the same, and the fixed child of a function or
    // CAST is made anew. Text, Name and Qualifier are not reset here.
    KillChilds();
    fnMode_ = 0;
    type_ = t;
    if (t == ttFunction) SetChild(0, NewOperator(Owner(), AnsiString()));
    if (t == ttCast) SetChild(0, std::make_unique<TMathExpression>(Owner(), nullptr));
}

void TSqlTerm::CheckFunction() const {
    if (type_ != ttFunction) StructureError("Терм не является функцией"_a);
}

// Gives an empty string for a term that is not a function, where SetFnName and FnParams report an
// error instead.
AnsiString TSqlTerm::FnName() const {
    if (type_ != ttFunction) return AnsiString();
    TOperator* op = NodeAs<TOperator>(Child(0));
    return op ? op->Text : AnsiString();
}

void TSqlTerm::SetFnName(const AnsiString& name) {
    CheckFunction();
    // Child 0 is made an operator first if it is not one already, which is what makes the
    // static_cast below hold.
    if (!NodeAs<TOperator>(Child(0))) SetChild(0, NewOperator(Owner(), AnsiString()));
    static_cast<TOperator*>(Child(0))->Text = TrimSql(name);
}

Integer TSqlTerm::FnParamCount() const {
    // The name slot is counted by VarCount and taken off here: a name and two arguments give 3 - 1
    // = 2. The lower bound keeps a term without children at 0 instead of -1.
    return type_ == ttFunction ? std::max(VarCount() - 1, 0) : 0;
}

TMathExpression* TSqlTerm::FnParams(Integer i) const {
    CheckFunction();
    return NodeAs<TMathExpression>(Var(i + 1));
}

void TSqlTerm::SetFnParams(Integer i, std::unique_ptr<TMathExpression> e) {
    CheckFunction();
    // Negative indexes are ignored, since -1 would land on slot 0 and replace the function name.
    if (i < 0) return;
    SetVar(i + 1, std::move(e));
}

void TSqlTerm::SetFnMode(Integer m) {
    CheckFunction();
    AnsiString n = UpperSql(FnName());
    // Any function takes mode 0. COUNT also takes 1, 2 and 4, while SUM, AVG, MAX and MIN take 1
    // and 2. Mode 3 would be DISTINCT and ALL together and is refused. The name is compared in
    // upper case, so its spelling does not matter.
    bool ok = m <= 4 && m >= 0 &&
              (m == 0 || (n == "COUNT" && m != 3) ||
               ((n == "SUM" || n == "AVG" || n == "MAX" || n == "MIN") && m != 4 && m != 3));
    if (!ok) StructureError("Функция "_a + FnName() + " не поддерживает указанный режим выборки"_a);
    fnMode_ = m;
}

// ---- TTableRef --------------------------------------------------------------------------

struct TRefParse {
    static bool IsJoinWord(TParserEx& p) {
        return p.TokenSymbolIn({"INNER", "LEFT", "RIGHT", "FULL", "JOIN"});
    }

    // Reads the join words up to and including JOIN and returns the join type. Text skipped
    // between them is gathered in the lead of the join node.
    static Integer JoinWord(TParserEx& p, TSqlObject& node) {
        auto next = [&]() {
            node.LeadText = JoinSql(node.LeadText, p.TakeSkip());
            p.NextToken();
        };
        Integer t = 0;
        // The position in this list is the join type itself: 0 INNER, 1 LEFT, 2 RIGHT, 3 FULL. A
        // bare JOIN counts as 0. OUTER is accepted after the last three and not stored, so "LEFT
        // OUTER JOIN" and "LEFT JOIN" give the same node.
        Integer k = p.TokenSymbolOf({"INNER", "LEFT", "RIGHT", "FULL"});
        if (k >= 0) {
            t = k;
            next();
            if (k > 0 && p.TokenSymbolIs("OUTER")) next();
        }
        p.CheckTokenSymbol("JOIN");
        next();
        return t;
    }

    // left join-word right ON condition: the join-word is the current token.
    static std::unique_ptr<TTableRef> Join(TParserEx& p, TNode* owner,
                                           std::unique_ptr<TTableRef> left, bool) {
        auto j = std::make_unique<TTableRef>(owner, nullptr);
        j->refType_ = 2;
        j->joinType_ = JoinWord(p, *j);
        // The right side may itself be a join, as its ON comes first: "A JOIN B JOIN C ON x ON y"
        // becomes A joined on y to the join of B and C on x.
        std::unique_ptr<TTableRef> right = JoinTerm(p, owner);
        p.CheckTokenSymbol("ON");
        j->LeadText = JoinSql(j->LeadText, p.TakeSkip());
        p.NextToken();
        auto cond = TBooleanExpression::ParseBooleanExpressionOM(p, owner);
        // The slots are fixed: 0 is the left side, 1 the right side, 2 the condition. GetText and
        // the accessors below rely on this order.
        j->SetChild(0, std::move(left));
        j->SetChild(1, std::move(right));
        j->SetChild(2, std::move(cond));
        return j;
    }

    static std::unique_ptr<TTableRef> TableRef(TParserEx& p, TNode* owner) {
        TParserNest nest(p, TParserEx::kNestBracket);
        std::unique_ptr<TTableRef> left = JoinTerm(p, owner);
        // Each further join takes everything read so far as its left side, so "A JOIN B ON x JOIN
        // C ON y" is the join of A and B, joined to C.
        while (IsJoinWord(p)) {
            left = Join(p, owner, std::move(left), false);
        }
        return left;
    }

    // Reads one operand and at most one join that starts with it. Longer chains are left to the
    // loop in TableRef, which keeps them nested to the left.
    static std::unique_ptr<TTableRef> JoinTerm(TParserEx& p, TNode* owner) {
        TParserNest nest(p, TParserEx::kNestBracket);
        std::unique_ptr<TTableRef> prim = Primary(p, owner);
        if (IsJoinWord(p)) return Join(p, owner, std::move(prim), true);
        return prim;
    }

    // Reads a derived table, a bracketed table or join, or a named table or procedure. The alias
    // is read here too, and text skipped along the way is gathered in the lead of the node.
    static std::unique_ptr<TTableRef> Primary(TParserEx& p, TNode* owner) {
        AnsiString lead = p.TakeSkip();
        std::unique_ptr<TTableRef> r;
        if (p.Token() == '(') {
            p.NextToken();
            if (p.TokenSymbolIs("SELECT")) {
                r = std::make_unique<TTableRef>(owner, nullptr);
                r->refType_ = 3;
                auto sel = std::make_unique<TSelectStatement>(owner, nullptr);
                sel->SetEmbedded(true);
                sel->ParseStream(p);
                r->SetChild(0, std::move(sel));
                p.CheckToken(')');
                r->AddLead(p.TakeSkip());
                p.NextToken();
                r->Bracketed = true;
                if (p.Token() == toSymbol && IsGoodID(p.TokenString())) {
                    r->alias_ = p.TokenString();
                    r->AddLead(p.TakeSkip());
                    p.NextToken();
                }
            } else {
                // The brackets only mark the node found inside. No alias is looked for after them,
                // as the alias of a table was already read within.
                r = TableRef(p, owner);
                p.CheckToken(')');
                r->AddLead(p.TakeSkip());
                p.NextToken();
                r->Bracketed = true;
            }
            r->LeadText = JoinSql(lead, r->LeadText);
            return r;
        }
        r = std::make_unique<TTableRef>(owner, nullptr);
        r->LeadText = lead;
        if (p.Token() != toSymbol || !IsIdentifier(p.TokenString()))
            p.ErrorStr("Ожидается идентификатор"_a);
        AnsiString name = p.TokenString();
        p.NextToken();
        if (p.Token() == '.') {
            r->AddLead(p.TakeSkip());
            p.NextToken();
            if (p.Token() != toSymbol || !IsIdentifier(p.TokenString()))
                p.ErrorStr("Ожидается идентификатор"_a);
            name += "." + p.TokenString();
            r->AddLead(p.TakeSkip());
            p.NextToken();
        }
        r->name_ = name;
        // Text is what GetText writes, while name_ stays the bare name. For a procedure the
        // argument tokens are added to Text below.
        r->Text = name;
        r->refType_ = 0;
        if (p.Token() == '(') {
            // A selectable procedure: its arguments are kept as source tokens.
            r->refType_ = 1;
            // The loop starts on the opening bracket, so depth is 1 after the first pass and the
            // matching ")" brings it to 0. "P(F(1), 2)" reaches depth 2 inside F and ends up in
            // Text as "P(F(1),2)". At the end of the source CheckToken reports the missing
            // bracket, which is the only way out of the loop there.
            Integer depth = 0;
            for (;;) {
                if (p.Token() == toEOF) p.CheckToken(')');
                if (p.Token() == '(') ++depth;
                AppendSqueezed(r->Text, p.TokenValue());
                bool close = p.Token() == ')' && --depth == 0;
                p.NextToken();
                if (close) break;
            }
        }
        if (p.Token() == toSymbol && IsGoodID(p.TokenString())) {
            r->alias_ = p.TokenString();
            r->AddLead(p.TakeSkip());
            p.NextToken();
        }
        return r;
    }
};

std::unique_ptr<TTableRef> TTableRef::ParseTableRefOM(TParserEx& parser, TNode* owner) {
    return TRefParse::TableRef(parser, owner);
}

Integer TTableRef::ParseStream(TParserEx& parser) {
    // As with expressions, the parse goes into a temporary node and this one changes only once it
    // has succeeded.
    auto r = ParseTableRefOM(parser, Owner());
    refType_ = r->refType_;
    joinType_ = r->joinType_;
    name_ = r->name_;
    alias_ = r->alias_;
    // A bracketed table or join at the top of a FROM item loses its brackets.
    Bracketed = refType_ == 3 ? r->Bracketed : false;
    LeadText.clear();
    TakeParts(*r);
    return parser.TokenPos();
}

AnsiString TTableRef::GetText() const {
    // A chain of joins nests to the left: its spine is written from the innermost left
    // side outwards in a loop, so a long chain costs no stack.
    std::vector<const TTableRef*> spine;
    // The outermost join comes first in the list and the innermost last. The walk ends at the
    // first left child that is not a join, or at an empty slot.
    for (const TTableRef* n = this; n && n->refType_ == 2;
         n = dynamic_cast<const TTableRef*>(n->Child(0)))
        spine.push_back(n);
    if (spine.empty()) {
        switch (refType_) {
            case 0:
            case 1:
                return Finish(Text);
            case 3: {
                TSqlObject* sel = SqlChild(0);
                return Finish(sel ? sel->GetText() : AnsiString());
            }
            default:
                throw ESQLObject("TableRef = Unknown");
        }
    }
    TSqlObject* bottom = spine.back()->SqlChild(0);
    AnsiString s = bottom ? bottom->GetText() : AnsiString();
    // Each level wraps the text of the levels inside it as Finish does; what goes before it
    // (a bracket, leading comments) is kept apart and written once at the end, so that the
    // chain is written in linear time.
    std::vector<AnsiString> before;  // the outermost level's last
    // Goes from the innermost join outwards, adding each right side and condition to the end of s.
    // Only right sides and conditions are written by a nested call.
    for (size_t i = spine.size(); i-- > 0;) {
        const TTableRef* j = spine[i];
        TSqlObject* r = j->SqlChild(1);
        TSqlObject* c = j->SqlChild(2);
        s.append(" \r\n ").append(JoinIDToStr(j->joinType_)).append(" JOIN ");
        if (r) s += r->GetText();
        s += " ON ";
        if (c) s += c->GetText();
        if (!j->alias_.empty()) s.append(" ").append(j->alias_);
        // The opening bracket is stored before the leading comment. As the list is written
        // backwards, the comment ends up outside the bracket: "c (A JOIN B ...)".
        if (j->Bracketed) {
            before.push_back("(");
            s += ')';
        }
        if (j->SkipComment) continue;
        if (!j->LeadText.empty())
            before.push_back(j->LeadText + (EndsInLineComment(j->LeadText) ? "\r\n" : " "));
        if (!j->TrailText.empty())
            s.append(EndsInLineComment(s) ? "\r\n" : " ").append(j->TrailText);
    }
    if (before.empty()) return s;
    size_t size = s.size();
    for (const AnsiString& b : before) size += b.size();
    AnsiString out;
    out.reserve(size);
    for (auto b = before.rbegin(); b != before.rend(); ++b) out += *b;
    out += s;
    return out;
}

AnsiString TTableRef::Finish(AnsiString s) const {
    // A table, procedure or join keeps its alias inside its brackets ("(U u)"); a derived
    // table's alias follows them.
    // The text grows in place: a join chain's spine passes it through every level, so a
    // copy per level would make writing the chain quadratic.
    if (!alias_.empty() && refType_ != 3) s.append(" ").append(alias_);
    if (Bracketed) {
        s.insert(0, 1, '(');
        s += ')';
    }
    if (!alias_.empty() && refType_ == 3) s.append(" ").append(alias_);
    // Without comments to add, the text is returned directly and AddComments is not called.
    if (SkipComment || (LeadText.empty() && TrailText.empty())) return s;
    return AddComments(std::move(s));
}

void TTableRef::SetRefType(Integer t) {
    // Asking for the current type changes nothing and keeps the children. Any real change drops
    // them all.
    if (t == refType_) return;
    if (t < 0 || t > 3) StructureError("Неправильное значение типа TableRef"_a);
    KillChilds();
    refType_ = t;
    // A join gets its three parts at once, so that TableRef1, TableRef2 and Condition have objects
    // to return. For a derived table the caller still has to supply the SELECT.
    if (t == 2) {
        joinType_ = 0;
        SetChild(0, std::make_unique<TTableRef>(Owner(), nullptr));
        SetChild(1, std::make_unique<TTableRef>(Owner(), nullptr));
        SetChild(2, std::make_unique<TBooleanExpression>(Owner(), nullptr));
    }
}

void TTableRef::_SetName(const AnsiString& s) {
    // A node whose type is not set yet (-1) may be named too; joins and derived tables may not.
    if (refType_ != 0 && refType_ != 1 && refType_ != -1)
        StructureError("Объект не является таблицей, представлением или процедурой"_a);
    if (!IsIdentifier(s))
        StructureError("\""_a + s + "\" не является корректным идентификатором"_a);
    name_ = s;
}

void TTableRef::SetAlias(const AnsiString& s) {
    // An empty string is allowed and removes the alias.
    if (!s.empty() && !IsIdentifier(s))
        StructureError("\""_a + s + "\" не является корректным идентификатором"_a);
    alias_ = s;
}

void TTableRef::CheckJoin() const {
    if (refType_ != 2) StructureError("Объект не является соединением (Join)"_a);
}

void TTableRef::join_Set_Type(Integer t) {
    CheckJoin();
    // The values are the ones JoinWord returns, from 0 for INNER to 3 for FULL.
    if (t < 0 || t > 3) StructureError("Неправильное значение типа соединения"_a);
    joinType_ = t;
}

TTableRef* TTableRef::TableRef1() const {
    CheckJoin();
    // Gives null if the slot is empty or holds another kind of node. The node keeps ownership of
    // what is returned.
    return dynamic_cast<TTableRef*>(Child(0));
}

TTableRef* TTableRef::TableRef2() const {
    CheckJoin();
    return dynamic_cast<TTableRef*>(Child(1));
}

TBooleanExpression* TTableRef::Condition() const {
    CheckJoin();
    return dynamic_cast<TBooleanExpression*>(Child(2));
}

void TTableRef::SetTableRef1(std::unique_ptr<TTableRef> r) {
    // The check comes before the store because child 0 of a derived table is its SELECT, which
    // would otherwise be replaced.
    CheckJoin();
    SetChild(0, std::move(r));
}

void TTableRef::SetTableRef2(std::unique_ptr<TTableRef> r) {
    CheckJoin();
    SetChild(1, std::move(r));
}

void TTableRef::SetCondition(std::unique_ptr<TBooleanExpression> c) {
    CheckJoin();
    SetChild(2, std::move(c));
}

TSelectStatement* TTableRef::DerivedSelect() const {
    // Unlike the join accessors, this gives null for other types instead of reporting an error, so
    // it can be used to ask whether the node is a derived table.
    return refType_ == 3 ? dynamic_cast<TSelectStatement*>(Child(0)) : nullptr;
}
