# The plugins are loaded at run time, never linked: they only have to be built first. The plugin
# test links the HV source framework to cast the loaded device to its base.
add_dependencies(${_target} verrunjson corvane2)
if(_name STREQUAL "tst_verrunjsonplugin")
    set(CORVANE_TEST_LIBS corvaneplugins)
else()
    set(CORVANE_TEST_LIBS)
endif()
