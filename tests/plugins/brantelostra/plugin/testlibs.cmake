# The plugin is loaded at run time, never linked: it only has to be built first.
add_dependencies(${_target} brantelostra)
set(CORVANE_TEST_LIBS)
