find_package(SQLite3 REQUIRED)
target_link_libraries(bench_staticsapi PRIVATE SQLite::SQLite3)
