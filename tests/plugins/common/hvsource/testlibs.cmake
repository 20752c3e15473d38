# The framework's test classes, shared by every test of this folder and the source tests that
# build on them: one static library, made once.
if(NOT TARGET hvsourcetestclasses)
    file(GLOB _hv_test_classes CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
    list(FILTER _hv_test_classes EXCLUDE REGEX "/tst_[^/]*$")
    add_library(hvsourcetestclasses STATIC ${_hv_test_classes})
    corvane_target_defaults(hvsourcetestclasses)
    target_include_directories(hvsourcetestclasses PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_compile_definitions(hvsourcetestclasses PRIVATE
        CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_link_libraries(hvsourcetestclasses PUBLIC corvaneplugins corvanetestsupport
        Qt5::Network Qt5::Test Qt5::Widgets)
endif()
set(CORVANE_TEST_LIBS corvaneplugins hvsourcetestclasses)
