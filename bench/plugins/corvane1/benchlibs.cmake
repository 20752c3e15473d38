set(CORVANE_BENCH_LIBS corvane1core)
