set(CORVANE_TEST_LIBS wavoracore)
