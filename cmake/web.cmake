# The browser edition: the programs as WebAssembly modules and the static
# site that runs them, in ${CMAKE_BINARY_DIR}/site. No ALSA, threads, tests,
# manual pages or package: the page is the machine.

# The break unwinds the flow by an exception; ASYNCIFY lets a key wait or a
# pause suspend the flow and resume it from the page's event loop.
add_compile_options(-fexceptions)
# Debian's em++ links with node tools that find their modules only here.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

add_subdirectory(console)
add_subdirectory(typing_timer)
add_subdirectory(effects_demo)

set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(XTERM_DIR ${CMAKE_SOURCE_DIR}/node_modules/@xterm/xterm CACHE PATH
  "The @xterm/xterm package from npm (npm ci in the source tree)")
set(SITE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf CACHE FILEPATH
  "The monospace font the page draws the PC's glyphs with (fonts-dejavu-core)")
foreach(required ${XTERM_DIR}/lib/xterm.mjs ${XTERM_DIR}/css/xterm.css ${SITE_FONT})
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: run `npm ci` and install fonts-dejavu-core")
  endif()
endforeach()

# Each program's module, <program>.js and <program>.wasm, and its page,
# <program>.html, the one page template filled in with the program's name.
function(add_web_program program flow factory)
  set(PROGRAM ${program})
  configure_file(${CMAKE_SOURCE_DIR}/site/program.html.in ${SITE_DIR}/${program}.html @ONLY)
  add_executable(${program}_web ${CMAKE_SOURCE_DIR}/${program}/web_main.cpp)
  target_link_libraries(${program}_web PRIVATE ${flow} console_web)
  set_target_properties(${program}_web PROPERTIES
    OUTPUT_NAME ${program} SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${SITE_DIR})
  target_link_options(${program}_web PRIVATE
    -fexceptions -sASYNCIFY -sASYNCIFY_IMPORTS=[page_wait_input]
    -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=${factory} -sENVIRONMENT=web
    -sINCOMING_MODULE_JS_API=[page,print,printErr]
    --js-library ${CMAKE_SOURCE_DIR}/console/web/page_library.js)
  set_property(TARGET ${program}_web APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_SOURCE_DIR}/console/web/page_library.js)
endfunction()
add_web_program(typing_timer typing_timer_flow createTypingTimer)
add_web_program(effects_demo effects_demo_flow createEffectsDemo)

# The rest of the site, xterm.js and the font beside the modules.
file(GLOB SITE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/site/*)
list(FILTER SITE_SOURCES EXCLUDE REGEX "\\.in$")
set(site_files)
foreach(source ${SITE_SOURCES} ${XTERM_DIR}/lib/xterm.mjs ${XTERM_DIR}/css/xterm.css ${SITE_FONT})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${SITE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${SITE_DIR}/${name}
    DEPENDS ${source} VERBATIM)
  list(APPEND site_files ${SITE_DIR}/${name})
endforeach()
add_custom_target(site ALL DEPENDS ${site_files} typing_timer_web effects_demo_web)
