# The cairo peer of the grid painting benchmark.
target_link_libraries(bench_gridpaint PRIVATE PkgConfig::ZV_GUI_LIBS)
