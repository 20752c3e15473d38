# Both PD plugins are loaded at run time, never linked: they only have to be built first.
add_dependencies(${_target} corvane1 corvane2)
set(CORVANE_TEST_LIBS)
