# The reporting screens are tested on the report tests' fixtures (printed reports, IEC
# measurements, the measured task).
target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/reports)
