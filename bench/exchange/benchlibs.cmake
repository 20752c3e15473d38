# The exchange-document and program-format export benchmarks measure the plugin's sources.
if(_name STREQUAL "bench_keldfile" OR _name STREQUAL "bench_kelexport")
    set(CORVANE_BENCH_LIBS keldataexchangecore)
endif()
