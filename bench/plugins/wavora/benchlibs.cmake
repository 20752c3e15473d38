set(CORVANE_BENCH_LIBS wavoracore)
