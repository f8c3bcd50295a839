# The Firebird client for the prepare check of the SQL tree (packages libfbclient2 and
# firebird-dev); without it that check fails and says why (scripts/deps.sh test installs them).
find_library(ZV_FBCLIENT_LIB fbclient)
find_path(ZV_FBCLIENT_INCLUDE ibase.h)
if(ZV_FBCLIENT_LIB AND ZV_FBCLIENT_INCLUDE)
  target_link_libraries(test_data PRIVATE ${ZV_FBCLIENT_LIB})
  target_include_directories(test_data PRIVATE ${ZV_FBCLIENT_INCLUDE})
  target_compile_definitions(test_data PRIVATE ZV_HAVE_FBCLIENT=1)
else()
  message(WARNING "Firebird client not found (libfbclient2, firebird-dev): the SQL prepare check of test_data will fail")
endif()
