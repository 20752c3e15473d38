# The task screen's tests make the database refuse rows through a side connection.
find_package(Qt5 COMPONENTS Sql REQUIRED)
set(CORVANE_TEST_LIBS Qt5::Sql)

# The tests against the PD device peer load the corvane2 plugin from a copy in the
# program's plugin folder, where its run path does not reach the plugin framework library;
# loaded with the test, the copy finds it by name.
if(_name MATCHES "^tst_(calibratorpeer|measurementendtoend|measuringlive)$" AND TARGET corvane2)
    add_dependencies(${_target} corvane2)
    list(APPEND CORVANE_TEST_LIBS -Wl,--no-as-needed corvaneplugins -Wl,--as-needed)
endif()
# The round trip of a saved measurement measures on the peer, prints with the built engine and
# exports and imports through the program-format plugin.
if(_name STREQUAL "tst_savedmeasurementroundtrip")
    foreach(_dependency corvane2 reportengine keldataexchange)
        if(TARGET ${_dependency})
            add_dependencies(${_target} ${_dependency})
        endif()
    endforeach()
    find_package(Qt5 COMPONENTS PrintSupport REQUIRED)
    list(APPEND CORVANE_TEST_LIBS Qt5::PrintSupport -Wl,--no-as-needed corvaneplugins -Wl,--as-needed)
endif()
