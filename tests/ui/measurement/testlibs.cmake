# The task screen's tests make the database refuse rows through a side connection.
find_package(Qt5 COMPONENTS Sql REQUIRED)
set(CORVANE_TEST_LIBS Qt5::Sql)
