/*
 * Supplies the data for checks of the SQL tree: statements paired with the exact text expected
 * back, plus two helpers for nodes built by hand. Round-trip rows pair an input with its
 * regenerated text, and optimiser rows add a list of requested fields. Built rows go through
 * BuildNode, and the text of the resulting node can then go to BuiltStatement, which makes a whole
 * statement of it that Firebird can prepare. The schema has to exist in the database before any of
 * these statements is prepared there. Including the header first matters, since its extern
 * declarations give these const arrays external linkage; without them each would be private to
 * this source.
 */
#include "SqlCases.h"

// The break expected before each regenerated join: a blank, CR LF and another blank. It has to be
// a macro holding a literal, because the rows rely on adjacent literals being joined at compile
// time: "FROM T t" J "INNER JOIN U u" becomes one string. As a macro it also replaces a bare J
// anywhere below, so no identifier of that name can be used here.
#define J " \r\n "

// Out is exact to the blank and the letter case, so rows record quirks too: FIRST 10 SKIP 5 is
// followed by two blanks, and a plain "in" keeps its case while "not in" becomes NOT IN. Some text
// changes on purpose: PLAN vanishes, a bare join becomes INNER JOIN, "starting with" loses its
// WITH, and "- -a" folds to "a". In "a- -1" the blank must survive, because "--" starts a comment
// in SQL. Members are filled by position, and a row that omits the last one gets fbBoth, the
// enumerator with value zero.
const TSqlRoundTrip kSqlRoundTrip[] = {
    // SELECT clause
    {"star", "select * from T", "SELECT * FROM T", fbBoth},
    {"distinct_order_nulls", "select distinct a, b from T where x = 1 order by a desc nulls last",
     "SELECT DISTINCT a, b FROM T WHERE x = 1 ORDER BY a desc nulls last", fbBoth},
    {"first_skip", "select first 10 skip 5 a from T", "SELECT FIRST 10 SKIP 5  a FROM T", fbBoth},
    {"first_distinct", "select first 1 distinct a from T", "SELECT FIRST 1 DISTINCT a FROM T",
     fbBoth},
    {"skip_star", "select skip 2 * from T", "SELECT SKIP 2 * FROM T", fbBoth},
    {"distinct_star", "select distinct * from T", "SELECT DISTINCT * FROM T", fbBoth},
    {"all_items", "select all a from T", "SELECT ALL a FROM T", fbBoth},
    {"qualified_star", "select t.* from T t", "SELECT t.* FROM T t", fbBoth},
    {"aliases", "select a x, b as y, a+b AS z from T", "SELECT a x, b as y, a+b AS z FROM T",
     fbBoth},
    {"fixed_terms", "select user, null, rdb$db_key, 1.5e3, 12, 0.25 from T where a = ?",
     "SELECT USER, NULL, RDB$DB_KEY, 1.5e3, 12, 0.25 FROM T WHERE a = ?", fbBoth},
    {"context_vars", "select current_date, current_timestamp from rdb$database",
     "SELECT current_date, current_timestamp FROM rdb$database", fbBoth},
    // Clauses
    {"plan_dropped", "select a from T plan (T natural) order by a", "SELECT a FROM T ORDER BY a",
     fbBoth},
    {"plan_join", "select t.a from T t, U u plan join (t natural, u natural)",
     "SELECT t.a FROM T t, U u", fbBoth},
    {"plan_sort_merge", "select a from T plan sort merge (T natural)", "SELECT a FROM T", fbBoth},
    {"rows_to", "select a from T rows 1 to 10", "SELECT a FROM T ROWS 1 TO 10", fbBoth},
    {"rows", "select a from T order by a rows 3", "SELECT a FROM T ORDER BY a ROWS 3", fbBoth},
    {"union_all_order", "select a from T union all select b from U order by 1",
     "SELECT a FROM T UNION ALL SELECT b FROM U ORDER BY 1", fbBoth},
    {"union_chain",
     "select a from T union select b from U union all select c from V order by 1 rows 2",
     "SELECT a FROM T UNION SELECT b FROM U UNION ALL SELECT c FROM V ORDER BY 1 ROWS 2", fbBoth},
    {"group_having",
     "select a from T group by a having count(*) > 1 and sum(b) < 10 order by 1 desc",
     "SELECT a FROM T GROUP BY a HAVING count(*) > 1 and sum(b) < 10 ORDER BY 1 desc", fbBoth},
    {"group_two", "select a, b, count(*) from T group by a, b",
     "SELECT a, b, count(*) FROM T GROUP BY a, b", fbBoth},
    {"order_words", "select a from T order by a asc, b descending nulls first, c ascending, 1 desc",
     "SELECT a FROM T ORDER BY a asc, b descending nulls first, c ascending, 1 desc", fbBoth},
    // Joins and FROM items
    {"join_bare", "select t.a from T t join U u on u.id = t.id",
     "SELECT t.a FROM T t" J "INNER JOIN U u ON u.id = t.id", fbBoth},
    {"join_left_outer", "select t.a from T t left outer join U u on t.id = u.id",
     "SELECT t.a FROM T t" J "LEFT OUTER JOIN U u ON t.id = u.id", fbBoth},
    {"join_chain", "select t.a from T t inner join U u on u.id = t.id left join V v on v.id = u.id",
     "SELECT t.a FROM T t" J "INNER JOIN U u ON u.id = t.id" J "LEFT OUTER JOIN V v ON v.id = u.id",
     fbBoth},
    {"join_right", "select t.a from T t right outer join U u on u.id = t.id",
     "SELECT t.a FROM T t" J "RIGHT OUTER JOIN U u ON u.id = t.id", fbBoth},
    {"join_full", "select t.a from T t full join U u on u.id = t.id",
     "SELECT t.a FROM T t" J "FULL OUTER JOIN U u ON u.id = t.id", fbBoth},
    {"join_bracketed_right",
     "select t.a from T t left join (U u join V v on v.id = u.id) on u.id = t.id",
     "SELECT t.a FROM T t" J "LEFT OUTER JOIN (U u" J
     "INNER JOIN V v ON v.id = u.id) ON u.id = t.id",
     fbBoth},
    {"join_nested_right", "select t.a from T t join U u join V v on v.id = u.id on u.id = t.id",
     "SELECT t.a FROM T t" J "INNER JOIN U u" J "INNER JOIN V v ON v.id = u.id ON u.id = t.id",
     fbBoth},
    // A bracketed table keeps its alias inside the brackets (the form itself is not Firebird's).
    {"join_bracketed_table_alias", "select a from T join(u d)on d=d",
     "SELECT a FROM T" J "INNER JOIN (u d) ON d = d", fbNone},
    {"join_top_brackets", "select t.a from (T t join U u on u.id = t.id)",
     "SELECT t.a FROM T t" J "INNER JOIN U u ON u.id = t.id", fbBoth},
    {"from_list", "select t.a, u.b from T t, U u where t.id = u.id",
     "SELECT t.a, u.b FROM T t, U u WHERE t.id = u.id", fbBoth},
    {"procedure", "select * from P(1, 'a') p", "SELECT * FROM P(1,'a') p", fbBoth},
    {"procedure_minus", "select * from P(1 - -2, 'x') p", "SELECT * FROM P(1- -2,'x') p", fbBoth},
    {"derived", "select * from (select a from T) x", "SELECT * FROM (SELECT a FROM T) x", fbBoth},
    {"derived_rows", "select x.a, x.b from (select a, b from T order by a rows 3) x",
     "SELECT x.a, x.b FROM (SELECT a, b FROM T ORDER BY a ROWS 3) x", fbBoth},
    // Value expressions and terms
    {"arith", "select a - b - c, -(a + b), x || y, (select max(id) from T) from T",
     "SELECT a-b-c, -(a+b), x||y, (SELECT max(id) FROM T) FROM T", fbBoth},
    {"minus_minus", "select a - -1 from T", "SELECT a- -1 FROM T", fbBoth},
    {"minus_minus_blank", "select a - - 1, a + -1 from T", "SELECT a- -1, a+ -1 FROM T", fbBoth},
    {"signs", "select -a, - -a, +a, -a*b, -(-a) from T", "SELECT -a, a, a, -a*b, -(-a) FROM T",
     fbBoth},
    {"precedence", "select a/b*c, a-(b-c), (a-b)-c, a*(b+c), (a) from T",
     "SELECT a/b*c, a-(b-c), (a-b)-c, a*(b+c), (a) FROM T", fbBoth},
    {"concat", "select 'a' || 'b' || d from T", "SELECT 'a'||'b'||d FROM T", fbBoth},
    {"functions", "select upper(name), coalesce(a, b, 0), gen_id(g, 1) from T",
     "SELECT upper(name), coalesce(a, b, 0), gen_id(g, 1) FROM T", fbBoth},
    {"aggregates",
     "select count(*), count(distinct id), count(all a), sum(x) s, avg(x), min(x), max(x) from T",
     "SELECT count(*), count(DISTINCT id), count(ALL a), sum(x) s, avg(x), min(x), max(x) FROM T",
     fbBoth},
    {"cast", "select cast(q as numeric(15, 2)), cast(? as integer), cast(d as varchar(10)) from T",
     "SELECT CAST(q AS numeric(15, 2)), CAST(? AS integer), CAST(d AS varchar(10)) FROM T", fbBoth},
    {"string_quote", "select 'it''s', d from T", "SELECT 'it''s', d FROM T", fbBoth},
    {"double_quoted", "select \"abc\" from T", "SELECT \"abc\" FROM T", fbNone},
    {"named_param", "select a from T where a = :p and b = :Id",
     "SELECT a FROM T WHERE a = :p and b = :Id", fbBoth},
    {"case_simple", "select case x when 1 then 2 else 3 end from T",
     "SELECT CASE x WHEN 1 THEN 2 ELSE 3 END FROM T", fbBoth},
    {"case_searched", "select case when a = 1 then 'x' when a = 2 then 'y' else 'z' end from T",
     "SELECT CASE WHEN a = 1 THEN 'x' WHEN a = 2 THEN 'y' ELSE 'z' END FROM T", fbBoth},
    {"case_no_else", "select case when x > 1 then 2 end from T",
     "SELECT CASE WHEN x > 1 THEN 2 END FROM T", fbBoth},
    // Search conditions
    {"or_and", "select a from T where a = 1 or b = 2 and c = 3",
     "SELECT a FROM T WHERE a = 1 or b = 2 and c = 3", fbBoth},
    {"bracketed_value", "select a from T where (a + b) > 2 and (a > 2)",
     "SELECT a FROM T WHERE (a+b) > 2 and (a > 2)", fbBoth},
    {"bracketed_or", "select a from T where a = 1 or (b = 2 and c = 3)",
     "SELECT a FROM T WHERE a = 1 or (b = 2 and c = 3)", fbBoth},
    {"not_is_null", "select a from T where not a is null", "SELECT a FROM T WHERE not a IS NULL",
     fbBoth},
    {"not_bracketed", "select a from T where not (a = 1 or b = 2)",
     "SELECT a FROM T WHERE not (a = 1 or b = 2)", fbBoth},
    {"comparisons",
     "select a from T where a <> 1 and b != 2 and c >= 3 and d <= 'x' and x < 1 and y > 2 and q !< "
     "1 and id !> 2",
     "SELECT a FROM T WHERE a <> 1 and b != 2 and c >= 3 and d <= 'x' and x < 1 and y > 2 and q !< "
     "1 and id !> 2",
     fbBoth},
    {"in_lists", "select a from T where x not in (1, 2, 3) and a in (?, 3) and b in (1)",
     "SELECT a FROM T WHERE x NOT IN (1, 2, 3) and a in (?, 3) and b in (1)", fbBoth},
    {"in_select", "select a from T where x in (select id from U)",
     "SELECT a FROM T WHERE x in (SELECT id FROM U)", fbBoth},
    {"between", "select a from T where x between 1 and 5 and y not between 1 and 2",
     "SELECT a FROM T WHERE x between 1 AND 5 and y NOT BETWEEN 1 AND 2", fbBoth},
    {"like_escape", "select a from T where d like 'x%' escape '!' and d not like 'z'",
     "SELECT a FROM T WHERE d like 'x%' ESCAPE '!' and d NOT LIKE 'z'", fbBoth},
    {"similar", "select a from T where d similar to 'a%' and d not similar to 'y' escape '!'",
     "SELECT a FROM T WHERE d SIMILAR TO 'a%' and d NOT SIMILAR TO 'y' ESCAPE '!'", fbBoth},
    {"containing_starting",
     "select a from T where d containing 'x' and name starting with :p and d not starting with 'z' "
     "and d not containing 'q'",
     "SELECT a FROM T WHERE d containing 'x' and name starting :p and d NOT STARTING 'z' and d NOT "
     "CONTAINING 'q'",
     fbBoth},
    {"is_not_null", "select a from T where a is not null", "SELECT a FROM T WHERE a IS NOT NULL",
     fbBoth},
    {"exists_singular",
     "select a from T where exists (select 1 from U) and not singular (select 1 from U where U.id "
     "= T.id)",
     "SELECT a FROM T WHERE exists (SELECT 1 FROM U) and not singular (SELECT 1 FROM U WHERE U.id "
     "= T.id)",
     fbBoth},
    {"quantified",
     "select a from T where a = any (select id from U) and b > all (select id from U) and c <> "
     "some (select id from U)",
     "SELECT a FROM T WHERE a = any (SELECT id FROM U) and b > all (SELECT id FROM U) and c <> "
     "some (SELECT id FROM U)",
     fbBoth},
    {"subselect_left", "select a from T where (select count(*) from U where U.a = T.a) > 0",
     "SELECT a FROM T WHERE (SELECT count(*) FROM U WHERE U.a = T.a) > 0", fbBoth},
    {"subselect_left_bracketed", "select a from T where ((select count(*) from U) > 0)",
     "SELECT a FROM T WHERE ((SELECT count(*) FROM U) > 0)", fbBoth},
    {"case_left", "select a from T where (case when x = 1 then 1 end) = 1",
     "SELECT a FROM T WHERE (CASE WHEN x = 1 THEN 1 END) = 1", fbBoth},
    {"case_left_bare", "select a from T where case when a = 1 then 1 else 0 end = 1",
     "SELECT a FROM T WHERE CASE WHEN a = 1 THEN 1 ELSE 0 END = 1", fbBoth},
    {"bracketed_in_left", "select a from T where (a) in (1, 2) and (a + 1) * 2 = b",
     "SELECT a FROM T WHERE (a) in (1, 2) and (a+1)*2 = b", fbBoth},
    {"negative_literals", "select a from T where x = -1 and y = - 1 and q = -1.5",
     "SELECT a FROM T WHERE x = -1 and y = -1 and q = -1.5", fbBoth},
    {"regexp_like", "select a from T where regexp_like(d, 'x')",
     "SELECT a FROM T WHERE REGEXP_LIKE(d, 'x')", fbNone},
    // INSERT, UPDATE, DELETE and others
    {"insert_values", "insert into T(a,b) values (1,2)", "INSERT INTO T(a, b) VALUES (1, 2)",
     fbBoth},
    {"insert_select", "insert T select * from U", "INSERT INTO T SELECT * FROM U", fbOutput},
    {"insert_select_where", "insert into T(a, b) select a, b from U where x = 1",
     "INSERT INTO T(a, b) SELECT a, b FROM U WHERE x = 1", fbBoth},
    {"insert_no_columns", "insert into T(id, d, a) values (1, 'x', null)",
     "INSERT INTO T(id, d, a) VALUES (1, 'x', NULL)", fbBoth},
    {"update", "update T t set t.a = 1, b = 2 where c = 3",
     "UPDATE T t SET t.a = 1, b = 2 WHERE c = 3", fbBoth},
    {"update_expr", "update T set a = a + 1", "UPDATE T SET a = a+1", fbBoth},
    {"update_subselect", "update T set a = (select max(b) from U), b = null where id = ?",
     "UPDATE T SET a = (SELECT max(b) FROM U), b = NULL WHERE id = ?", fbBoth},
    {"delete_alias", "delete from T t where t.id = 1", "DELETE FROM T t WHERE t.id = 1", fbBoth},
    {"delete_all", "delete from T", "DELETE FROM T", fbBoth},
    {"other_statement", "EXECUTE PROCEDURE P2", "EXECUTE PROCEDURE P2", fbBoth},
};

// Computed here because only this source sees the array's bound; the header declares it without
// one, so sizeof cannot be applied elsewhere. The row count follows the table by itself when rows
// are added. It is a constant expression, so the value is ready before any dynamic initialiser
// runs, even one in another source file.
const size_t kSqlRoundTripCount = sizeof kSqlRoundTrip / sizeof kSqlRoundTrip[0];

// Kept items stay in statement order, not request order, and positions follow them. In
// group_position_last the request "c, s, a" leaves "a, c, sum(q) s", so in GROUP BY 3, 1, 2 the 3
// becomes 2, the 1 stays, and the removed b is written by name: "GROUP BY 2, 1, b". An aggregate
// asked for over a plain column takes that column's name as its alias, and the plain items left
// beside it form the GROUP BY. Unknown fields are reported in a leading comment ended by CR LF,
// which is part of the expected text.
const TSqlOptimCase kSqlOptim[] = {
    {"renumber_order", "select a, b, q from T order by 3, 1", "a, q",
     "SELECT a, q FROM T ORDER BY 2, 1"},
    {"aggregate", "select a, b, q from T", "a, sum(q)", "SELECT a, sum(q) q FROM T GROUP BY a"},
    {"aggregate_name_as_written", "select a, q from T", "a, SUM(q)",
     "SELECT a, SUM(q) q FROM T GROUP BY a"},
    {"missing_field", "select a, b from T", "a, zz",
     "/* Отсутствующие поля zz */\r\nSELECT a FROM T"},
    {"commas_cleaned", "select a, b, c from T", ", a,, b ,", "SELECT a, b FROM T"},
    {"alias_key", "select a x, b from T", "x", "SELECT a x FROM T"},
    {"order_column", "select a, b from T order by b, a", "a", "SELECT a FROM T ORDER BY a"},
    {"order_position_removed", "select a, b from T order by 2", "a", "SELECT a FROM T"},
    {"group_by_aggregated_removed", "select a, q from T group by a, q", "a, sum(q)",
     "SELECT a, sum(q) q FROM T GROUP BY a"},
    {"star_lists_everything", "select * from T", "b, a",
     "/* Отсутствующие поля a, b */\r\nSELECT * FROM T"},
    {"union_untouched", "select a, b from T union select a, b from U", "a",
     "SELECT a, b FROM T UNION SELECT a, b FROM U"},
    {"tables_dropped_too", "select t.a, u.b from T t left join U u on u.id = t.id", "a",
     "SELECT t.a FROM T t"},
    // An ungrouped aggregate query stays one row: an aggregate item stays when the
    // request would take them all; one requested aggregate, or HAVING, is enough.
    {"ungrouped_aggregate_kept", "select count(*) n, 1 one from T", "one",
     "SELECT count(*) n, 1 one FROM T"},
    {"ungrouped_aggregate_first_kept", "select 1 one, max(a) m, count(*) n from T", "one",
     "SELECT 1 one, max(a) m FROM T"},
    {"ungrouped_aggregate_requested", "select count(*) n, sum(q) s, 1 one from T", "one, s",
     "SELECT sum(q) s, 1 one FROM T"},
    {"ungrouped_aggregate_having", "select 1 one, count(*) n from T having count(*) > 0", "one",
     "SELECT 1 one FROM T HAVING count(*) > 0"},
    {"ungrouped_aggregate_by_request", "select count(*) n, 1 q from T", "sum(q)",
     "SELECT sum(1) q FROM T"},
    // ORDER BY items that are aggregated now are left out.
    {"order_column_aggregated", "select t.a, t.q from T t order by t.q, t.a", "a, sum(q)",
     "SELECT t.a, sum(t.q) q FROM T t GROUP BY t.a ORDER BY t.a"},
    {"order_position_aggregated", "select a, q from T order by 2, 1", "a, sum(q)",
     "SELECT a, sum(q) q FROM T GROUP BY a ORDER BY 1"},
    // GROUP BY positions follow the items as ORDER BY's do; a removed grouped column
    // is grouped by name, a grouped expression stays in the select list.
    {"group_positions_renumbered", "select a, b, sum(q) s from T group by 1, 2", "b, s",
     "SELECT b, sum(q) s FROM T GROUP BY a, 1"},
    {"group_position_expression_kept", "select a+b x, c, sum(q) s from T group by 1, 2", "c, s",
     "SELECT a+b x, c, sum(q) s FROM T GROUP BY 1, 2"},
    {"group_position_last", "select a, b, c, sum(q) s from T group by 3, 1, 2", "c, s, a",
     "SELECT a, c, sum(q) s FROM T GROUP BY 2, 1, b"},
    {"group_position_aggregated", "select a, q from T group by 1, 2", "a, sum(q)",
     "SELECT a, sum(q) q FROM T GROUP BY 1"},
    // The grouping takes the columns of plain items, not those inside their aggregates
    // or sub-selects.
    {"grouping_skips_aggregates", "select count(b) n, 1 k from T", "n, sum(k)",
     "SELECT count(b) n, sum(1) k FROM T"},
    // A statement that limits its rows keeps the order that picks them.
    {"first_keeps_order", "select first 1 a, b from T order by b", "a",
     "SELECT FIRST 1  a FROM T ORDER BY b"},
    {"rows_keeps_order_position", "select a, b from T order by 2 rows 3", "a",
     "SELECT a, b FROM T ORDER BY 2 ROWS 3"},
    {"skip_keeps_order_alias", "select skip 2 a, b + 1 x from T order by x, a", "a",
     "SELECT SKIP 2  a, b+1 x FROM T ORDER BY x, a"},
    {"first_drops_aggregated_order", "select first 5 a, q from T order by q", "a, sum(q)",
     "SELECT FIRST 5  a, sum(q) q FROM T GROUP BY a"},
    // An ORDER BY column is the requested one only as its own table's.
    {"order_column_of_another_table",
     "select t.a, u.a ua from T t left join U u on u.id = t.id order by u.a", "a",
     "SELECT t.a FROM T t"},
    {"order_column_same_table",
     "select t.a, u.a ua from T t left join U u on u.id = t.id order by t.a", "a",
     "SELECT t.a FROM T t ORDER BY t.a"},
    // LIST aggregates, and so does a sub-select over the outer query's columns only.
    {"list_is_an_aggregate", "select list(b) l, 1 one from T", "one",
     "SELECT list(b) l, 1 one FROM T"},
    {"outer_aggregate_in_sub_select", "select (select max(T.q) from rdb$database) m, 1 one from T",
     "one", "SELECT (SELECT max(T.q) FROM rdb$database) m, 1 one FROM T"},
    {"inner_aggregate_in_sub_select",
     "select (select max(U.q) from U where U.a = T.a) m, 1 one from T", "one",
     "SELECT 1 one FROM T"},
    {"grouping_skips_sub_selects", "select a, (select max(b) from U where U.a = T.a) m, q from T",
     "a, m, sum(q)",
     "SELECT a, (SELECT max(b) FROM U WHERE U.a = T.a) m, sum(q) q FROM T GROUP BY a"},
};

const size_t kSqlOptimCount = sizeof kSqlOptim / sizeof kSqlOptim[0];

// Brackets are expected where dropping them would change the value or the parse. With 10, 4 and 1,
// "a-(b-c)" is 7 but "a-b-c" is 5. "a*(b/c)" keeps its brackets because integer division
// truncates: 2*(3/2) is 2, while 2*3/2 is 3. "a*b*c" and "a+b-c" need none. Operands that already
// have brackets must not gain a second pair, as bracketed_kept shows. The operator's case is
// expected back as given, so rows use both "and" and "AND".
const TSqlBuilt kSqlBuilt[] = {
    // Conditions: OR under AND or NOT, AND under NOT, NOT under NOT.
    {"or_under_and_left", true, "and", "a = 1 or b = 2", "c = 3", false,
     "(a = 1 or b = 2) and c = 3"},
    {"or_under_and_right", true, "AND", "c = 3", "a = 1 or b = 2", false,
     "c = 3 AND (a = 1 or b = 2)"},
    {"and_under_or", true, "or", "a = 1 and b = 2", "c = 3", false, "a = 1 and b = 2 or c = 3"},
    {"and_under_and", true, "and", "a = 1 and b = 2", "c = 3 and d = 'x'", false,
     "a = 1 and b = 2 and c = 3 and d = 'x'"},
    {"or_under_or_right", true, "or", "a = 1", "b = 2 or c = 3", false, "a = 1 or b = 2 or c = 3"},
    {"and_under_not", true, "not", "a = 1 and b = 2", nullptr, false, "not (a = 1 and b = 2)"},
    {"or_under_not", true, "NOT", "a = 1 or b = 2", nullptr, false, "NOT (a = 1 or b = 2)"},
    {"not_under_not", true, "not", "not a = 1", nullptr, false, "not (not a = 1)"},
    {"predicate_under_not", true, "not", "a is null", nullptr, false, "not a IS NULL"},
    {"bracketed_kept", true, "and", "(a = 1 or b = 2)", "c = 3", false,
     "(a = 1 or b = 2) and c = 3"},
    // Values: "+" and "-" under "*", "/" and "||"; a same-strength right operand of "-" and "/".
    {"plus_under_times_left", false, "*", "a+b", "c", false, "(a+b)*c"},
    {"minus_under_times_right", false, "*", "c", "a-b", false, "c*(a-b)"},
    {"plus_under_divide", false, "/", "a", "b+c", false, "a/(b+c)"},
    {"times_under_divide_right", false, "/", "a", "b*c", false, "a/(b*c)"},
    {"divide_under_divide_right", false, "/", "a", "b/c", false, "a/(b/c)"},
    {"divide_under_times_right", false, "*", "a", "b/c", false, "a*(b/c)"},
    {"divide_under_times_left", false, "*", "a/b", "c", false, "a/b*c"},
    {"times_under_times_right", false, "*", "a", "b*c", false, "a*b*c"},
    {"plus_under_minus_right", false, "-", "a", "b+c", false, "a-(b+c)"},
    {"minus_under_minus_right", false, "-", "a", "b-c", false, "a-(b-c)"},
    {"minus_under_minus_left", false, "-", "a-b", "c", false, "a-b-c"},
    {"minus_under_plus_right", false, "+", "a", "b-c", false, "a+b-c"},
    {"times_under_minus_right", false, "-", "a", "b*c", false, "a-b*c"},
    {"plus_under_concat", false, "||", "d", "b+c", false, "d||(b+c)"},
    {"concat_under_concat_right", false, "||", "d", "d||d", false, "d||d||d"},
    {"sign_over_plus", false, "", "a+b", nullptr, true, "-(a+b)"},
    {"sign_over_times", false, "", "a*b", nullptr, true, "-a*b"},
    {"signed_operation", false, "+", "a", "b", true, "-(a+b)"},
    {"sign_under_times", false, "*", "a", "-b", false, "a*(-b)"},
    {"sign_under_minus", false, "-", "a", "-1", false, "a- -1"},
};

const size_t kSqlBuiltCount = sizeof kSqlBuilt / sizeof kSqlBuilt[0];

// Builds one operation node bottom-up: the operator first, then each operand from its text, each
// handed to the node by moving its unique_ptr. It adds no brackets itself, so any in the node's
// text that the operands lack come from the tree classes; that is what the rows test. The caller
// owns the result and deletes it through TSqlObject, operands included as long as the node holds
// them.
std::unique_ptr<TSqlObject> BuildNode(const TSqlBuilt& b) {
    // Made before the branch because both kinds of node take the same operator class. Just one
    // path moves it out, and at most once; for a value row with an empty Op it is never attached
    // and is freed on return.
    auto op = std::make_unique<TOperator>(nullptr, nullptr);
    // Set directly as the row spells it, without a change of case, so "AND" and "and" reach the
    // node as different texts.
    op->Text = b.Op;
    // Negated is not read on this path, so setting it in a condition row has no effect; negation
    // is written as the operator "not" instead. Op is not tested for being empty here either, so a
    // condition row needs a real operator.
    if (b.Condition) {
        auto n = std::make_unique<TBooleanExpression>(nullptr, nullptr);
        n->SetOperator(std::move(op));
        // The operand is a separate root while its text is set, and only then joins the node. The
        // text "a = 1 or b = 2" is therefore handled as a complete condition, with no knowledge
        // that it will stand under an "and".
        auto left = std::make_unique<TBooleanExpression>(nullptr, nullptr);
        left->SetText(b.Left);
        n->SetLeftExpr(std::move(left));
        // NOT has a single operand, kept on the left, so "not" over "a is null" comes with a null
        // Right. The right setter is then not called at all and the node keeps whatever its
        // constructor gave it.
        if (b.Right) {
            auto right = std::make_unique<TBooleanExpression>(nullptr, nullptr);
            right->SetText(b.Right);
            n->SetRightExpr(std::move(right));
        }
        // The local pointer is moved, not copied, into the return type, which also converts it
        // from the derived class to the base.
        return n;
    }
    auto n = std::make_unique<TMathExpression>(nullptr, nullptr);
    n->Set_Type(0);
    // The sign belongs to the whole node, not to its left operand: "a" + "b" with Negated is
    // expected as "-(a+b)", not "-a+b". A minus written in an operand's text, such as "-b" under
    // "*", is a different case; it arrives through SetText and leaves this flag false.
    n->Negated = b.Negated;
    // Op is dereferenced, so it must never be null; an empty string is the marker for a node
    // without an operator. Such a node is just a sign over its left operand: Left "a+b" with
    // Negated set gives "-(a+b)". The operator is then cleared explicitly instead of attaching one
    // with empty text.
    if (*b.Op)
        n->SetOperator(std::move(op));
    else
        n->SetOperator(nullptr);
    // Filled for every value row, including a bare sign, where it holds the whole signed
    // expression. Left must therefore not be null, unlike Right.
    auto left = std::make_unique<TMathExpression>(nullptr, nullptr);
    left->SetText(b.Left);
    n->SetLeftExpr(std::move(left));
    // In the value rows a null Right goes together with an empty Op. The code does not enforce
    // this pairing, so a new row has to keep it.
    if (b.Right) {
        auto right = std::make_unique<TMathExpression>(nullptr, nullptr);
        right->SetText(b.Right);
        n->SetRightExpr(std::move(right));
    } else {
        // Clears the right side explicitly, where the condition path leaves it alone.
        n->SetRightExpr(nullptr);
    }
    return n;
}

// Reads only Condition from the row; the expression comes from the text argument. A caller can
// thus pass the text the node really produced, and not the expected Out.
AnsiString BuiltStatement(const TSqlBuilt& b, const AnsiString& text) {
    // A condition cannot stand alone in a select list, so it goes after WHERE, while a value
    // becomes the only select item: "a- -1" gives "SELECT a- -1 FROM T". The names in the operands
    // must be columns of T. Each sum has the AnsiString as an operand of its first "+", which is
    // needed because two plain literals cannot be added.
    return b.Condition ? "SELECT a FROM T WHERE " + text : "SELECT " + text + " FROM T";
}

// One column list for every table, so statements that pair tables match in number and type of
// columns: "INSERT INTO T SELECT * FROM U" and unions of T and U depend on it. Types follow use in
// the rows: D is text for LIKE and "||", Q is numeric for sums. A column used by a new row has to
// be added here. Every line but the last must end in its backslash, with nothing after it.
#define COLS                                                                              \
    "(ID INTEGER, A INTEGER, B INTEGER, C INTEGER, D VARCHAR(20), X INTEGER, Y INTEGER, " \
    "Q NUMERIC(15, 2), NAME VARCHAR(40), BID INTEGER)"

// Each element is one complete statement and must be executed whole; splitting at semicolons would
// break the body of P. No statement refers to an object made by another, so their order is free. P
// ends its row with SUSPEND, which lets it be read by "select * from P(1, 'a') p", and P2 takes no
// arguments so that "EXECUTE PROCEDURE P2" is valid. G serves gen_id(g, 1), since Firebird folds
// unquoted names to capitals.
const char* const kSqlSchema[] = {
    "CREATE TABLE T " COLS,
    "CREATE TABLE U " COLS,
    "CREATE TABLE V " COLS,
    "CREATE TABLE A " COLS,
    "CREATE TABLE B " COLS,
    "CREATE TABLE C " COLS,
    "CREATE TABLE D " COLS,
    "CREATE SEQUENCE G",
    "CREATE PROCEDURE P (I INTEGER, S VARCHAR(10)) RETURNS (ID INTEGER, X INTEGER) AS "
    "BEGIN ID = I; X = I; SUSPEND; END",
    "CREATE PROCEDURE P2 AS BEGIN END",
};

// Counts array elements, not source lines: P is written as two adjacent literals but is one
// statement, so the total is 10. A comma lost between two entries would still compile, join them
// into one string and lower this count.
const size_t kSqlSchemaCount = sizeof kSqlSchema / sizeof kSqlSchema[0];
