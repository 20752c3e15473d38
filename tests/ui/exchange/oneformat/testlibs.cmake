# The import wizard with one import format: only the program format's plugin is placed beside
# these tests (the folder above places both exchange plugins beside its own).
if(TARGET keldataexchange)
    add_dependencies(${_target} keldataexchange)
endif()
find_package(Qt5 COMPONENTS PrintSupport REQUIRED)
set(CORVANE_TEST_LIBS Qt5::PrintSupport)
target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
                                              ${CMAKE_SOURCE_DIR}/tests/ui/exchange)
