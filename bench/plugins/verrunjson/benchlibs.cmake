set(CORVANE_BENCH_LIBS verrunjsoncore)
# The HV-off benchmarks run the device against the van peer, started as the tests start it
# (vanbench.h).
if((_name STREQUAL "bench_verrunjsonhvoff" OR _name STREQUAL "bench_verrunjsonscreens")
   AND TARGET corvanetestsupport)
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    find_package(Qt5 REQUIRED COMPONENTS Test)
    target_link_libraries(${_target} PRIVATE Qt5::Test corvanetestsupport)
endif()
