set(CORVANE_TEST_LIBS corvane2core)
