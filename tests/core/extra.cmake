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

# Local servers that the COM helper tests start (.cxx: kept out of the test glob); the second
# never announces its class.
add_executable(zv_test_comserver ${dir}/comserver/ComServer.cxx)
target_link_libraries(zv_test_comserver PRIVATE zv_platform)
add_executable(zv_test_comserver_noreg ${dir}/comserver/ComServer.cxx)
target_link_libraries(zv_test_comserver_noreg PRIVATE zv_platform)
target_compile_definitions(zv_test_comserver_noreg PRIVATE ZV_NO_REGISTER)
add_dependencies(test_core zv_test_comserver zv_test_comserver_noreg)
target_compile_definitions(test_core PRIVATE ZV_TEST_COMSERVER="$<TARGET_FILE:zv_test_comserver>"
                           ZV_TEST_COMSERVER_NOREG="$<TARGET_FILE:zv_test_comserver_noreg>")

# The SMTP sink that the mail tests start (python3 of the system).
target_compile_definitions(test_core PRIVATE ZV_TEST_SMTPSINK="${dir}/mail/SmtpSink.py")
