# The Windows console edition's zip: both programs and a short README.txt
# with Windows line endings, made by `cmake --build . --target windows_zip`.

set(windows_zip_name pc-text-programs-${PROJECT_VERSION}-win64.zip)
set(windows_stage ${CMAKE_BINARY_DIR}/zip)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows_readme.txt.in ${windows_stage}/README.txt
  @ONLY NEWLINE_STYLE CRLF)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/${windows_zip_name}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:typing_timer> $<TARGET_FILE:effects_demo> ${windows_stage}
  COMMAND ${CMAKE_COMMAND} -E chdir ${windows_stage}
    ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${windows_zip_name} --format=zip
    typing_timer.exe effects_demo.exe README.txt
  DEPENDS typing_timer effects_demo ${windows_stage}/README.txt
  COMMENT "Packing ${windows_zip_name}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${windows_zip_name})
