find_package(SQLite3 REQUIRED)
target_link_libraries(bench_relorder PRIVATE SQLite::SQLite3)
