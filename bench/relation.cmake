find_package(SQLite3 REQUIRED)
target_link_libraries(bench_relation PRIVATE SQLite::SQLite3)
