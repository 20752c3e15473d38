set(CORVANE_BENCH_LIBS corvane2core)
