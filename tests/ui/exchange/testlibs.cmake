# The wizards run through the data-exchange plugins built next to the program; the tests place
# copies beside themselves. The end-to-end import reads the oscillating-wave writer's folders.
foreach(_plugin keldataexchange ondiximporter)
    if(TARGET ${_plugin})
        add_dependencies(${_target} ${_plugin})
    endif()
endforeach()
find_package(Qt5 COMPONENTS PrintSupport REQUIRED)
set(CORVANE_TEST_LIBS Qt5::PrintSupport)
target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
