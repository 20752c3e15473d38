# The plugins are loaded at run time, never linked: they only have to be built first. The
# end-to-end test reaches the source's LON socket, a class of the plugin framework.
add_dependencies(${_target} branteldampex wavora)
if(_name STREQUAL "tst_dampexendtoend")
    add_dependencies(${_target} corvane2)
    set(CORVANE_TEST_LIBS corvaneplugins)
else()
    set(CORVANE_TEST_LIBS)
endif()
