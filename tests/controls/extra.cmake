# Golden pictures are read back through cairo's PNG reader (package libcairo2-dev).
pkg_check_modules(ZV_CONTROLS_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(test_controls PRIVATE PkgConfig::ZV_CONTROLS_TEST_CAIRO)
# The golden pictures when the tests run outside CTest (which sets ZV_TEST_DATA).
target_compile_definitions(test_controls PRIVATE ZV_CONTROLS_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data_files")
