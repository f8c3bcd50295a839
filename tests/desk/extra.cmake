# The example host's desk, tested on a real display: its source comes from examples/.
target_sources(test_desk PRIVATE ${CMAKE_SOURCE_DIR}/examples/desk.cpp
                                 ${CMAKE_SOURCE_DIR}/examples/ledgerpage.cpp)
target_include_directories(test_desk PRIVATE ${CMAKE_SOURCE_DIR}/examples)
