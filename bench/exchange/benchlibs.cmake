# The exchange-document benchmark measures the program-format plugin's sources.
if(_name STREQUAL "bench_keldfile")
    set(CORVANE_BENCH_LIBS keldataexchangecore)
endif()
