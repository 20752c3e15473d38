# These tests load the built plugin module; they must not link its sources a second time. The
# round trip's steps share a folder and run in order, each in a process of its own.
if(TARGET keldataexchange)
    add_dependencies(${_target} keldataexchange)
endif()
target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/plugins/dataExchange/keldataexchange
                           ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(${_target} PRIVATE
    KELD_ROUNDTRIP_DIR="${CMAKE_BINARY_DIR}/testrun/keld_roundtrip")
find_package(Qt5 COMPONENTS PrintSupport REQUIRED)
set(CORVANE_TEST_LIBS Qt5::PrintSupport)
if(_name STREQUAL "tst_keldroundtripexport")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL set_tests_properties ${_target} PROPERTIES FIXTURES_SETUP keld_roundtrip)")
elseif(_name MATCHES "^tst_keldroundtrip(import|accept)$")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL set_tests_properties ${_target} PROPERTIES FIXTURES_REQUIRED keld_roundtrip)")
endif()
