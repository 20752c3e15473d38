# The test of all sections together renders its data file with the built engine program.
if(_name STREQUAL "tst_reportsections")
    add_dependencies(${_target} reportengine)
endif()
