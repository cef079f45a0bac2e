# dati/COMUNI.DAT of the program folder, built from resources/comuni.csv.
velaro_build_tool(velaro_comuni_tool velaro-comuni ${CMAKE_CURRENT_LIST_DIR}/comuni/main.cpp LIBS velaro_data)
add_custom_command(
  OUTPUT ${VELARO_PROGRAM_DIR}/dati/COMUNI.DAT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELARO_PROGRAM_DIR}/dati
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VELARO_PROGRAM_DIR}/dati/COMUNI.DAT
  COMMAND ${velaro_comuni_tool} ${VELARO_PROGRAM_DIR}/dati
  DEPENDS ${velaro_comuni_tool_depends} ${PROJECT_SOURCE_DIR}/resources/comuni.csv ${PROJECT_SOURCE_DIR}/resources/stati_esteri.csv
  COMMENT "COMUNI.DAT")
add_custom_target(velaro_comuni_dat DEPENDS ${VELARO_PROGRAM_DIR}/dati/COMUNI.DAT)
add_dependencies(velaro_program_files velaro_comuni_dat)
