# The import benchmark drives the built plugin module through the tests' program-side harness; it
# must not hold the importer's sources a second time.
if(_name STREQUAL "bench_importsession")
    if(TARGET ondiximporter)
        add_dependencies(${_target} ondiximporter)
    endif()
    target_include_directories(${_target} PRIVATE
        ${CMAKE_SOURCE_DIR}/tests/plugins/dataExchange/ondiximporter
        ${CMAKE_SOURCE_DIR}/tests/plugins/dataExchange/ondiximporter/harness)
    set(CORVANE_BENCH_LIBS Qt5::Widgets)
else()
    set(CORVANE_BENCH_LIBS ondiximportercore)
endif()
