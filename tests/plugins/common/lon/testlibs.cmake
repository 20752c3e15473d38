set(CORVANE_TEST_LIBS corvaneplugins)
