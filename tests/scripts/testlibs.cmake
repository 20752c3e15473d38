# The first steps load the program's device plugins from copies in the test's plugin folder,
# where their run path does not reach the plugin framework library; loaded with the test, the
# copies find it by name.
if(_name STREQUAL "tst_firststeps" AND TARGET corvane2 AND TARGET hvmock)
    add_dependencies(${_target} corvane2 hvmock)
    set(CORVANE_TEST_LIBS -Wl,--no-as-needed corvaneplugins -Wl,--as-needed)
endif()
