// The node base, the statements and the clauses of SELECT.
#include "data/cSqlParser.h"

#include "platform/rtl/CodePage.h"

// Empty until SqlParserInit has run, so that call has to come before any use of it.
AnsiString ParamChar;

void SqlParserInit() {
    ParamChar = ":";
}

bool EndsInLineComment(const AnsiString& s) {
    // Saves a scan for the usual text without two dashes. Finding them proves nothing yet, since
    // they may stand inside a string.
    if (s.find("--") == AnsiString::npos) return false;
    try {
        TParserEx p(s, false);
        bool line = false;
        while (p.Token() != toEOF) {
            // Overwritten for each token, so after the loop it speaks of the last one: "A -- x"
            // gives true, "A = '--'" and "-- x", line break, "A" give false. The lexer is made
            // with skipComments off, or no comment would show up here.
            line = p.Token() == toComment && p.TokenValue().compare(0, 2, "--") == 0;
            p.NextToken();
        }
        return line;
    } catch (const EParserExError&) {
        // Text that cannot be split into tokens, such as a lone apostrophe after the dashes,
        // counts as not ending in a comment.
        return false;
    }
}

namespace {

AnsiString JoinList(const TSqlObject& node, Integer from = 0) {
    AnsiString r;
    for (Integer i = from; i < node.VarCount(); ++i) {
        TSqlObject* v = node.Var(i);
        // Empty slots are passed over without leaving a comma behind.
        if (!v) continue;
        if (!r.empty()) r += ", ";
        r += v->GetText();
    }
    return r;
}

}  // namespace

AnsiString JoinSql(const AnsiString& a, const AnsiString& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // After a line comment a blank would pull b into the comment, so a line break goes between: "A
    // -- x" and "B" become two lines.
    return a + (EndsInLineComment(a) ? "\r\n" : " ") + b;
}

// ---- TSqlObject -------------------------------------------------------------------------

Integer TSqlObject::ParseStream(TParserEx& parser) {
    // Reads nothing. Overrides return the position of the first token they did not consume, which
    // is where the caller goes on.
    return parser.TokenPos();
}

AnsiString TSqlObject::GetText() const {
    return AddComments(Text);
}

void TSqlObject::SetText(const AnsiString& s) {
    TParserEx parser(s, true);
    // Fills this node in place, so an error thrown on the way leaves whatever had been parsed by
    // then. Comments are skipped by this lexer but remain available through TakeSkip.
    ParseStream(parser);
    CheckEof(parser);
    // At the end token the skipped text is what followed the last real token, so a closing comment
    // is kept here unless it was already claimed.
    TrailText = parser.TakeSkip();
}

AnsiString TSqlObject::AddComments(const AnsiString& s) const {
    if (SkipComment) return s;
    return JoinSql(JoinSql(LeadText, s), TrailText);
}

AnsiString TSqlObject::AddComments(AnsiString&& s) const {
    // With no comment to add, the text is moved out instead of copied, which counts when long
    // statements are put together from nested nodes.
    if (SkipComment || (LeadText.empty() && TrailText.empty())) return std::move(s);
    return JoinSql(JoinSql(LeadText, s), TrailText);
}

void TSqlObject::AddLead(const AnsiString& s) {
    LeadText = JoinSql(LeadText, s);
}

void TSqlObject::Next(TParserEx& parser) {
    AddLead(parser.TakeSkip());
    parser.NextToken();
}

void TSqlObject::TakeParts(TSqlObject& from) {
    // The own children go first, so that the exchange does not hand them to from.
    KillChilds();
    ExchangeChilds(from);
    Text = from.Text;
    // Leading comments of both nodes are kept, the own ones first, while the closing comment is
    // replaced.
    LeadText = JoinSql(LeadText, from.LeadText);
    TrailText = from.TrailText;
}

void TSqlObject::KillVars() {
    for (Integer i = 0; i < VarCount(); ++i) SetVar(i, nullptr);
    SetVarCount(0);
}

void TSqlObject::UpdateSkipComment(bool value) {
    SkipComment = value;
    ForNodes(true, [value](TNode* n) {
        // The tree may hold nodes that are not SQL objects; the cast passes over them.
        if (auto* s = dynamic_cast<TSqlObject*>(n)) s->SkipComment = value;
        return true;
    });
}

void TSqlObject::CheckAndNext(char t, TParserEx& parser) {
    // Checked before moving on, so that an error points at the unexpected token and not at its
    // successor.
    parser.CheckToken(t);
    Next(parser);
}

void TSqlObject::CheckEof(TParserEx& parser) {
    while (parser.Token() == toComment) parser.NextToken();
    if (parser.Token() != toEOF)
        parser.ErrorFmt("В запросе остались неразобранные данные (Pos: %d)"_a, {parser.TokenPos()});
}

void TSqlObject::Error(const AnsiString& msg, Integer startPos, Integer endPos) {
    throw ESQLObject(msg, startPos, endPos);
}

// ---- TDML and the statements ------------------------------------------------------------

Integer TDML::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    // The order of this list, the cases below and kind_ belong together: SELECT has index 0 and
    // kind 1, DELETE index 3 and kind 4. Kind 0 is left for any other statement.
    Integer k = parser.TokenSymbolOf({"SELECT", "INSERT", "UPDATE", "DELETE"});
    std::unique_ptr<TSqlStatement> st;
    switch (k) {
        case 0:
            st = std::make_unique<TSelectStatement>(Owner(), nullptr);
            break;
        case 1:
            st = std::make_unique<TInsertStatement>(Owner(), nullptr);
            break;
        case 2:
            st = std::make_unique<TUpdateStatement>(Owner(), nullptr);
            break;
        case 3:
            st = std::make_unique<TDeleteStatement>(Owner(), nullptr);
            break;
        default:
            break;
    }
    if (st) {
        st->SetEmbedded(true);
        st->ParseStream(parser);
        kind_ = k + 1;
        SetVar(0, std::move(st));
    } else {
        // Any other statement is kept as written, neither parsed nor checked.
        auto plain = std::make_unique<TSqlObject>(Owner(), nullptr);
        plain->Text = TrimSql(parser.CopySource(parser.TokenPos(), Integer(parser.Text().size())));
        // The rest was copied without being read as tokens. Without this move CheckEof would
        // report it as unparsed text.
        parser.SkipToEnd();
        kind_ = 0;
        SetVar(0, std::move(plain));
    }
    // Only a root must use up the whole text; with a parent, the tokens that follow are for the
    // caller to judge.
    if (!Parent()) CheckEof(parser);
    return parser.TokenPos();
}

AnsiString TDML::GetText() const {
    TSqlObject* o = GetObj();
    return AddComments(o ? o->GetText() : AnsiString());
}

// A name: an identifier token that IsIdentifier accepts (a number running into letters is
// an identifier token but no name).
static AnsiString ReadName(TParserEx& parser) {
    if (parser.Token() != toSymbol || !IsIdentifier(parser.TokenString()))
        parser.ErrorStr("Ожидается идентификатор"_a);
    return parser.TokenString();
}

// An alias: an identifier that is not a reserved word.
static bool ReadAlias(TParserEx& parser, AnsiString& alias) {
    // The reserved-word test keeps WHERE in "DELETE FROM T WHERE ..." from becoming an alias. On
    // false, alias keeps its old value, so callers clear it first; on true, they still have to
    // move past the token.
    if (parser.Token() == toSymbol && IsGoodID(parser.TokenString())) {
        alias = parser.TokenString();
        return true;
    }
    return false;
}

Integer TDeleteStatement::ParseStream(TParserEx& parser) {
    // A node can be parsed again through SetText, so children and optional names of the previous
    // text are dropped first.
    KillChilds();
    TableName.clear();
    Alias.clear();
    BeginParse(parser);
    parser.CheckTokenSymbol("DELETE");
    Next(parser);
    parser.CheckTokenSymbol("FROM");
    Next(parser);
    TableName = ReadName(parser);
    Next(parser);
    if (ReadAlias(parser, Alias)) Next(parser);
    if (parser.TokenSymbolIs("WHERE")) SetVar(0, ParseCls<TselWhereClause>(parser));
    EndParse(parser);
    return parser.TokenPos();
}

AnsiString TDeleteStatement::GetText() const {
    AnsiString s = "DELETE FROM " + TableName;
    if (!Alias.empty()) s += " " + Alias;
    if (TSqlObject* w = WhereClause()) {
        AnsiString t = w->GetText();
        // A WHERE clause without a condition gives empty text, and then no stray blank is added.
        if (!t.empty()) s += " " + t;
    }
    return AddComments(std::move(s));
}

TselWhereClause* TDeleteStatement::WhereClause() const {
    // The cast gives nil for an empty slot, so callers test the result.
    return dynamic_cast<TselWhereClause*>(Var(0));
}
void TDeleteStatement::SetWhereClause(std::unique_ptr<TselWhereClause> w) {
    SetVar(0, std::move(w));
}

Integer TSimpleSet::ParseStream(TParserEx& parser) {
    KillChilds();
    Qualifier.clear();
    BeginParse(parser);
    ColumnName = ReadName(parser);
    Next(parser);
    if (parser.Token() == '.') {
        Next(parser);
        // Whether the first name was a column or a qualifier shows only at the point: in "T.A = 1"
        // the T is read into ColumnName, then moved here, and A takes its place.
        Qualifier = ColumnName;
        ColumnName = ReadName(parser);
        Next(parser);
    }
    if (!parser.TokenOperatorIs("=")) parser.ErrorStr("Ожидается ="_a);
    Next(parser);
    SetVar(0, ParseCls<TSqlVal>(parser));
    return parser.TokenPos();
}

AnsiString TSimpleSet::GetText() const {
    // The point is written only with a qualifier, and blanks around '=' are normalised whatever
    // the source had.
    AnsiString s = Qualifier.empty() ? ColumnName : Qualifier + "." + ColumnName;
    TSqlVal* v = Val();
    s += " = " + (v ? v->GetText() : AnsiString());
    return AddComments(std::move(s));
}

TSqlVal* TSimpleSet::Val() const {
    return dynamic_cast<TSqlVal*>(Var(0));
}
void TSimpleSet::SetVal(std::unique_ptr<TSqlVal> v) {
    SetVar(0, std::move(v));
}

Integer TUpdateStatement::ParseStream(TParserEx& parser) {
    KillChilds();
    TableName.clear();
    Alias.clear();
    BeginParse(parser);
    parser.CheckTokenSymbol("UPDATE");
    Next(parser);
    TableName = ReadName(parser);
    Next(parser);
    // This relies on IsGoodID refusing SET; if it were accepted, "UPDATE T SET" would lose its
    // keyword to the alias.
    if (ReadAlias(parser, Alias)) Next(parser);
    parser.CheckTokenSymbol("SET");
    Next(parser);
    // The assignments get a node of their own in slot 0, so that WHERE keeps slot 1 however many
    // there are.
    auto list = std::make_unique<TSqlObject>(Owner(), nullptr);
    list->ParseAppendList<TSimpleSet>(parser, ',');
    SetVar(0, std::move(list));
    if (parser.TokenSymbolIs("WHERE")) SetVar(1, ParseCls<TselWhereClause>(parser));
    EndParse(parser);
    return parser.TokenPos();
}

AnsiString TUpdateStatement::GetText() const {
    AnsiString s = "UPDATE " + TableName;
    if (!Alias.empty()) s += " " + Alias;
    s += " SET ";
    if (TSqlObject* l = List()) s += JoinList(*l);
    if (TSqlObject* w = WhereClause()) {
        AnsiString t = w->GetText();
        if (!t.empty()) s += " " + t;
    }
    return AddComments(std::move(s));
}

TselWhereClause* TUpdateStatement::WhereClause() const {
    return dynamic_cast<TselWhereClause*>(Var(1));
}
void TUpdateStatement::SetWhereClause(std::unique_ptr<TselWhereClause> w) {
    SetVar(1, std::move(w));
}

Integer TInsertStatement::ParseStream(TParserEx& parser) {
    KillChilds();
    Columns.clear();
    // Stays 0 until one of the two forms has been read completely; GetText raises an error in that
    // state.
    mode_ = 0;
    BeginParse(parser);
    parser.CheckTokenSymbol("INSERT");
    Next(parser);
    if (parser.TokenSymbolIs("INTO")) Next(parser);
    TableName = ReadName(parser);
    Next(parser);
    if (parser.Token() == '.') {
        Next(parser);
        // The qualified name is kept as one string with its point, unlike in TSimpleSet, which
        // splits it.
        TableName += "." + ReadName(parser);
        Next(parser);
    }
    if (parser.Token() == '(') {
        Next(parser);
        for (;;) {
            Columns.push_back(ReadName(parser));
            Next(parser);
            if (parser.Token() != ',') break;
            Next(parser);
        }
        CheckAndNext(')', parser);
    }
    // The two forms use the slots differently: a SELECT is the one object in slot 0 with mode 2,
    // while values are appended directly to this node with mode 1. That is why the accessors below
    // check the mode.
    if (parser.TokenSymbolIs("SELECT")) {
        auto sel = std::make_unique<TSelectStatement>(Owner(), nullptr);
        sel->SetEmbedded(true);
        sel->ParseStream(parser);
        SetVar(0, std::move(sel));
        mode_ = 2;
    } else {
        parser.CheckTokenSymbol("VALUES");
        Next(parser);
        CheckAndNext('(', parser);
        ParseAppendList<TSqlVal>(parser, ',');
        CheckAndNext(')', parser);
        mode_ = 1;
    }
    EndParse(parser);
    return parser.TokenPos();
}

AnsiString TInsertStatement::GetText() const {
    // INTO is optional when reading but written in every case.
    AnsiString s = "INSERT INTO " + TableName;
    if (!Columns.empty()) {
        s += "(";
        for (size_t i = 0; i < Columns.size(); ++i) s += (i ? ", " : "") + Columns[i];
        s += ")";
    }
    if (mode_ == 1)
        s += " VALUES (" + JoinList(*this) + ")";
    else if (mode_ == 2)
        s += " " + (Select() ? Select()->GetText() : AnsiString());
    else
        Error("Не верный режим вставки"_a);
    return AddComments(std::move(s));
}

void TInsertStatement::SetMode(Integer m) {
    // The old content goes with the old mode, since slot 0 would otherwise be taken for a value or
    // a SELECT it is not.
    KillChilds();
    mode_ = m;
}

void TInsertStatement::CheckMode(Integer m) const {
    if (mode_ != m) Error("Не верный режим вставки"_a);
}

TSqlVal* TInsertStatement::SqlVals(Integer i) const {
    // Raises an error in the wrong mode instead of returning nil, so nil from the cast can only
    // mean a missing or foreign object.
    CheckMode(1);
    return dynamic_cast<TSqlVal*>(Var(i));
}

Integer TInsertStatement::SqlValCount() const {
    CheckMode(1);
    return VarCount();
}

TSelectStatement* TInsertStatement::Select() const {
    CheckMode(2);
    return dynamic_cast<TSelectStatement*>(Var(0));
}

// ---- SELECT -----------------------------------------------------------------------------

TSelectStatement::TSelectStatement(TNode* owner, TNode* parent) : TSqlStatement(owner, parent) {}

Integer TSelectStatement::ParseStream(TParserEx& parser) {
    // Held until return or exception, which bounds the recursion. A UNION's right side is parsed
    // while this weight is still held, so the third SELECT of a UNION chain brings the sum to 24.
    TParserNest nest(parser, TParserEx::kNestBracket);
    KillChilds();
    // Each clause has a fixed slot, and the slot of an absent clause stays empty, so the accessors
    // need no search.
    SetChildCount(slRows + 1);
    BeginParse(parser);
    // SELECT and FROM are required: their own parsers raise the error when the word is missing.
    // The optional clauses are entered only on their keyword.
    SetChild(slSelect, ParseCls<TselSelectClause>(parser));
    SetChild(slFrom, ParseCls<TselFromClause>(parser));
    // The order of these tests is the accepted clause order. A clause out of place is not consumed
    // and is left to EndParse and the caller.
    if (parser.TokenSymbolIs("WHERE")) SetChild(slWhere, ParseCls<TselWhereClause>(parser));
    if (parser.TokenSymbolIs("GROUP")) SetChild(slGroupBy, ParseCls<TselGroupByClause>(parser));
    if (parser.TokenSymbolIs("HAVING")) SetChild(slHaving, ParseCls<TselHavingClause>(parser));
    if (parser.TokenSymbolIs("UNION")) SetChild(slUnion, ParseCls<TselUnionClause>(parser));
    // Off for the SELECT inside a UNION: in "SELECT A FROM T UNION SELECT A FROM U ORDER BY 1" the
    // inner one stops at ORDER, and the outer one takes the sorting for the whole union.
    if (topLevel_) {
        if (parser.TokenSymbolIs("PLAN")) SetChild(slPlan, ParseCls<TselPlanClause>(parser));
        if (parser.TokenSymbolIs("ORDER")) SetChild(slOrderBy, ParseCls<TselOrderByClause>(parser));
        if (parser.TokenSymbolIs("ROWS")) SetChild(slRows, ParseCls<TselRowsClause>(parser));
    }
    EndParse(parser);
    return parser.TokenPos();
}

AnsiString TSelectStatement::GetText() const {
    AnsiString s;
    if (TSqlObject* c = SqlChild(slSelect)) s = c->GetText();
    // The writing order follows the parsing order, so the text can be parsed again. slPlan is not
    // in the list.
    for (Integer slot : {slFrom, slWhere, slGroupBy, slHaving, slUnion, slOrderBy, slRows}) {
        TSqlObject* c = SqlChild(slot);
        if (!c) continue;
        AnsiString t = c->GetText();
        if (!t.empty()) s += " " + t;
    }
    return AddComments(std::move(s));
}

TselSelectClause* TSelectStatement::SelectClause() const {
    return dynamic_cast<TselSelectClause*>(Child(slSelect));
}
TselFromClause* TSelectStatement::FromClause() const {
    return dynamic_cast<TselFromClause*>(Child(slFrom));
}
TselWhereClause* TSelectStatement::WhereClause() const {
    return dynamic_cast<TselWhereClause*>(Child(slWhere));
}
TselGroupByClause* TSelectStatement::GroupByClause() const {
    return dynamic_cast<TselGroupByClause*>(Child(slGroupBy));
}
TselHavingClause* TSelectStatement::HavingClause() const {
    return dynamic_cast<TselHavingClause*>(Child(slHaving));
}
TselUnionClause* TSelectStatement::UnionClause() const {
    return dynamic_cast<TselUnionClause*>(Child(slUnion));
}
TselPlanClause* TSelectStatement::PlanClause() const {
    return dynamic_cast<TselPlanClause*>(Child(slPlan));
}
TselOrderByClause* TSelectStatement::OrderByClause() const {
    return dynamic_cast<TselOrderByClause*>(Child(slOrderBy));
}
TselRowsClause* TSelectStatement::RowsClause() const {
    return dynamic_cast<TselRowsClause*>(Child(slRows));
}

void TSelectStatement::SetClause(Integer slot, std::unique_ptr<TSqlObject> clause) {
    // With a slot out of range the clause is destroyed together with the argument, and nothing is
    // reported.
    if (slot < slSelect || slot > slRows) return;
    // A statement built by code and not by ParseStream may not have its slots yet.
    if (ChildCount() < slRows + 1) SetChildCount(slRows + 1);
    SetChild(slot, std::move(clause));
}

Integer TselSelectClause::ParseStream(TParserEx& parser) {
    KillChilds();
    mode_ = 0;
    // 0 stands for "not given", and GetText then leaves the word out.
    First = Skip = 0;
    BeginParse(parser);
    parser.CheckTokenSymbol("SELECT");
    Next(parser);
    if (parser.TokenSymbolIs("FIRST")) {
        Next(parser);
        // A sign is an operator token, so this also refuses negative numbers.
        parser.CheckToken(toInteger);
        First = parser.TokenInt();
        Next(parser);
    }
    if (parser.TokenSymbolIs("SKIP")) {
        Next(parser);
        parser.CheckToken(toInteger);
        Skip = parser.TokenInt();
        Next(parser);
    }
    if (parser.TokenSymbolIs("DISTINCT")) {
        mode_ = 1;
        Next(parser);
    } else if (parser.TokenSymbolIs("ALL")) {
        mode_ = 2;
        Next(parser);
    }
    if (parser.TokenOperatorIs("*")) {
        // The low values tell none, DISTINCT and ALL apart as 0, 1 and 2, and the star adds 4:
        // "SELECT DISTINCT *" gives 5. No item nodes are made for the star, and a list after it is
        // not read.
        mode_ |= 4;
        Next(parser);
    } else {
        ParseAppendList<TSqlVal>(parser, ',');
    }
    return parser.TokenPos();
}

AnsiString TselSelectClause::GetText() const {
    AnsiString m = SelectModeIDToStr(mode_);
    // Built from back to front: SKIP is put before the mode words and then FIRST before both,
    // which gives the order the parser expects, as in "FIRST 10 SKIP 5 DISTINCT".
    if (Skip > 0) m = "SKIP " + std::to_string(Skip) + " " + m;
    if (First > 0) m = "FIRST " + std::to_string(First) + " " + m;
    AnsiString s = m.empty() ? AnsiString("SELECT") : "SELECT " + m;
    if (VarCount() > 0) s += " " + JoinList(*this);
    return AddComments(std::move(s));
}

void TselSelectClause::SetSelectMode(Integer m) {
    // Taking out the star's 4 must leave 0, 1 or 2, so 0 to 2 and 4 to 6 pass, while 3, 7 and 8 do
    // not. Negative values need the second test: -1 without that bit is -5, which is not above 2.
    if ((m & ~4) > 2 || m < 0) StructureError("Неправильное значение режима выбора для SELECT"_a);
    mode_ = m;
}

TSqlVal* TselSelectClause::SqlVals(Integer i) const {
    return dynamic_cast<TSqlVal*>(Var(i));
}

Integer TselFromClause::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("FROM");
    Next(parser);
    ParseAppendList<TTableRef>(parser, ',');
    return parser.TokenPos();
}

AnsiString TselFromClause::GetText() const {
    // Without tables the keyword and the comments disappear as well, and the statement adds
    // nothing for this clause.
    if (VarCount() == 0) return AnsiString();
    return AddComments("FROM " + JoinList(*this));
}

TTableRef* TselFromClause::TableRefs(Integer i) const {
    return dynamic_cast<TTableRef*>(Var(i));
}

Integer TselConditionClause::ParseStream(TParserEx& parser) {
    BeginParse(parser);
    // Word() supplies the keyword, so one routine serves the condition clauses, and GetText writes
    // the same word back.
    parser.CheckTokenSymbol(Word());
    Next(parser);
    SetChild(0, ParseCls<TBooleanExpression>(parser));
    return parser.TokenPos();
}

AnsiString TselConditionClause::GetText() const {
    TSqlObject* c = SqlChild(0);
    AnsiString t = c ? c->GetText() : AnsiString();
    // A missing or empty condition removes the whole clause, keyword included; the callers rely on
    // this when they test for empty text.
    if (t.empty()) return AnsiString();
    return AddComments(AnsiString(Word()) + " " + t);
}

TBooleanExpression* TselConditionClause::Condition() const {
    return dynamic_cast<TBooleanExpression*>(Child(0));
}

void TselConditionClause::SetCondition(std::unique_ptr<TBooleanExpression> c) {
    SetChild(0, std::move(c));
}

Integer TselGroupByClause::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("GROUP");
    Next(parser);
    parser.CheckTokenSymbol("BY");
    Next(parser);
    ParseAppendList<TSqlTerm>(parser, ',');
    return parser.TokenPos();
}

AnsiString TselGroupByClause::GetText() const {
    // A clause emptied by removing its terms must not leave a bare GROUP BY behind.
    if (VarCount() == 0) return AnsiString();
    return AddComments("GROUP BY " + JoinList(*this));
}

Integer TselUnionClause::ParseStream(TParserEx& parser) {
    KillChilds();
    All = false;
    BeginParse(parser);
    parser.CheckTokenSymbol("UNION");
    Next(parser);
    if (parser.TokenSymbolIs("ALL")) {
        All = true;
        Next(parser);
    }
    auto sel = std::make_unique<TSelectStatement>(Owner(), nullptr);
    // Must be set before parsing, so that PLAN, ORDER BY and ROWS stay for the outer statement. A
    // chain nests to the right: in A UNION B UNION C, A holds B and B holds C.
    sel->SetTopLevel(false);
    sel->SetEmbedded(true);
    sel->ParseStream(parser);
    SetChild(0, std::move(sel));
    return parser.TokenPos();
}

AnsiString TselUnionClause::GetText() const {
    TSqlObject* s = SqlChild(0);
    return AddComments(AnsiString(All ? "UNION ALL " : "UNION ") +
                       (s ? s->GetText() : AnsiString()));
}

TSelectStatement* TselUnionClause::Select() const {
    return dynamic_cast<TSelectStatement*>(Child(0));
}

Integer TselPlanClause::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("PLAN");
    Next(parser);
    // The plan is kept as source text, so its start is remembered before the optional JOIN, MERGE
    // or SORT MERGE is passed.
    Integer start = parser.TokenPos();
    if (parser.TokenSymbolIs("JOIN") || parser.TokenSymbolIs("MERGE")) {
        Next(parser);
    } else if (parser.TokenSymbolIs("SORT")) {
        Next(parser);
        parser.CheckTokenSymbol("MERGE");
        Next(parser);
    }
    parser.CheckToken('(');
    // The loop starts on the bracket just checked, so depth is 1 before the first ')' can lower
    // it. For "(A (B))" it runs 1, 2, 1, 0 and stops at the last bracket.
    Integer depth = 0;
    for (;;) {
        if (parser.Token() == toEOF) parser.CheckToken(')');  // the group never closes
        if (parser.Token() == '(') ++depth;
        if (parser.Token() == ')' && --depth == 0) break;
        // The lexer's own NextToken, not Next: comments inside the plan remain in the copied text
        // and must not be collected in LeadText too.
        parser.NextToken();
    }
    // Copied while ')' is still the current token, because TokenEnd changes with the next one.
    Text = parser.CopySource(start, parser.TokenEnd() - 1);
    parser.NextToken();
    return parser.TokenPos();
}

AnsiString TselPlanClause::GetText() const {
    return AddComments("PLAN " + Text);
}

Integer TselOrderByClause::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("ORDER");
    Next(parser);
    parser.CheckTokenSymbol("BY");
    Next(parser);
    for (;;) {
        // The node already belongs to this list; t is kept only to give it the suffix once that
        // has been read.
        TSqlTerm* t = ParseAppendCls<TSqlTerm>(parser);
        AnsiString suffix;
        if (parser.TokenSymbolIn({"ASC", "ASCENDING", "DESC", "DESCENDING"})) {
            // The words keep the spelling of the source: "desc nulls last" is stored just so and
            // not turned into upper case.
            suffix = parser.TokenString();
            Next(parser);
        }
        if (parser.TokenSymbolIs("NULLS")) {
            // The blank goes in only after a direction, so a term with NULLS alone has no leading
            // blank in its suffix.
            suffix += (suffix.empty() ? "" : " ") + parser.TokenString();
            Next(parser);
            if (!parser.TokenSymbolIn({"FIRST", "LAST"}))
                Error("Ожидается FIRST или LAST"_a, parser.TokenPos(), parser.Pos());
            suffix += " " + parser.TokenString();
            Next(parser);
        }
        t->Suffix = suffix;
        if (parser.Token() != ',') break;
        Next(parser);
    }
    return parser.TokenPos();
}

AnsiString TselOrderByClause::GetText() const {
    if (VarCount() == 0) return AnsiString();
    return AddComments("ORDER BY " + JoinList(*this));
}

Integer TselRowsClause::ParseStream(TParserEx& parser) {
    KillChilds();
    BeginParse(parser);
    parser.CheckTokenSymbol("ROWS");
    Next(parser);
    parser.CheckToken(toInteger);
    FirstRow = parser.TokenInt();
    LastRow = 0;
    // The format text records which form was read, and GetText follows it: without TO there is no
    // place for LastRow, which then stays 0 and unwritten.
    FormatText = "ROWS %1d";
    Next(parser);
    if (parser.TokenSymbolIs("TO")) {
        Next(parser);
        parser.CheckToken(toInteger);
        LastRow = parser.TokenInt();
        FormatText = "ROWS %1d TO %2d";
        Next(parser);
    }
    return parser.TokenPos();
}

AnsiString TselRowsClause::GetText() const {
    // The format text's numbers go in with single blanks around them.
    AnsiString s = FormatText;
    auto put = [&s](const char* what, Integer v) {
        size_t p = s.find(what);
        // Both placeholders are three characters long, hence the 3, and one that is absent is
        // passed over. "ROWS %1d TO %2d" with 5 and 10 becomes "ROWS 5 TO 10".
        if (p != AnsiString::npos) s.replace(p, 3, std::to_string(v));
    };
    put("%1d", FirstRow);
    put("%2d", LastRow);
    return s;
}
