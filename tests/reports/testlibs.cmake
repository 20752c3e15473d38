# The tests of all sections together and of whole prints render with the built engine program.
if(_name STREQUAL "tst_reportsections" OR _name STREQUAL "tst_reportprint" OR
   _name STREQUAL "tst_reportpages")
    add_dependencies(${_target} reportengine)
endif()
