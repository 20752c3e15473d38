set(CORVANE_TEST_LIBS corvane1core)
