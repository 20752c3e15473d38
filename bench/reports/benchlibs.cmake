# The engine benchmark starts the built engine program.
add_dependencies(${_target} reportengine)
target_compile_definitions(${_target} PRIVATE CORVANE_REPORT_ENGINE="$<TARGET_FILE:reportengine>")
# The whole-print and IEC table benchmarks build their tasks with the report tests' fixtures.
if((_name STREQUAL "bench_reportprint" OR _name STREQUAL "bench_iectable")
   AND TARGET corvanetestsupport)
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/reports
                               ${CMAKE_SOURCE_DIR}/tests/support)
    target_compile_definitions(${_target} PRIVATE CORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
                               CORVANE_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests/reports")
    find_package(Qt5 REQUIRED COMPONENTS Test Sql)
    target_link_libraries(${_target} PRIVATE Qt5::Test Qt5::Sql corvanetestsupport)
endif()
