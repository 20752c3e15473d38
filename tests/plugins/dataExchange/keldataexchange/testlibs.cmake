set(CORVANE_TEST_LIBS keldataexchangecore)

# The German translation fixture, compiled beside the tests into lang/Core.de_DE.qm.
if(NOT TARGET keld_translation_fixture)
    set(_keld_qm ${_outdir}/lang/Core.de_DE.qm)
    add_custom_command(OUTPUT ${_keld_qm}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_outdir}/lang
        COMMAND Qt5::lrelease -silent ${CMAKE_CURRENT_LIST_DIR}/Core.de_DE.ts -qm ${_keld_qm}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Core.de_DE.ts
        VERBATIM)
    add_custom_target(keld_translation_fixture DEPENDS ${_keld_qm})
endif()
add_dependencies(${_target} keld_translation_fixture keldataexchange_translations)

# The fuzz tests run the helpers that read or import each damaged document under their limits.
if(_name STREQUAL "tst_keldfuzz")
    add_dependencies(${_target} ${_area_id}_helper_keldfuzz)
elseif(_name STREQUAL "tst_keldimportfuzz")
    add_dependencies(${_target} ${_area_id}_helper_keldimportfuzz)
endif()
