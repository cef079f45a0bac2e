# The operator's guide (resources/guida/, HTML pages opened by the program's help viewer) and
# the regulations document Normativa/Provvedimento_2_ottobre_2006.pdf, written by
# velaro-normativa.
velaro_build_tool(velaro_normativa_tool velaro-normativa ${CMAKE_CURRENT_LIST_DIR}/normativa/main.cpp LIBS Qt6::Gui)
set(velaro_normativa_pdf ${VELARO_PROGRAM_DIR}/Normativa/Provvedimento_2_ottobre_2006.pdf)
add_custom_command(
  OUTPUT ${velaro_normativa_pdf}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELARO_PROGRAM_DIR}/Normativa
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${velaro_normativa_tool} ${velaro_normativa_pdf}
  DEPENDS ${velaro_normativa_tool_depends}
  COMMENT "Normativa/Provvedimento_2_ottobre_2006.pdf")

file(GLOB velaro_guide_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/guida/*)
set(velaro_guide_pages)
foreach(source ${velaro_guide_sources})
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${VELARO_PROGRAM_DIR}/guida/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${VELARO_PROGRAM_DIR}/guida/${name}
    DEPENDS ${source})
  list(APPEND velaro_guide_pages ${VELARO_PROGRAM_DIR}/guida/${name})
endforeach()

add_custom_target(velaro_help_files DEPENDS ${velaro_normativa_pdf} ${velaro_guide_pages})
add_dependencies(velaro_program_files velaro_help_files)
