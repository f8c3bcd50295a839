find_package(SQLite3 REQUIRED)
target_link_libraries(bench_relwalks PRIVATE SQLite::SQLite3)
