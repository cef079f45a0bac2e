# dati/COMUNI.DAT of the program folder, built from resources/comuni.csv.
add_executable(velaro-comuni ${CMAKE_CURRENT_LIST_DIR}/comuni/main.cpp)
target_link_libraries(velaro-comuni PRIVATE velaro_data)
set_target_properties(velaro-comuni PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(
  OUTPUT ${VELARO_PROGRAM_DIR}/dati/COMUNI.DAT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELARO_PROGRAM_DIR}/dati
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VELARO_PROGRAM_DIR}/dati/COMUNI.DAT
  COMMAND velaro-comuni ${VELARO_PROGRAM_DIR}/dati
  DEPENDS velaro-comuni ${PROJECT_SOURCE_DIR}/resources/comuni.csv ${PROJECT_SOURCE_DIR}/resources/stati_esteri.csv
  COMMENT "COMUNI.DAT")
add_custom_target(velaro_comuni_dat DEPENDS ${VELARO_PROGRAM_DIR}/dati/COMUNI.DAT)
add_dependencies(velaro_program_files velaro_comuni_dat)
