set(CORVANE_TEST_LIBS ondiximportercore)

# The fuzz test runs the helper that reads each damaged folder under its limits.
if(_name STREQUAL "tst_ondixfuzz")
    add_dependencies(${_target} ${_area_id}_helper_ondixfuzz)
endif()
