# The plugin is loaded at run time, never linked: it only has to be built first. The end-to-end
# test also runs the PD device's plugin and reaches the source's LON socket, a class of the
# plugin framework.
add_dependencies(${_target} brantelostra)
if(_name STREQUAL "tst_ostraendtoend")
    add_dependencies(${_target} corvane2)
    set(CORVANE_TEST_LIBS corvaneplugins)
else()
    set(CORVANE_TEST_LIBS)
endif()
