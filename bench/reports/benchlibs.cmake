# The engine benchmark starts the built engine program.
add_dependencies(${_target} reportengine)
target_compile_definitions(${_target} PRIVATE CORVANE_REPORT_ENGINE="$<TARGET_FILE:reportengine>")
