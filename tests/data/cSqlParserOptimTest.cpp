// Rewriting through the SQL tree: dropping unused joined tables, removing "1 = 1",
// cutting a SELECT to requested fields, splitting IN lists.
#include "SqlCases.h"
#include "data/cSqlParser.h"

// Feeds SQL to the rewriting functions and compares the regenerated text character by character.
// SqlOptimTables and SqlOptim take text and return text; for the length of a call they put the
// given parameter sign into the global ParamChar, which must read ":" again afterwards, whether
// the call returned or threw. BreakInBlock instead changes a parsed condition in place and tells
// by its result whether it did. A refused rewrite shows as an ESQLObject with an exact message,
// while BreakInBlock answers false and leaves the condition as it was.
TEST(SqlRewrite, OptimTables) {
    // An unused LEFT JOIN goes, while an unused INNER JOIN stays because it may filter rows,
    // unless its alias ends in "___". Use is followed through the ON conditions: in chain_dropped
    // C is used by nobody, and without C nobody needs B; in used_by_needed_join the column c.z
    // needs C, whose ON needs B, so both stay. "1 = 1" is removed as an operand of "and" or as the
    // whole condition, but not under "or", where it decides the result. A UNION is left alone
    // altogether.
    struct {
        const char* name;
        const char* in;
        const char* out;
    } rows[] = {
        {"left_unused", "select a.x from A a left join B b on b.id = a.bid", "SELECT a.x FROM A a"},
        {"inner_kept", "select a.x from A a inner join B b on b.id = a.bid",
         "SELECT a.x FROM A a \r\n INNER JOIN B b ON b.id = a.bid"},
        {"left_used", "select a.x, b.y from A a left join B b on b.id = a.bid",
         "SELECT a.x, b.y FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid"},
        {"underscore_alias_inner", "select a.x from A a join B b___ on b___.id = a.bid",
         "SELECT a.x FROM A a"},
        {"used_by_needed_join",
         "select c.z from A a left join B b on b.id = a.bid left join C c on c.id = b.cid",
         "SELECT c.z FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid \r\n LEFT OUTER JOIN C c ON "
         "c.id = b.cid"},
        {"chain_dropped",
         "select a.x from A a left join B b on b.id = a.bid left join C c on c.id = b.cid",
         "SELECT a.x FROM A a"},
        {"used_in_where", "select a.x from A a left join B b on b.id = a.bid where b.y = 1",
         "SELECT a.x FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid WHERE b.y = 1"},
        {"used_in_subselect",
         "select a.x from A a left join B b on b.id = a.bid where exists (select 1 from C where "
         "C.id = b.y)",
         "SELECT a.x FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid WHERE exists (SELECT 1 FROM "
         "C WHERE C.id = b.y)"},
        // ORDER BY is walked too: a table used only there stays.
        {"used_in_order_by", "select a.x from A a left join B b on b.id = a.bid order by b.y",
         "SELECT a.x FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid ORDER BY b.y"},
        // A column without qualifier may be B's: nothing is dropped.
        {"unqualified_column", "select a.x, y from A a left join B b on b.id = a.bid",
         "SELECT a.x, y FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid"},
        {"right_optional_side", "select b.y from A a right join B b on b.id = a.bid",
         "SELECT b.y FROM A a \r\n RIGHT OUTER JOIN B b ON b.id = a.bid"},
        {"name_as_qualifier", "select A.x from A left join B on B.id = A.bid", "SELECT A.x FROM A"},
        {"star_untouched", "select * from A a left join B b on b.id = a.bid",
         "SELECT * FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid"},
        {"inner_side_dropped",
         "select a.x from A a left join B b on b.id = a.bid left join C c___ on c___.id = a.cid",
         "SELECT a.x FROM A a"},
        {"procedure_needs_on",
         "select p.x from A a left join B b on b.id = a.bid left join P(1) p on p.id = b.pid",
         "SELECT p.x FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid \r\n LEFT OUTER JOIN P(1) p "
         "ON p.id = b.pid"},
        {"one_eq_one_and", "select a.x from A a where 1 = 1 and a.x = 2",
         "SELECT a.x FROM A a WHERE a.x = 2"},
        {"one_eq_one_alone", "select a.x from A a where 1 = 1", "SELECT a.x FROM A a"},
        {"one_eq_one_or", "select a.x from A a where 1 = 1 or a.x = 2",
         "SELECT a.x FROM A a WHERE 1 = 1 or a.x = 2"},
        {"one_eq_one_deep", "select a.x from A a where a.y = 1 and (1 = 1 and a.x = 2)",
         "SELECT a.x FROM A a WHERE a.y = 1 and (a.x = 2)"},
        {"one_eq_one_twice", "select a.x from A a where 1 = 1 and 1 = 1 and a.x = 2",
         "SELECT a.x FROM A a WHERE a.x = 2"},
        {"union_untouched",
         "select a.x from A a left join B b on b.id = a.bid where 1 = 1 union select 1 from C",
         "SELECT a.x FROM A a \r\n LEFT OUTER JOIN B b ON b.id = a.bid WHERE 1 = 1 UNION SELECT 1 "
         "FROM C"},
        {"comments_kept", "select /*k*/ a.x from A a left join B b on b.id = a.bid",
         "SELECT /*k*/ a.x FROM A a"},
        {"macro_param", "select a.x from A a where a.id = ~Id",
         "SELECT a.x FROM A a WHERE a.id = ~Id"},
    };
    for (const auto& r : rows) {
        try {
            // The rows run with "~" as the parameter sign because macro_param needs it; the others
            // contain no parameter.
            EXPECT_EQ(SqlOptimTables(r.in, "~"), r.out) << r.name;
        } catch (const Exception& e) {
            ADD_FAILURE() << r.name << ": " << e.what();
        }
    }
    EXPECT_EQ(ParamChar, ":");  // restored

    // A long join chain is taken apart and dropped without recursion.
    std::string chain = "select a.x from A a";
    // Each alias b0 to b4999 is joined to "a" alone, so no join keeps another one in use.
    for (int i = 0; i < 5000; ++i)
        chain += " left join B b" + std::to_string(i) + " on b" + std::to_string(i) + ".id = a.bid";
    EXPECT_EQ(SqlOptimTables(chain, ":"), "SELECT a.x FROM A a");
    // One use of the last alias keeps that join and still drops the 4,999 before it, so the
    // survivor has to be attached to A directly.
    EXPECT_EQ(
        SqlOptimTables(chain + " where b4999.y = 1", ":"),
        "SELECT a.x FROM A a \r\n LEFT OUTER JOIN B b4999 ON b4999.id = a.bid WHERE b4999.y = 1");
}

TEST(SqlRewrite, Optim) {
    for (size_t i = 0; i < kSqlOptimCount; ++i) {
        const TSqlOptimCase& r = kSqlOptim[i];
        try {
            // The same table is prepared on the Firebird server by another test, so a new row
            // there must be valid SQL for the engine as well as match its expected text here.
            EXPECT_EQ(SqlOptim(AnsiFromUtf8(r.In), r.Fields, ":"), AnsiFromUtf8(r.Out)) << r.Name;
        } catch (const Exception& e) {
            ADD_FAILURE() << r.Name << ": " << e.what();
        }
    }
    // Fields that are asked for with an aggregate are the delicate ones. In
    // aggregate_of_outer_aggregate the sub-select computes max(T.q) over the outer table's column,
    // so the aggregate belongs to the outer query, and sum(m) would nest one aggregate in another.
    struct {
        const char* name;
        const char* in;
        const char* fields;
        const char* msg;
    } errs[] = {
        {"not_select", "delete from T", "a", "Это не select"},
        {"nothing_left", "select a from T", "b", "Не осталось полей в запросе"},
        {"bad_order_by", "select a from T order by upper(a)", "a", "Некорректный order by"},
        // No sound rewrite: an aggregate of an aggregate, an alias that is a reserved word.
        {"aggregate_of_aggregate", "select a, max(q) m from T group by a", "a, sum(m)",
         "Поле m уже агрегатное: агрегат над ним невозможен"},
        {"aggregate_of_count", "select count(*) n from T", "sum(n)",
         "Поле n уже агрегатное: агрегат над ним невозможен"},
        {"reserved_alias", "select a, size from T", "a, sum(size)",
         "Поле size нельзя записать псевдонимом: это зарезервированное слово"},
        {"reserved_by_the_server", "select a, year from T", "a, sum(year)",
         "Поле year нельзя записать псевдонимом: это зарезервированное слово"},
        {"aggregate_of_list", "select a, list(b) l from T group by a", "a, max(l)",
         "Поле l уже агрегатное: агрегат над ним невозможен"},
        {"aggregate_of_outer_aggregate", "select (select max(T.q) from rdb$database) m from T",
         "sum(m)", "Поле m уже агрегатное: агрегат над ним невозможен"},
    };
    for (const auto& r : errs) {
        try {
            SqlOptim(r.in, r.fields, ":");
            ADD_FAILURE() << r.name;
        } catch (const ESQLObject& e) {
            EXPECT_EQ(e.Message(), AnsiFromUtf8(r.msg)) << r.name;
            // A refused rewrite names no place in the text: StartPos is -1, where the lexer's
            // errors give a position counted from 1.
            EXPECT_EQ(e.StartPos, -1);
        }
    }
    // ParamChar comes back also after a failure.
    EXPECT_THROW(SqlOptim("select a from T where a = @p", "b", "@"), ESQLObject);
    EXPECT_EQ(ParamChar, ":");
}

TEST(SqlRewrite, BreakInBlock) {
    // Blocks of IN are joined by "or", since a value may be in any of them; blocks of NOT IN are
    // joined by "and", since it must be outside all of them. Five items by two give blocks of 2, 2
    // and 1. The outer brackets keep the group a single operand if an "and" stands next to it.
    // Nothing is split when the list is no longer than the block, the size is 0, or there is no
    // list of items.
    struct {
        const char* name;
        const char* in;
        Integer size;
        bool done;
        const char* out;
    } rows[] = {
        {"in_five_by_two", "x IN (1, 2, 3, 4, 5)", 2, true,
         "((x IN (1, 2)) or (x IN (3, 4)) or (x IN (5)))"},
        {"not_in", "x not in (1, 2, 3)", 2, true, "((x NOT IN (1, 2)) and (x NOT IN (3)))"},
        {"not_larger", "x in (1, 2, 3)", 3, false, "x in (1, 2, 3)"},
        {"zero_block", "x in (1, 2, 3)", 0, false, "x in (1, 2, 3)"},
        {"not_in_list", "x = 1", 1, false, "x = 1"},
        {"sub_select", "x in (select id from T)", 0, false, "x in (SELECT id FROM T)"},
    };
    for (const auto& r : rows) {
        TBooleanExpression e(nullptr, nullptr);
        e.SetText(r.in);
        EXPECT_EQ(BreakInBlock(&e, r.size), r.done) << r.name;
        // The text is compared for unsplit rows too, which shows that a false answer left the tree
        // alone.
        EXPECT_EQ(e.GetText(), r.out) << r.name;
    }
    // Past the nesting guard's reach: 5,000 blocks are an OR chain, not nesting.
    struct {
        const char* name;
        Integer items, size, blocks;
    } many[] = {
        {"blocks_5000", 10000, 2, 5000},
        {"blocks_20000", 20000, 1, 20000},
    };
    for (const auto& r : many) {
        std::string in = "x in (", out = "(";
        for (Integer i = 1; i <= r.items; ++i) in += (i > 1 ? ", " : "") + std::to_string(i);
        in += ")";
        for (Integer i = 1; i <= r.items; ++i) {
            // With size 2 the items 1, 3 and 5 open a block; every later block puts " or " in
            // front of itself.
            bool first = (i - 1) % r.size == 0;
            if (first)
                out += std::string(i > 1 ? " or " : "") + "(x in (";
            else
                out += ", ";
            out += std::to_string(i);
            // The last item closes its block even when the block is not full.
            if (i % r.size == 0 || i == r.items) out += "))";
        }
        out += ")";
        TBooleanExpression e(nullptr, nullptr);
        e.SetText(in);
        try {
            EXPECT_TRUE(BreakInBlock(&e, r.size)) << r.name;
        } catch (const Exception& ex) {
            ADD_FAILURE() << r.name << ": " << ex.what();
            // After a failed split the checks below would only report the same failure again.
            continue;
        }
        EXPECT_EQ(e.GetText(), out) << r.name;
        EXPECT_EQ(e.Operator()->Text, "or") << r.name;
        // The blocks hang on the left spine of the OR chain.
        Integer blocks = 1;
        for (auto* n = &e; n->Operator() && n->Operator()->Text == "or";
             n = static_cast<TBooleanExpression*>(n->LeftExpr()))
            ++blocks;
        EXPECT_EQ(blocks, r.blocks) << r.name;
    }

    // In place inside a statement; the split text still parses.
    TSelectStatement s(nullptr, nullptr);
    s.SetText("select a from T where a in (:p, 2, 3)");
    // The live condition node is passed, so the statement writes the split list without being
    // given its condition anew.
    EXPECT_TRUE(BreakInBlock(s.WhereClause()->Condition(), 2));
    EXPECT_EQ(s.GetText(), "SELECT a FROM T WHERE ((a in (:p, 2)) or (a in (3)))");
}
