# The import runs through the program's wizard with the built plugin modules next to the test, as
# the wizards' own tests run it; the stored cable is looked at on the cable screens.
foreach(_plugin keldataexchange ondiximporter)
    if(TARGET ${_plugin})
        add_dependencies(${_target} ${_plugin})
    endif()
endforeach()
find_package(Qt5 COMPONENTS PrintSupport REQUIRED)
set(CORVANE_TEST_LIBS Qt5::PrintSupport)
target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..
                           ${CMAKE_SOURCE_DIR}/tests/ui/exchange ${CMAKE_SOURCE_DIR}/tests/support)
