# The query source of the benchmark is the tests' Firebird source dataset; the client
# library itself must be present.
find_library(ZV_BENCH_FBCLIENT fbclient REQUIRED)
target_link_libraries(bench_staticpump PRIVATE ${ZV_BENCH_FBCLIENT})
target_include_directories(bench_staticpump PRIVATE ${CMAKE_SOURCE_DIR}/tests)
