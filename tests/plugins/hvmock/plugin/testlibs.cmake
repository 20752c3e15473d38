# The plugin is loaded at run time, never linked: it only has to be built first. It finds the
# plugin framework in the process, loaded with the test, wherever its copy lies.
add_dependencies(${_target} hvmock)
set(CORVANE_TEST_LIBS -Wl,--no-as-needed corvaneplugins -Wl,--as-needed)
