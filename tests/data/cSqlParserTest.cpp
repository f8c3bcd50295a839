// The SQL tree: round trips with exact spacing, errors with messages and positions,
// comments, accessors and node operations.
#include "SqlCases.h"
#include "data/cSqlParser.h"

namespace {

// Parses SQL into a tree with SetText, writes it back with GetText and compares the text exactly,
// spacing included. Other tests change or build trees through the accessors and check the text
// that results, or work on bare TNode lists, where a parent owns its children and frees them.
// Ownership enters a tree through a unique_ptr or through the parent given to a node's
// constructor, and leaves it through Detach. The global ParamChar steers parsing, so a test that
// changes it has to put it back. The last tests cover the word tables and the limit on nesting.
AnsiString RoundTrip(const AnsiString& in) {
    TDML d(nullptr, nullptr);
    d.SetText(in);
    return d.GetText();
}

}  // namespace

TEST(SqlTree, RoundTrip) {
    for (size_t i = 0; i < kSqlRoundTripCount; ++i) {
        const TSqlRoundTrip& r = kSqlRoundTrip[i];
        // The try sits inside the loop so that a row that throws is reported by name and the
        // remaining rows still run.
        try {
            AnsiString out = RoundTrip(r.In);
            EXPECT_EQ(out, r.Out) << r.Name;
            // The regenerated text parses again to itself.
            EXPECT_EQ(RoundTrip(out), out) << r.Name << " (re-parsed)";
        } catch (const Exception& e) {
            ADD_FAILURE() << r.Name << ": " << e.what();
        }
    }
}

// A value in brackets that holds a sub-select with its own comparison stays a value: the
// comparison around it keeps its operands, and the text regenerates with one pair of
// brackets around the sub-select.
TEST(SqlTree, BracketedSubSelectValues) {
    // Doubled brackets around a lone sub-select shrink to one pair. In the last row the outer pair
    // encloses a sum, so it stays in addition to the sub-select's own.
    struct {
        const char* name;
        const char* in;
        const char* op;
        const char* left;
        const char* right;
        const char* out;
    } rows[] = {
        {"right operand", "a = ((select max(b) from U where c = 1))", "=", "a",
         "(SELECT max(b) FROM U WHERE c = 1)", "a = (SELECT max(b) FROM U WHERE c = 1)"},
        {"left operand", "((select max(b) from U where c = 1)) = a", "=",
         "(SELECT max(b) FROM U WHERE c = 1)", "a", "(SELECT max(b) FROM U WHERE c = 1) = a"},
        {"left operand, other comparison", "((select b from U where c <> 1)) > 0", ">",
         "(SELECT b FROM U WHERE c <> 1)", "0", "(SELECT b FROM U WHERE c <> 1) > 0"},
        {"inside arithmetic", "a = ((select b from U where c > 1) + 1)", "=", "a",
         "((SELECT b FROM U WHERE c > 1)+1)", "a = ((SELECT b FROM U WHERE c > 1)+1)"},
    };
    for (const auto& r : rows) {
        TBooleanExpression e(nullptr, nullptr);
        try {
            e.SetText(r.in);
            // The pointers are asserted before use: an ASSERT ends the whole test, where an EXPECT
            // would go on and dereference null.
            ASSERT_NE(e.Operator(), nullptr) << r.name;
            EXPECT_EQ(e.Operator()->Text, r.op) << r.name;
            ASSERT_NE(e.LeftExpr(), nullptr) << r.name;
            ASSERT_NE(e.RightExpr(), nullptr) << r.name;
            EXPECT_EQ(e.LeftExpr()->GetText(), r.left) << r.name;
            EXPECT_EQ(e.RightExpr()->GetText(), r.right) << r.name;
            EXPECT_EQ(e.GetText(), r.out) << r.name;
            // The same condition is read once more inside a WHERE clause, so the expected text
            // must hold on both ways into the parser.
            const AnsiString statement = AnsiString("select a from T where ") + r.in;
            EXPECT_EQ(RoundTrip(statement), AnsiString("SELECT a FROM T WHERE ") + r.out) << r.name;
        } catch (const Exception& ex) {
            ADD_FAILURE() << r.name << ": " << ex.what();
        }
    }
}

// Built conditions and values get the brackets their tree needs, and the text reads back
// as the same tree (its text again).
TEST(SqlTree, BuiltNodesAreBracketed) {
    for (size_t i = 0; i < kSqlBuiltCount; ++i) {
        const TSqlBuilt& b = kSqlBuilt[i];
        try {
            std::unique_ptr<TSqlObject> n = BuildNode(b);
            AnsiString out = n->GetText();
            EXPECT_EQ(out, b.Out) << b.Name;
            std::unique_ptr<TSqlObject> again;
            // A value has to be read by TMathExpression, because a condition without an operator
            // is a parse error.
            if (b.Condition)
                again = std::make_unique<TBooleanExpression>(nullptr, nullptr);
            else
                again = std::make_unique<TMathExpression>(nullptr, nullptr);
            again->SetText(out);
            EXPECT_EQ(again->GetText(), out) << b.Name << " (re-parsed)";
        } catch (const Exception& e) {
            ADD_FAILURE() << b.Name << ": " << e.what();
        }
    }

    // The filter dialog's way: a condition ANDed into a parsed WHERE clause.
    TSelectStatement s(nullptr, nullptr);
    s.SetText("select a from T where a = 1 or b = 2");
    auto both = std::make_unique<TBooleanExpression>(nullptr, nullptr);
    auto op = std::make_unique<TOperator>(nullptr, nullptr);
    op->Text = "and";
    both->SetOperator(std::move(op));
    TBooleanExpression* old = s.WhereClause()->Condition();
    // Detach takes the condition out of its clause and returns the owner; release gives that
    // ownership up so the next line can hand the same node to "both". Left in the clause, the node
    // would have two owners. Between the two lines only the raw pointer holds it, so nothing that
    // can throw should come between.
    old->Detach().release();
    both->SetLeftExpr(std::unique_ptr<TSqlObject>(old));
    auto c = std::make_unique<TBooleanExpression>(nullptr, nullptr);
    c->SetText("c = 3");
    both->SetRightExpr(std::move(c));
    s.WhereClause()->SetCondition(std::move(both));
    // The brackets are not in the tree; GetText adds them because "or" binds looser than the "and"
    // above it. The plain comparison c = 3 needs none.
    EXPECT_EQ(s.GetText(), "SELECT a FROM T WHERE (a = 1 or b = 2) and c = 3");
    // A parsed chain of "-" keeps its text; the same shape built means its brackets.
    TMathExpression m(nullptr, nullptr);
    m.SetText("a - b - c");
    EXPECT_EQ(m.GetText(), "a-b-c");
    auto* rest = static_cast<TMathExpression*>(m.RightExpr());
    // Chained marks the right-hand node as the rest of a chain read from left to right. With a =
    // 5, b = 3 and c = 1 the chain gives 1; with the mark cleared the same shape means 5-(3-1),
    // which is 3, so the brackets must be written.
    EXPECT_TRUE(rest->Chained);
    rest->Chained = false;
    EXPECT_EQ(m.GetText(), "a-(b-c)");
}

TEST(SqlTree, Errors) {
    // Positions count from 1, and an error at the end of the text points one past its last
    // character: "select a" has 8 characters, so the missing FROM is at 9. In unparsed_data the x
    // is taken as the alias of T, which leaves y at 17 as the first token nobody wants.
    struct {
        const char* name;
        const char* in;
        const char* msg;  // the start of the message
        Integer start;
    } rows[] = {
        {"where_without_condition", "delete from T where", "Неопознанный терм в строке 1.", 20},
        {"unparsed_data", "delete from T x y", "В запросе остались неразобранные данные (Pos: 17)",
         17},
        {"missing_from", "select a", "Ожидается FROM", 9},
        {"missing_identifier", "select a from 1", "Ожидается идентификатор", 15},
        {"missing_bracket", "select count(* from T", "Ожидается '')''", 16},
        {"missing_set_equals", "update T set a 1", "Ожидается =", 16},
        {"nulls_without_word", "select a from T order by a nulls", "Ожидается FIRST или LAST", 33},
        {"not_without_predicate", "select a from T where a not = 1",
         "Ожидается BETWEEN, LIKE, CONTAINING, STARTING, SIMILAR или IN", 29},
        {"no_operator", "select a from T where a", "Ожидается оператор", 24},
        {"sum_star", "select sum(*) from T", "Неопознанный терм", 12},
        {"case_without_end", "select case when a = 1 then 2 from T", "Ожидается end", 31},
        {"plan_open", "select a from T plan (T natural", "Ожидается '')''", 32},
        {"param_without_name", "select a from T where a = : ", "Ожидается идентификатор", 29},
        {"bad_identifier", "select 12ab from T", "Ожидается идентификатор", 8},
        {"limit_is_not_firebird", "select a from T limit 10",
         "В запросе остались неразобранные данные", 23},
        {"regexp_like_without_call", "select a from T where regexp_like = 1",
         "Ожидается REGEXP_LIKE", 35},
        {"insert_without_values", "insert into T (a) 1", "Ожидается VALUES", 19},
        // Found by fuzzing: a number running into letters is no table name.
        {"number_as_table", "update 10TSqlObT set a = a", "Ожидается идентификатор", 8},
        {"number_as_column", "insert into T(1x) values (1)", "Ожидается идентификатор", 15},
    };
    for (const auto& r : rows) {
        try {
            RoundTrip(AnsiFromUtf8(r.in));
            ADD_FAILURE() << r.name << ": no error";
        } catch (const EParserExError& e) {
            AnsiString msg = AnsiFromUtf8(r.msg);
            // Only the start is compared, as the message may go on with the line number and a
            // window of the text.
            EXPECT_EQ(e.Message().substr(0, msg.size()), msg) << r.name << ": " << e.what();
            EXPECT_EQ(e.StartPos, r.start) << r.name;
        }
    }
}

TEST(SqlTree, CommentsKeptWhenAsked) {
    // A comment is written near where it stood, not always at the same place: one after the last
    // item of an IN list moves before the whole condition, and one between a sign and its operand
    // moves before the sign. A line comment keeps its line break, or the SQL after it would become
    // part of the comment.
    struct {
        const char* name;
        const char* in;
        const char* out;
    } rows[] = {
        {"block_before_column", "select /*c1*/ a from T", "SELECT /*c1*/ a FROM T"},
        {"line_comment_keeps_its_break", "select --c2\r\n a from T", "SELECT --c2\r\na FROM T"},
        {"trailing", "select a from T -- end", "SELECT a FROM T -- end"},
        {"before_from", "select a /*x*/ from T", "SELECT a /*x*/ FROM T"},
        {"leading", "/*head*/ select a from T", "/*head*/ SELECT a FROM T"},
        {"line_comment_before_minus", "select a - --c\r\n1 from T", "SELECT a- --c\r\n1 FROM T"},
        // Comments before a value of one operand, of a sign, of a chain and inside one.
        {"before_sole_operand", "select a from T where a in (/*1*/ 1, /*2*/ -2, 3 /*3*/)",
         "SELECT a FROM T WHERE /*3*/ a in (/*1*/ 1, /*2*/ -2, 3)"},
        {"before_sign_and_after", "select /*s*/ - /*t*/ a, - - /*u*/ b from T",
         "SELECT /*s*/ /*t*/ -a, /*u*/ b FROM T"},
        {"chain_with_comments", "select /*x*/ a + /*y*/ b - /*z*/ -c from T",
         "SELECT /*x*/ a+/*y*/ b-/*z*/ -c FROM T"},
        {"bracketed_sole_operand", "select (/*p*/ a) /*q*/, -(b) from T",
         "/*q*/ SELECT /*p*/ (a), -(b) FROM T"},
    };
    for (const auto& r : rows) {
        TDML d(nullptr, nullptr);
        d.SetText(r.in);
        // The comments were kept while parsing; this call, made after SetText, decides whether
        // GetText writes them.
        d.UpdateSkipComment(false);
        AnsiString out = d.GetText();
        EXPECT_EQ(out, r.out) << r.name;
        d.UpdateSkipComment(true);
        // The text with comments is parsed afresh and must give the same plain SQL as the first
        // tree with its comments switched off.
        EXPECT_EQ(RoundTrip(out), d.GetText()) << r.name << " (comments change nothing)";
    }
}

TEST(SqlTree, StatementKindsAndAccessors) {
    TDML d(nullptr, nullptr);
    d.SetText("EXECUTE PROCEDURE P");
    EXPECT_EQ(d.Kind(), 0);
    d.SetText("update T set a = 1");
    EXPECT_EQ(d.Kind(), 3);

    TSelectStatement s(nullptr, nullptr);
    s.SetText("select a, b x from T t where a = 1 order by a");
    ASSERT_NE(s.SelectClause(), nullptr);
    EXPECT_EQ(s.SelectClause()->SqlValCount(), 2);
    EXPECT_EQ(s.SelectClause()->SqlVals(1)->Alias, "x");
    // GetIdent gives the name the rest of the query uses for the table, here the alias; _GetName
    // gives the table itself.
    EXPECT_EQ(s.FromClause()->TableRefs(0)->GetIdent(), "t");
    EXPECT_EQ(s.FromClause()->TableRefs(0)->_GetName(), "T");
    EXPECT_EQ(s.GroupByClause(), nullptr);
    // Re-parsing frees the old clauses.
    s.SetText("select c from U");
    EXPECT_EQ(s.WhereClause(), nullptr);
    EXPECT_EQ(s.GetText(), "SELECT c FROM U");

    // The mode is written in front of the column list as it is, whether or not the two make sense
    // together. Number 3 is a gap among the modes and is refused.
    s.SelectClause()->SetSelectMode(5);
    EXPECT_EQ(s.GetText(), "SELECT DISTINCT * c FROM U");
    EXPECT_THROW(s.SelectClause()->SetSelectMode(3), EStructureError);

    // A clause can be parsed on its own, its leading keyword included, and then handed over to the
    // statement, which owns it from SetClause on.
    auto w = std::make_unique<TselWhereClause>(nullptr, nullptr);
    w->SetText("where c > 1");
    s.SetClause(TSelectStatement::slWhere, std::move(w));
    s.SelectClause()->SetSelectMode(0);
    EXPECT_EQ(s.GetText(), "SELECT c FROM U WHERE c > 1");

    TInsertStatement ins(nullptr, nullptr);
    ins.SetText("insert into T values (1, 2)");
    EXPECT_EQ(ins.SqlValCount(), 2);
    // The statement holds VALUES, so there is no SELECT to return and the accessor throws. With
    // mode 0 set, GetText throws as well instead of writing half a statement.
    EXPECT_THROW(ins.Select(), ESQLObject);
    ins.SetMode(0);
    EXPECT_THROW(ins.GetText(), ESQLObject);
}

TEST(SqlTree, TermsAndReferences) {
    TSelectStatement s(nullptr, nullptr);
    s.SetText("select count(*), f(a), x from T t left outer join U u on t.id = u.id, P(1, 'a') p");
    // A column that is a single value still has an expression node, with the term as its left
    // operand. The casts hold only for such columns; in "a + b" the operands would have to be
    // looked at one by one.
    auto term = [&](Integer i) {
        return static_cast<TSqlTerm*>(s.SelectClause()->SqlVals(i)->Expression()->LeftExpr());
    };
    EXPECT_EQ(term(0)->TermType(), TSqlTerm::ttFunction);
    // Mode 4 is the "*" of count(*), the same number SelectModeIDToStr turns into "*".
    EXPECT_EQ(term(0)->FnMode(), 4);
    EXPECT_THROW(term(0)->SetFnMode(3), EStructureError);
    term(0)->SetFnMode(4);
    EXPECT_THROW(term(1)->SetFnMode(1), EStructureError);
    term(1)->SetFnName("g");
    EXPECT_EQ(term(1)->FnParamCount(), 1);
    // Column x is no function call, so asking for a parameter throws instead of returning null.
    EXPECT_THROW(term(2)->FnParams(0), EStructureError);
    EXPECT_THROW(term(2)->Set_Type(9), EStructureError);

    // A join is one entry of the FROM list with a table on either side, so T and U together are
    // entry 0 and P, after the comma, is entry 1.
    TTableRef* j = s.FromClause()->TableRefs(0);
    EXPECT_EQ(j->RefType(), 2);
    EXPECT_EQ(j->join_Get_Type(), 1);
    EXPECT_EQ(j->TableRef1()->Alias(), "t");
    EXPECT_EQ(j->TableRef2()->Alias(), "u");
    EXPECT_THROW(j->join_Set_Type(4), EStructureError);
    // Type 1 was LEFT OUTER; 0 makes the join INNER in the text below. The numbers end at 3, so 4
    // was refused.
    j->join_Set_Type(0);
    EXPECT_THROW(j->_SetName("X"), EStructureError);
    TTableRef* p = s.FromClause()->TableRefs(1);
    EXPECT_EQ(p->RefType(), 1);
    // The arguments of the procedure are kept as part of its text, written without blanks, which
    // is why ParamCount is 0.
    EXPECT_EQ(p->Text, "P(1,'a')");
    EXPECT_EQ(p->ParamCount(), 0);
    EXPECT_THROW(p->TableRef1(), EStructureError);
    EXPECT_THROW(p->SetAlias("1x"), EStructureError);
    // An empty alias is allowed and removes the old one, while "1x" was refused because it is no
    // identifier.
    p->SetAlias("");
    EXPECT_EQ(s.GetText(),
              "SELECT count(*), g(a), x FROM T t \r\n INNER JOIN U u ON t.id = u.id, P(1,'a')");
}

TEST(SqlTree, ParamCharIsTheCurrentOne) {
    // ParamChar is shared by every parse in the program; the tests that write ":" parameters rely
    // on getting it back.
    AnsiString saved = ParamChar;
    TSelectStatement s(nullptr, nullptr);
    ParamChar = "@";
    s.SetText("select a from T where a = @Id");
    auto* cond = s.WhereClause()->Condition();
    // The right side of the comparison is an expression node whose only operand, the parameter, is
    // on its left.
    auto* t = static_cast<TSqlTerm*>(static_cast<TMathExpression*>(cond->RightExpr())->LeftExpr());
    EXPECT_EQ(t->TermType(), TSqlTerm::ttParam);
    EXPECT_EQ(t->Text, "@Id");
    // While "@" is the sign, ":" introduces nothing, and the same statement becomes a syntax
    // error.
    EXPECT_THROW(s.SetText("select a from T where a = :Id"), EParserExError);
    ParamChar = saved;
}

TEST(SqlTree, ConditionsRolesAndBuiltNodes) {
    TBooleanExpression e(nullptr, nullptr);
    e.SetText("x between 1 and 5");
    // Operand 0 is the value being tested and has no role; the roles belong to the operands after
    // it. An IN with a sub-select has a single "in_set", while an IN with a list marks each item
    // on its own.
    EXPECT_EQ(e.Expressions(1)->Role, "between_lower_boundary");
    EXPECT_EQ(e.Expressions(2)->Role, "between_upper_boundary");
    EXPECT_EQ(e.Expressions(0)->Role, "");
    e.SetText("x in (select id from T)");
    EXPECT_EQ(e.Expressions(1)->Role, "in_set");
    e.SetText("x in (1, 2)");
    EXPECT_EQ(e.Expressions(2)->Role, "in_Setitem");
    e.SetText("exists (select 1 from T)");
    EXPECT_EQ(e.Expressions(0)->Role, "exists_set");
    e.SetText("a = 1 or b = 2 and c = 3");
    // "and" binds tighter, so the tree is a = 1 or (b = 2 and c = 3), with "or" at the root.
    EXPECT_EQ(e.Operator()->Text, "or");
    EXPECT_EQ(static_cast<TBooleanExpression*>(e.RightExpr())->Operator()->Text, "and");

    // A condition built by hand with an empty operator is written as "?".
    TBooleanExpression built(nullptr, nullptr);
    auto op = std::make_unique<TOperator>(nullptr, nullptr);
    built.SetOperator(std::move(op));
    EXPECT_EQ(built.GetText(), "?");
    // Empty text stands for an operator not chosen yet; a word that is no operator at all is an
    // error when the text is written.
    built.Operator()->Text = "bogus";
    EXPECT_THROW(built.GetText(), ESqlError);

    TMathExpression m(nullptr, nullptr);
    m.SetText("a - b - c");
    EXPECT_EQ(m.ExprType(), 0);
    EXPECT_EQ(m.LeftExpr()->GetText(), "a");
    EXPECT_EQ(m.RightExpr()->GetText(), "b-c");  // chains of + and - nest to the right
    EXPECT_THROW(m.Set_Type(3), EStructureError);
    m.Set_Type(2);
    EXPECT_TRUE(m.IsSimple());
}

TEST(SqlNode, SlotsAndOwnership) {
    TNode root(nullptr, nullptr);
    // The constructor appends the node to the parent it is given, and the parent frees it, so
    // these raw pointers need no delete.
    auto* a = new TNode(nullptr, &root);
    auto* b = new TNode(nullptr, &root);
    EXPECT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.IndexOf(b), 1);
    EXPECT_EQ(b->Parent(), &root);

    // A child moved to another slot of the same parent leaves its old slot empty.
    root.SetChild(3, a);
    EXPECT_EQ(root.ChildCount(), 4);
    EXPECT_EQ(root.Child(0), nullptr);
    EXPECT_EQ(root.Child(1), b);
    EXPECT_EQ(root.Child(3), a);
    EXPECT_EQ(root.Child(7), nullptr);

    // Putting a grandchild into its grandparent's slot: the grandchild survives the
    // freeing of its old parent.
    auto* g = new TNode(nullptr, a);
    // Slot 3 holds a, which this call frees, and g is a child of a: it has to leave a first or it
    // would be freed along with it.
    root.SetChild(3, g);
    EXPECT_EQ(root.Child(3), g);
    EXPECT_EQ(g->Parent(), &root);

    // FreeChild empties the slot; KillChilds afterwards frees nothing twice.
    root.FreeChild(b);
    EXPECT_EQ(root.Child(1), nullptr);
    EXPECT_EQ(root.ChildCount(), 4);

    // Deleting a child directly detaches it.
    delete g;
    EXPECT_EQ(root.ChildCount(), 3);

    // Shrinking frees the dropped slots.
    new TNode(nullptr, &root);
    root.SetChildCount(1);
    EXPECT_EQ(root.ChildCount(), 1);

    // Parent := moves to the end of the new parent's list.
    TNode other(nullptr, nullptr);
    // The node joins root first, so SetParent has to take it off one list before it appends it to
    // the other.
    auto* c = new TNode(nullptr, &root);
    c->SetParent(&other);
    EXPECT_EQ(other.LastChild(), c);
    EXPECT_EQ(root.IndexOf(c), -1);

    // MoveChilds drops empty slots.
    other.SetChildCount(3);
    other.MoveChilds(&root);
    EXPECT_EQ(other.ChildCount(), 0);
    EXPECT_EQ(root.LastChild(), c);
    // The returned unique_ptr is now the only owner and frees the node at the end of the test.
    std::unique_ptr<TNode> detached = c->Detach();
    EXPECT_EQ(c->Parent(), nullptr);
}

// A node keeps its first slots in itself and longer lists on the heap: lists of every
// length around that edge keep their order and owners through each operation.
TEST(SqlNode, SlotsAcrossTheInlineEdge) {
    auto make = [](TNode& root, size_t n) {
        std::vector<TNode*> kids;
        for (size_t i = 0; i < n; ++i) kids.push_back(new TNode(nullptr, &root));
        return kids;
    };
    // The vector is the model: same length, same order, null for an empty slot, and root as the
    // parent of each node. An ASSERT in here leaves only the lambda, so the loops carry on after a
    // mismatch.
    auto expect = [](const TNode& root, const std::vector<TNode*>& want, const std::string& what) {
        ASSERT_EQ(root.ChildCount(), Integer(want.size())) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(root.Child(Integer(i)), want[i]) << what << " slot " << i;
            if (want[i]) {
                ASSERT_EQ(want[i]->Parent(), &root) << what << " slot " << i;
            }
        }
    };
    // Lengths 0 to 7 fall on both sides of the edge, and each operation starts from a fresh list
    // of that length.
    for (size_t n = 0; n <= 7; ++n) {
        const std::string of = " of " + std::to_string(n);
        {
            TNode root(nullptr, nullptr);
            expect(root, make(root, n), "built" + of);
        }
        for (size_t k = 0; k < n; ++k) {  // a child deleted directly leaves the others in order
            TNode root(nullptr, nullptr);
            std::vector<TNode*> kids = make(root, n);
            // The node takes itself off the list and the later ones move up by one slot.
            delete kids[k];
            kids.erase(kids.begin() + Integer(k));
            expect(root, kids, "deleted " + std::to_string(k) + of);
        }
        for (size_t m = 0; m <= 8; ++m) {  // shrinking frees, growing adds empty slots
            TNode root(nullptr, nullptr);
            std::vector<TNode*> kids = make(root, n);
            root.SetChildCount(Integer(m));
            kids.resize(m, nullptr);
            expect(root, kids, "count " + std::to_string(m) + of);
            // The new child goes one slot past the next free one: with m = 2 it lands in slot 3
            // and slot 2 must show up empty. Both steps may push the list over the edge.
            root.SetChild(Integer(m) + 1, new TNode(nullptr, nullptr));
            kids.resize(m + 1, nullptr);
            kids.push_back(root.Child(Integer(m) + 1));
            expect(root, kids, "slot after count " + std::to_string(m) + of);
        }
        // The target's own length varies too, so the joined list may stay short, cross the edge or
        // start beyond it.
        for (size_t j : {0, 2, 3, 4}) {  // moved behind the children a node has
            TNode from(nullptr, nullptr), to(nullptr, nullptr);
            std::vector<TNode*> kids = make(from, n), have = make(to, j);
            from.MoveChilds(&to);
            have.insert(have.end(), kids.begin(), kids.end());
            expect(from, {}, "moved away" + of);
            expect(to, have, "moved behind " + std::to_string(j) + of);
        }
    }
    // Parsing takes over the children of a node parsed apart (an exchange of the two
    // lists), in the node and on the heap.
    const struct {
        const char* in;
        const char* out;
    } parsed[] = {{"a = 1", "x = 1 and a = 1"},
                  {"a + b = 1", "x = 1 and a+b = 1"},
                  {"f(a, b, c, d, e) = 1", "x = 1 and f(a, b, c, d, e) = 1"},
                  {"a in (1, 2, 3, 4, 5)", "x = 1 and a in (1, 2, 3, 4, 5)"}};
    // The operand after "and" varies in the number of its children, and the second pass parses
    // into a node that already has some.
    for (const auto& r : parsed) {
        TBooleanExpression b(nullptr, nullptr);
        b.SetText(AnsiString("x = 1 and ") + r.in);
        EXPECT_EQ(b.GetText(), r.out);
        b.SetText(b.GetText());
        EXPECT_EQ(b.GetText(), r.out);
    }
}

TEST(SqlNode, ForNodes) {
    TNode root(nullptr, nullptr);
    auto* a = new TNode(nullptr, &root);
    // Raising the count appends an empty slot, and the walk reports it to the callback as null.
    root.SetChildCount(2);
    new TNode(nullptr, a);
    std::vector<TNode*> seen;
    auto rec = [&seen](TNode* n) {
        seen.push_back(n);
        return true;
    };
    EXPECT_TRUE(root.ForNodes(false, rec));
    EXPECT_EQ(seen, (std::vector<TNode*>{a, nullptr}));
    seen.clear();
    root.ForNodes(true, rec);
    EXPECT_EQ(seen.size(), 3u);
    // A callback that answers false ends the walk, and ForNodes returns false in turn; here the
    // null slot does it.
    EXPECT_FALSE(root.ForNodes(true, [](TNode* n) { return n != nullptr; }));

    // Deep: a node's slots, then each child's walk in turn.
    TNode top(nullptr, nullptr);
    auto* x = new TNode(nullptr, &top);
    auto* y = new TNode(nullptr, &top);
    auto* x1 = new TNode(nullptr, x);
    auto* x2 = new TNode(nullptr, x);
    auto* x11 = new TNode(nullptr, x1);
    auto* y1 = new TNode(nullptr, y);
    seen.clear();
    top.ForNodes(true, rec);
    EXPECT_EQ(seen, (std::vector<TNode*>{x, y, x1, x2, x11, y1}));
    // Stopping midway: nothing after the false answer is asked.
    seen.clear();
    EXPECT_FALSE(top.ForNodes(true, [&seen, x2](TNode* n) {
        seen.push_back(n);
        return n != x2;
    }));
    EXPECT_EQ(seen, (std::vector<TNode*>{x, y, x1, x2}));
}

TEST(SqlNode, DeepTreesCostNoStack) {
    // One stack frame per level could exhaust the stack at this depth, so walking and freeing must
    // both work without recursion.
    const int depth = 200000;
    auto root = std::make_unique<TNode>(nullptr, nullptr);
    TNode* last = root.get();
    for (int i = 0; i < depth; ++i) last = new TNode(nullptr, last);
    int visited = 0;
    EXPECT_TRUE(root->ForNodes(true, [&visited](TNode*) {
        ++visited;
        return true;
    }));
    // The root itself is not visited, so the count is exactly the number of nodes added below it.
    EXPECT_EQ(visited, depth);
    // A deep node deleted directly leaves its parent with an empty list; the rest frees
    // with the root.
    TNode* parent = last->Parent();
    delete last;
    EXPECT_EQ(parent->ChildCount(), 0);
    // The remaining 199,999 levels below the root are freed in this one call.
    root.reset();
}

TEST(SqlConsts, Tables) {
    // The sizes pin the tables: adding or removing a word has to be a deliberate change here too.
    EXPECT_EQ(slReservedWords.size(), 264u);
    EXPECT_TRUE(IsReserved("select"));
    EXPECT_TRUE(IsReserved("RDB$DB_KEY"));
    EXPECT_FALSE(IsReserved("CASE"));
    EXPECT_FALSE(IsGoodID("SELECT"));
    EXPECT_TRUE(IsGoodID("x1"));
    EXPECT_EQ(slStdFunctions.size(), 8u);

    // A dotted name counts as an identifier, an empty one does not. The literal "\xC0" "b1" is
    // split because a hex escape takes all the hex digits that follow it, and b and 1 are both hex
    // digits.
    struct {
        const char* s;
        bool ok;
    } ids[] = {{"", false},
               {"T1.F", true},
               {"_a$", true},
               {"\xC0\xC1", false},
               {"\xC0"
                "b1",
                true},
               {"1a", false},
               {"a-b", false}};
    for (const auto& r : ids) EXPECT_EQ(IsIdentifier(r.s), r.ok) << r.s;

    // Case, runs of blanks and blanks at the ends do not matter. Empty text is answered with -1,
    // but an unknown operator throws, so callers have to expect both.
    EXPECT_EQ(BooleanOperatorToID("not   like"), boNotLike);
    EXPECT_EQ(BooleanOperatorToID(""), -1);
    EXPECT_EQ(BooleanOperatorToID("NOT BETWEEN "), boNotBetween);
    EXPECT_EQ(BooleanOperatorToID("regexp_like"), boRegexpLike);
    EXPECT_THROW(BooleanOperatorToID("= any"), ESqlError);
    EXPECT_EQ(MathOperatorToID(" || "), 4);
    EXPECT_EQ(MathOperatorToID(""), -1);
    EXPECT_THROW(MathOperatorToID("%"), ESqlError);
    EXPECT_EQ(JoinIDToStr(3), "FULL OUTER");
    EXPECT_THROW(JoinIDToStr(4), ESqlError);
    EXPECT_EQ(SelectModeIDToStr(5), "DISTINCT *");
    EXPECT_EQ(SelectModeIDToStr(4), "*");
    EXPECT_EQ(SelectModeIDToStr(2), "ALL");
    EXPECT_THROW(SelectModeIDToStr(3), ESqlError);
    EXPECT_EQ(ReduceSpaces("  a   b  c "), "a b c");
}

// Reserved words are found whatever their case, and only they: every word of the list in
// three cases, and the words one letter, one character more or less, or a 1251 letter
// away from one, against a scan of the list.
TEST(SqlConsts, ReservedWordsAndTheirNeighbours) {
    // A plain walk of the list is the reference: slow, but simple enough to judge the real lookup
    // by.
    auto scan = [](const AnsiString& s) {
        for (const AnsiString& w : slReservedWords)
            if (SameSql(w, s)) return true;
        return false;
    };
    auto lower = [](AnsiString s) {
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
        return s;
    };
    ASSERT_EQ(slReservedWords.size(), 264u);
    auto check = [&](const AnsiString& s) {
        const bool want = scan(s);
        ASSERT_EQ(IsReserved(s), want) << "[" << s << "]";
        // A good name is an identifier that is not reserved, so both functions are checked for
        // each word.
        ASSERT_EQ(IsGoodID(s), IsIdentifier(s) && !want) << "[" << s << "]";
    };
    for (const AnsiString& w : slReservedWords) {
        AnsiString mixed = lower(w);
        mixed[0] = w[0];
        for (const AnsiString& s : {w, lower(w), mixed}) {
            EXPECT_TRUE(IsReserved(s)) << s;
            check(s);
        }
        check(w.substr(1));
        check(w.substr(0, w.size() - 1));
        check(w + "S");
        check("_" + w);
        // The extra zero byte makes it another word. A lookup that compared up to the first zero
        // would take it for the reserved one.
        check(w + '\0');
        for (size_t i = 0; i < w.size(); ++i) {
            // A replacement may leave the word as it was or turn it into another reserved one, so
            // the expected answer comes from the scan and is not simply false.
            for (char c : {'A', 'Z', '_', '1', '\xC0', '\xE0'}) {
                AnsiString t = w;
                t[i] = c;
                check(t);
            }
            AnsiString t = lower(w);
            // For a letter, flipping bit 0x20 changes the case and the word stays reserved. For
            // "_" it gives 0x7F and for "$" 0x04, so a lookup that folds case by that bit alone
            // would wrongly accept the result.
            t[i] = char(t[i] ^ 0x20);  // one letter's case flipped, other bytes one bit
            check(t);
        }
    }
    // Neighbours that are reserved words themselves, and the outside of the table: the
    // empty word, a word longer than every one, 1251 text.
    EXPECT_TRUE(IsReserved("ASC") && IsReserved("AS") && IsReserved("ASCENDING"));
    for (const AnsiString& s :
         {AnsiString(), AnsiString(64, 'A'), AnsiString("\xD1\xC5\xCB\xC5\xCA\xD2"),
          AnsiString("SELECT") + char('\xD2'), AnsiString(" SELECT"), AnsiString("SELECT ")})
        check(s);
    EXPECT_TRUE(IsReserved("rdb$db_key"));
    EXPECT_TRUE(IsReserved("Group_Commit_Wait_Time"));
    EXPECT_FALSE(IsReserved("RDB$DB_KEYS"));
}

TEST(SqlTree, NestingIsBounded) {
    auto repeat = [](const char* s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    // Each limit is tested from both sides, one level inside and one past it. The limits differ by
    // kind: 498 brackets of a value, 497 of a condition, 497 unions and 496 nested joins. Joins
    // nest when their ON parts are gathered at the end, as in "T join U join U on ... on ...";
    // with an ON after each join they form a chain.
    struct {
        const char* name;
        std::string sql;
        bool ok;
    } rows[] = {
        {"brackets_300", "select " + repeat("(", 300) + "1" + repeat(")", 300) + " from T", true},
        // The guard's edge: 498 bracket levels of a value are the most it takes.
        {"brackets_498_at_limit", "select " + repeat("(", 498) + "1" + repeat(")", 498) + " from T",
         true},
        {"brackets_499_past_limit",
         "select " + repeat("(", 499) + "1" + repeat(")", 499) + " from T", false},
        {"brackets_1000", "select " + repeat("(", 1000) + "1" + repeat(")", 1000) + " from T",
         false},
        {"conditions_497_at_limit",
         "select a from T where " + repeat("(", 497) + "a = 1" + repeat(")", 497), true},
        {"conditions_498_past_limit",
         "select a from T where " + repeat("(", 498) + "a = 1" + repeat(")", 498), false},
        {"conditions_1000",
         "select a from T where " + repeat("(", 1000) + "a = 1" + repeat(")", 1000), false},
        {"sub_selects_100",
         repeat("select a from T where a in (", 100) + "select 1 from T" + repeat(")", 100), true},
        {"sub_selects_1000",
         repeat("select a from T where a in (", 1000) + "select 1 from T" + repeat(")", 1000),
         false},
        // Chains of conditions and values are length, not nesting: no limit.
        {"plus_chain_3000", "select 1" + repeat("+1", 3000) + " from T", true},
        {"and_chain_5000", "select a from T where a = 1" + repeat(" and a = 1", 5000), true},
        {"and_chain_20000", "select a from T where a = 1" + repeat(" and a = 1", 20000), true},
        {"or_chain_5000", "select a from T where a = 1" + repeat(" or a = 1", 5000), true},
        {"bracketed_in_blocks_5000",
         "select a from T where ((a in (1, 2))" + repeat(" or (a in (1, 2))", 5000) + ")", true},
        {"minus_chain_5000", "select 1" + repeat("- -1", 5000) + " from T", true},
        {"times_chain_5000", "select 1" + repeat("*1", 5000) + " from T", true},
        {"concat_chain_5000", "select 'a'" + repeat("||'a'", 5000) + " from T", true},
        // A UNION nests the next SELECT: 497 are the most it takes.
        {"unions_497_at_limit", "select a from T" + repeat(" union select a from T", 497), true},
        {"unions_498_past_limit", "select a from T" + repeat(" union select a from T", 498), false},
        {"join_chain_5000", "select T.a from T" + repeat(" join U on U.a = T.a", 5000), true},
        {"join_chain_16000", "select T.a from T" + repeat(" left join U u on u.a = T.a", 16000),
         true},
        // Joins written inside joins nest: 496 levels are the most it takes.
        {"nested_joins_496_at_limit",
         "select T.a from T" + repeat(" join U", 496) + repeat(" on U.a = T.a", 496), true},
        {"nested_joins_497_past_limit",
         "select T.a from T" + repeat(" join U", 497) + repeat(" on U.a = T.a", 497), false},
    };
    for (const auto& r : rows) {
        TDML d(nullptr, nullptr);
        try {
            d.SetText(r.sql);
            // Reached only when parsing succeeded, so a row past its limit fails here.
            EXPECT_TRUE(r.ok) << r.name;
            // Written, walked and read again: the same text.
            AnsiString out = d.GetText();
            // The call goes through the tree even though there are no comments to write, which
            // takes the long chains through one more walk.
            d.UpdateSkipComment(false);
            EXPECT_EQ(d.GetText(), out) << r.name;
            TDML again(nullptr, nullptr);
            // The written text must pass the limit too: brackets added while writing would make a
            // tree at its edge unreadable.
            again.SetText(out);
            EXPECT_EQ(again.GetText(), out) << r.name;
        } catch (const EParserExError& e) {
            EXPECT_FALSE(r.ok) << r.name << ": " << e.what();
            // The 38 characters are the fixed start of the message, which tells the nesting limit
            // from other parse errors.
            EXPECT_EQ(e.Message().substr(0, 38), "Слишком глубокая вложенность выражения"_a)
                << r.name;
        }
    }
}
