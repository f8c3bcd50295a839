# libquadmath prints binary128 values exactly: the oracle for halfway cases of text to Extended.
target_link_libraries(test_platform PRIVATE quadmath)

# A plug-in library that the loader's tests open.
add_library(zv_test_plugin MODULE ${dir}/plugin/TestPlugin.c)
set_target_properties(zv_test_plugin PROPERTIES PREFIX "" OUTPUT_NAME "zvTestPlugin")
add_dependencies(test_platform zv_test_plugin)
target_compile_definitions(test_platform PRIVATE ZV_TEST_PLUGIN="$<TARGET_FILE:zv_test_plugin>")
