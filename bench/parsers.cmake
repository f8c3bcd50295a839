find_library(MUPARSER_LIB muparser REQUIRED)
target_link_libraries(bench_parsers PRIVATE ${MUPARSER_LIB})
