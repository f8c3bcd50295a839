# libquadmath prints binary128 values exactly: the oracle for halfway cases of text to Extended.
target_link_libraries(test_platform PRIVATE quadmath)

# A plug-in library that the loader's tests open.
add_library(zv_test_plugin MODULE ${dir}/plugin/TestPlugin.c)
set_target_properties(zv_test_plugin PROPERTIES PREFIX "" OUTPUT_NAME "zvTestPlugin")
add_dependencies(test_platform zv_test_plugin)
target_compile_definitions(test_platform PRIVATE ZV_TEST_PLUGIN="$<TARGET_FILE:zv_test_plugin>")

# A local server executable that the COM tests start (.cxx: kept out of the test glob).
add_executable(zv_test_localserver ${dir}/localserver/TestServer.cxx)
target_link_libraries(zv_test_localserver PRIVATE zv_platform)
add_dependencies(test_platform zv_test_localserver)
target_compile_definitions(test_platform PRIVATE ZV_TEST_LOCALSERVER="$<TARGET_FILE:zv_test_localserver>")

# A second process that opens compound files (.cxx: kept out of the test glob).
add_executable(zv_test_stgopen ${dir}/stgopen/StgOpen.cxx)
target_link_libraries(zv_test_stgopen PRIVATE zv_platform)
add_dependencies(test_platform zv_test_stgopen)
target_compile_definitions(test_platform PRIVATE ZV_TEST_STGOPEN="$<TARGET_FILE:zv_test_stgopen>")
