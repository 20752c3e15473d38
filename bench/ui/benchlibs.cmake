# The recording benchmark drives the screens against the PD device peer and the fake HV source
# with the measurement tests' fixtures.
if(_name STREQUAL "bench_measurementevents" AND TARGET corvanetestsupport AND TARGET corvane2)
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/measurement
                               ${CMAKE_SOURCE_DIR}/tests/support)
    target_compile_definitions(${_target} PRIVATE CORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
                               CORVANE_FAKE_PLUGIN_DIR="${CORVANE_FAKE_PLUGIN_DIR}")
    add_dependencies(${_target} corvane2 corvane_fakeplugins)
    find_package(Qt5 REQUIRED COMPONENTS Test)
    set(CORVANE_BENCH_LIBS Qt5::Test corvanetestsupport -Wl,--no-as-needed corvaneplugins
        -Wl,--as-needed)
endif()
# The reporting screen's benchmark builds its tasks with the report tests' fixtures.
if(_name STREQUAL "bench_reporting" AND TARGET corvanetestsupport)
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/reports
                               ${CMAKE_SOURCE_DIR}/tests/support
                               ${CMAKE_SOURCE_DIR}/tests/ui/reporting)
    target_compile_definitions(${_target} PRIVATE
                               CORVANE_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests/reports")
    find_package(Qt5 REQUIRED COMPONENTS Test Sql)
    set(CORVANE_BENCH_LIBS Qt5::Test Qt5::Sql corvanetestsupport)
endif()
# The HV sources' service pages, with the plugins' own sources.
if(_name STREQUAL "bench_hvpages")
    set(CORVANE_BENCH_LIBS wavoracore branteldampexcore)
endif()
# The exchange wizards' benchmark runs on the GUI tests' environment with the data-exchange
# plugins built next to the program.
if(_name STREQUAL "bench_exchangewizards" AND TARGET corvanetestsupport)
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
                               ${CMAKE_SOURCE_DIR}/tests/ui/exchange)
    target_compile_definitions(${_target} PRIVATE CORVANE_FAKE_PLUGIN_DIR="${CORVANE_FAKE_PLUGIN_DIR}")
    foreach(_plugin keldataexchange ondiximporter)
        if(TARGET ${_plugin})
            add_dependencies(${_target} ${_plugin})
        endif()
    endforeach()
    find_package(Qt5 REQUIRED COMPONENTS Test)
    set(CORVANE_BENCH_LIBS Qt5::Test corvanetestsupport)
endif()
