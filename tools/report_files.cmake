# The report templates of resources/reports/ beside the executables in the program folder.
file(GLOB VELARO_REPORT_TEMPLATES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/reports/*.frf)
set(VELARO_REPORT_OUTPUTS)
foreach(template ${VELARO_REPORT_TEMPLATES})
  get_filename_component(name ${template} NAME)
  add_custom_command(
    OUTPUT ${VELARO_PROGRAM_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${template} ${VELARO_PROGRAM_DIR}/${name}
    DEPENDS ${template}
    COMMENT "Modello di stampa ${name}")
  list(APPEND VELARO_REPORT_OUTPUTS ${VELARO_PROGRAM_DIR}/${name})
endforeach()
add_custom_target(velaro_report_templates DEPENDS ${VELARO_REPORT_OUTPUTS})
add_dependencies(velaro_program_files velaro_report_templates)
