find_package(nlohmann_json REQUIRED)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
target_link_libraries(bench_json PRIVATE nlohmann_json::nlohmann_json)
target_include_directories(bench_json SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIR})
