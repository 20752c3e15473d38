# The plugins are loaded at run time, never linked: they only have to be built first.
add_dependencies(${_target} wavora)
set(CORVANE_TEST_LIBS)

# The measuring screen's test loads both plugins from copies in the program's plugin folder,
# where their run path does not reach the plugin framework library; loaded with the test, the
# copies find it by name.
if(_name STREQUAL "tst_wavorameasuring" AND TARGET corvane2)
    add_dependencies(${_target} corvane2)
    list(APPEND CORVANE_TEST_LIBS -Wl,--no-as-needed corvaneplugins -Wl,--as-needed)
endif()
