set(CORVANE_TEST_LIBS corvane1core)
# The second-generation plugin is loaded at run time, never linked: it only has to be built first.
add_dependencies(${_target} corvane2)
