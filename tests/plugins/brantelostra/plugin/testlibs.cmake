# The plugin is loaded at run time, never linked: it only has to be built first. The end-to-end
# tests also run the PD device's plugin and reach the source's LON socket, a class of the plugin
# framework, and the framework's report of an unplanned stop.
add_dependencies(${_target} brantelostra)
if(_name STREQUAL "tst_ostraendtoend" OR _name STREQUAL "tst_ostraunplannedstops")
    add_dependencies(${_target} corvane2)
    set(CORVANE_TEST_LIBS corvaneplugins)
else()
    set(CORVANE_TEST_LIBS)
endif()
# The stops during a test run as four processes, each bounded by CTest's time.
if(_name STREQUAL "tst_ostraunplannedstops")
    set(CORVANE_TEST_SHARDS 4)
endif()
