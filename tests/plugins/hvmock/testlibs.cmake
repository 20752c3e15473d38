set(CORVANE_TEST_LIBS hvmockcore)
