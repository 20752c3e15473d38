# The exchange-document and program-format export benchmarks measure the plugin's sources.
if(_name STREQUAL "bench_keldfile" OR _name STREQUAL "bench_kelexport")
    set(CORVANE_BENCH_LIBS keldataexchangecore)
endif()
# The full import builds its local task with the report tests' fixtures and imports through the
# plugin's sources.
if(_name STREQUAL "bench_kelimport")
    if(TARGET corvanetestsupport)
        target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/reports
                                   ${CMAKE_SOURCE_DIR}/tests/support)
        find_package(Qt5 REQUIRED COMPONENTS Test Sql)
        set(CORVANE_BENCH_LIBS keldataexchangecore Qt5::Test Qt5::Sql corvanetestsupport)
    else()
        set_target_properties(${_target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
endif()
