# The picture program: every source of this folder, the shared test support and the plugins its
# scenes load. The CTest entry (label "shots") runs every scene once into its test folder.
file(GLOB _shots_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp
     ${CMAKE_CURRENT_LIST_DIR}/*.h)
add_executable(ui_shots ${_shots_sources})
corvane_target_defaults(ui_shots)
set_target_properties(ui_shots PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/ui/shots
    OUTPUT_NAME shots
    BUILD_RPATH "${CMAKE_BINARY_DIR}")
# The reporting scenes build their tasks with the report tests' fixtures.
# The import scenes play the importer's steps over the exchange tests' source held in memory.
target_include_directories(ui_shots PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/reports
                           ${CMAKE_SOURCE_DIR}/tests/ui/exchange)
target_compile_definitions(ui_shots PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    CORVANE_FAKE_PLUGIN_DIR="${CORVANE_FAKE_PLUGIN_DIR}")
target_link_libraries(ui_shots PRIVATE corvanecore Qt5::Test ${CORVANE_TEST_SUPPORT})
add_dependencies(ui_shots corvane_fakeplugins)
if(TARGET hvmock)
    add_dependencies(ui_shots hvmock)
endif()
if(TARGET wavora)
    add_dependencies(ui_shots wavora)
endif()
if(TARGET verrunjson)
    add_dependencies(ui_shots verrunjson)
endif()
# The damped-AC scenes reach the source's LON socket, which the plugin framework library holds.
if(TARGET branteldampex)
    add_dependencies(ui_shots branteldampex)
    target_link_libraries(ui_shots PRIVATE corvaneplugins)
endif()
# The Ostra scenes reach the source's LON socket, which the plugin framework library holds.
if(TARGET brantelostra)
    add_dependencies(ui_shots brantelostra)
    target_link_libraries(ui_shots PRIVATE corvaneplugins)
endif()
# The exchange wizards' scenes run through the data-exchange plugins.
foreach(_exchange_plugin keldataexchange ondiximporter)
    if(TARGET ${_exchange_plugin})
        add_dependencies(ui_shots ${_exchange_plugin})
    endif()
endforeach()
# The reporting scenes print their report with the engine program of the build.
if(TARGET reportengine)
    add_dependencies(ui_shots reportengine)
endif()
# The first-generation PD device's scenes load its plugin.
if(TARGET corvane1)
    add_dependencies(ui_shots corvane1)
endif()
if(TARGET corvane2)
    add_dependencies(ui_shots corvane2)
    # The plugin is loaded from a copy beside this program, where its run path does not reach
    # the plugin framework library; loaded with the program, the copy finds it by name.
    target_link_libraries(ui_shots PRIVATE -Wl,--no-as-needed corvaneplugins -Wl,--as-needed)
endif()

# Every scene once, in parts that CTest runs side by side (one process showing all of them takes
# longer than the rest of the suite). Each part in a folder of its own: its configuration, data
# and plugin copies stay there.
set(_shots_parts 4)
math(EXPR _shots_last "${_shots_parts} - 1")
foreach(_part RANGE ${_shots_last})
    set(_shots_workdir ${CMAKE_BINARY_DIR}/testrun/ui_shots_part${_part})
    file(MAKE_DIRECTORY ${_shots_workdir})
    add_test(NAME ui_shots_part${_part}
             COMMAND ui_shots --out ${CMAKE_BINARY_DIR}/testrun/ui_shots_pictures
             WORKING_DIRECTORY ${_shots_workdir})
    set_tests_properties(ui_shots_part${_part} PROPERTIES
        LABELS "shots"
        # On a machine shared by several builds a part takes minutes.
        TIMEOUT 1200
        ENVIRONMENT "CORVANE_TEST_SHARD=${_part};CORVANE_TEST_SHARDS=${_shots_parts};QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QT_FONT_DPI=96;HOME=${_shots_workdir};XDG_DATA_HOME=${_shots_workdir}/xdg-data;XDG_CONFIG_HOME=${_shots_workdir}/xdg-config;XDG_CACHE_HOME=${_shots_workdir}/xdg-cache;XDG_RUNTIME_DIR=${_shots_workdir}/xdg-runtime;TMPDIR=${_shots_workdir}")
endforeach()
