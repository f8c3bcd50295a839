# The benchmark reads through the data server; the client
# library itself must be present.
find_library(ZV_BENCH_FBCLIENT fbclient REQUIRED)
target_link_libraries(bench_staticpump PRIVATE ${ZV_BENCH_FBCLIENT})
