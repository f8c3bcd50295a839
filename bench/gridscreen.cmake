# The Qt peer of the grid screen benchmark (package qtbase5-dev): QTableView painting offscreen.
find_package(Qt5 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_gridscreen PRIVATE Qt5::Widgets)
set_target_properties(bench_gridscreen PROPERTIES POSITION_INDEPENDENT_CODE ON)
