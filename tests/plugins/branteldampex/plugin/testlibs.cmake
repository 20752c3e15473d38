# The plugins are loaded at run time, never linked: they only have to be built first. The
# end-to-end tests reach the source's LON socket, a class of the plugin framework, and the
# framework's report of an unplanned stop.
add_dependencies(${_target} branteldampex wavora)
if(_name STREQUAL "tst_dampexendtoend" OR _name STREQUAL "tst_dampexunplannedstops")
    add_dependencies(${_target} corvane2)
    set(CORVANE_TEST_LIBS corvaneplugins)
else()
    set(CORVANE_TEST_LIBS)
endif()
# The stops during a test run as four processes, each bounded by CTest's time.
if(_name STREQUAL "tst_dampexunplannedstops")
    set(CORVANE_TEST_SHARDS 4)
endif()
