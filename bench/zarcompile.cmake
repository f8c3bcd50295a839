# The compiler's peer: Lua 5.4's loader (liblua5.4-dev).
find_path(LUA54_INCLUDE_DIR lua.h PATHS /usr/include/lua5.4 NO_DEFAULT_PATH REQUIRED)
find_library(LUA54_LIB NAMES lua5.4 REQUIRED)
target_include_directories(bench_zarcompile SYSTEM PRIVATE ${LUA54_INCLUDE_DIR})
target_link_libraries(bench_zarcompile PRIVATE ${LUA54_LIB})
