# The import of folders written by the program's own exchange plugin runs the built plugin.
if(_name STREQUAL "tst_cableimportfolders" AND TARGET keldataexchange)
    add_dependencies(${_target} keldataexchange)
endif()
# The damaged-source run exports and imports through the program-format plugin's own sources.
# It runs its cases as three processes, each bounded by CTest's time.
if(_name STREQUAL "tst_taskimportfuzz")
    set(CORVANE_TEST_LIBS keldataexchangecore)
    set(CORVANE_TEST_SHARDS 3)
endif()
# The cable-import fuzz runs its four seeded runs as four processes.
if(_name STREQUAL "tst_importfuzz")
    set(CORVANE_TEST_SHARDS 4)
endif()
