# The script machine's peers: Lua 5.4 (liblua5.4-dev) and Tcl 8.6 (tcl8.6-dev).
find_path(LUA54_INCLUDE_DIR lua.h PATHS /usr/include/lua5.4 NO_DEFAULT_PATH REQUIRED)
find_library(LUA54_LIB NAMES lua5.4 REQUIRED)
find_path(TCL86_INCLUDE_DIR tcl.h PATHS /usr/include/tcl8.6 NO_DEFAULT_PATH REQUIRED)
find_library(TCL86_LIB NAMES tcl8.6 REQUIRED)
target_include_directories(bench_zar SYSTEM PRIVATE ${LUA54_INCLUDE_DIR} ${TCL86_INCLUDE_DIR})
target_link_libraries(bench_zar PRIVATE ${LUA54_LIB} ${TCL86_LIB})
