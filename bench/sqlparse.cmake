# libpg_query (Debian libpg-query-dev): PostgreSQL's parser, the peer of the SQL tree.
find_library(ZV_PG_QUERY_LIB pg_query REQUIRED)
find_path(ZV_PG_QUERY_INCLUDE pg_query.h REQUIRED)
target_include_directories(bench_sqlparse PRIVATE ${ZV_PG_QUERY_INCLUDE})
target_link_libraries(bench_sqlparse PRIVATE ${ZV_PG_QUERY_LIB})
