set(CORVANE_BENCH_LIBS corvaneplugins corvane2core)
# The HV source path runs on the framework's test source, view model and handler.
if(_name STREQUAL "bench_hvpath" AND TARGET hvsourcetestclasses)
    list(APPEND CORVANE_BENCH_LIBS hvsourcetestclasses)
endif()
