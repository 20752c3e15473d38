set(CORVANE_TEST_LIBS verrunjsoncore)
