# The engine tests start the built engine program.
add_dependencies(${_target} reportengine)
