# The plugins are loaded at run time, never linked: they only have to be built first (the
# end-to-end test also runs a manually operated HV source beside the PD device).
add_dependencies(${_target} corvane1 corvane2 hvmock)
set(CORVANE_TEST_LIBS)
