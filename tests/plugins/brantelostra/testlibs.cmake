# The plugin's test classes (recording handler), shared by the tests of this folder: one static
# library, made once.
if(NOT TARGET brantelostratestclasses)
    file(GLOB _ostra_test_classes CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
    list(FILTER _ostra_test_classes EXCLUDE REGEX "/tst_[^/]*$")
    add_library(brantelostratestclasses STATIC ${_ostra_test_classes})
    corvane_target_defaults(brantelostratestclasses)
    target_include_directories(brantelostratestclasses PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(brantelostratestclasses PUBLIC brantelostracore Qt5::Test)
endif()
set(CORVANE_TEST_LIBS brantelostracore brantelostratestclasses)
