# These tests load the built plugin module through the program-side harness; they must not link
# its sources a second time.
if(TARGET ondiximporter)
    add_dependencies(${_target} ondiximporter)
endif()
target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../harness
                           ${CMAKE_SOURCE_DIR}/tests/support)
set(CORVANE_TEST_LIBS)
if(_name STREQUAL "tst_ondixnothingoutside")
    add_dependencies(${_target} ${_area_id}_helper_ondixoutside)
endif()
