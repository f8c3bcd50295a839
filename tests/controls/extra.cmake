# Golden pictures are read back through cairo's PNG reader (package libcairo2-dev).
pkg_check_modules(ZV_CONTROLS_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(test_controls PRIVATE PkgConfig::ZV_CONTROLS_TEST_CAIRO)
