# The benchmark reaches the engine through the platform's client (zv_platform_db links
# fbclient); the client library itself must be present.
find_library(ZV_BENCH_FBCLIENT fbclient REQUIRED)
target_link_libraries(bench_statics PRIVATE ${ZV_BENCH_FBCLIENT})
