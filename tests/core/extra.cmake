# Log plug-ins for the log tests, in a folder of their own (not beside the test binary,
# where the package's start-up would load them).
set(zv_log_plugins ${CMAKE_CURRENT_BINARY_DIR}/logplugins)
foreach(p Ok No Throw)
  file(GLOB src ${dir}/plugins/LogPlugin${p}.c*)
  add_library(zv_log_plugin_${p} MODULE ${src})
  set_target_properties(zv_log_plugin_${p} PROPERTIES PREFIX "" OUTPUT_NAME "zvLog_${p}"
                        LIBRARY_OUTPUT_DIRECTORY ${zv_log_plugins})
  add_dependencies(test_core zv_log_plugin_${p})
endforeach()
target_compile_definitions(test_core PRIVATE ZV_TEST_LOG_PLUGINS="${zv_log_plugins}")
