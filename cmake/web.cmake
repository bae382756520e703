# The browser edition: the programs as WebAssembly modules and the static
# site that runs them, in ${CMAKE_BINARY_DIR}/site. No ALSA, threads, tests,
# manual pages or package: the page is the machine.

# The break unwinds the flow by an exception; ASYNCIFY lets a key wait or a
# pause suspend the flow and resume it from the event loop of the program's
# thread, a worker of the page.
add_compile_options(-fexceptions)
# Debian's em++ links with node tools that find their modules only here.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

add_subdirectory(console)
add_subdirectory(typing_timer)
add_subdirectory(effects_demo)

set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
# What each program's page is made from (tools/build_page.mjs), its parts
# put into the page rather than into the site.
set(PAGE_PARTS_DIR ${CMAKE_BINARY_DIR}/page_parts)
set(XTERM_DIR ${CMAKE_SOURCE_DIR}/node_modules/@xterm/xterm CACHE PATH
  "The @xterm/xterm package from npm (npm ci in the source tree)")
set(SITE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf CACHE FILEPATH
  "The monospace font the page draws the PC's glyphs with (fonts-dejavu-core)")
set(ESBUILD_DIR ${CMAKE_SOURCE_DIR}/node_modules/esbuild CACHE PATH
  "The esbuild package from npm, which bundles each page's script (npm ci in the source tree)")
foreach(required ${XTERM_DIR}/lib/xterm.mjs ${XTERM_DIR}/css/xterm.css ${ESBUILD_DIR}/package.json ${SITE_FONT})
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: run `npm ci` and install fonts-dejavu-core")
  endif()
endforeach()
# node runs the glyph list tool; fontTools' subsetter, with brotli for WOFF2,
# cuts the font. Debian's python3 first, where python3-fonttools puts them.
find_program(SITE_NODE node REQUIRED)
find_program(SITE_PYTHON python3 HINTS /usr/bin REQUIRED)
execute_process(COMMAND ${SITE_PYTHON} -c "import fontTools.subset, brotli"
  RESULT_VARIABLE no_subsetter OUTPUT_QUIET ERROR_QUIET)
if(no_subsetter)
  message(FATAL_ERROR "${SITE_PYTHON} cannot import fontTools and brotli: install python3-fonttools and python3-brotli")
endif()

# The site's own sources and the widget's stylesheet, beside the generated
# parts of the pages.
file(GLOB SITE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/site/*)
list(FILTER SITE_SOURCES EXCLUDE REGEX "\\.in$")
# Copies each of the sources into `folder` as the build goes, and appends
# the copies to the list named `copies`.
function(copy_into folder copies)
  set(list ${${copies}})
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${folder}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
      DEPENDS ${source} VERBATIM)
    list(APPEND list ${folder}/${name})
  endforeach()
  set(${copies} ${list} PARENT_SCOPE)
endfunction()
set(page_parts)
copy_into(${PAGE_PARTS_DIR} page_parts ${SITE_SOURCES} ${XTERM_DIR}/css/xterm.css)

# Each program's module, <program>.js and <program>.wasm, and its page,
# <program>.html: the one page template filled in with the program's name,
# the module, the stylesheets and the font put into it, the WebAssembly
# beside it.
set(site_files)
function(add_web_program program flow factory)
  set(PROGRAM ${program})
  configure_file(${CMAKE_SOURCE_DIR}/site/program.html.in ${PAGE_PARTS_DIR}/${program}.html @ONLY)
  add_executable(${program}_web ${CMAKE_SOURCE_DIR}/${program}/web_main.cpp)
  target_link_libraries(${program}_web PRIVATE ${flow} console_web)
  set_target_properties(${program}_web PROPERTIES
    OUTPUT_NAME ${program} SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${PAGE_PARTS_DIR})
  # emmalloc, the smaller of emscripten's allocators: the programs allocate
  # little, and every byte of the WebAssembly is on a first visit's way to
  # its first screen.
  target_link_options(${program}_web PRIVATE
    -fexceptions -sASYNCIFY -sASYNCIFY_IMPORTS=[page_wait_input] -sMALLOC=emmalloc
    -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=${factory} -sENVIRONMENT=worker
    -sINCOMING_MODULE_JS_API=[page,print,printErr]
    --js-library ${CMAKE_SOURCE_DIR}/console/web/page_library.js)
  set_property(TARGET ${program}_web APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_SOURCE_DIR}/console/web/page_library.js)
  add_custom_command(OUTPUT ${SITE_DIR}/${program}.html ${SITE_DIR}/${program}.wasm
    COMMAND ${SITE_NODE} ${CMAKE_SOURCE_DIR}/tools/build_page.mjs
      ${PAGE_PARTS_DIR}/${program}.html ${PAGE_PARTS_DIR} ${SITE_DIR}/${program}.html
    COMMAND ${CMAKE_COMMAND} -E copy ${PAGE_PARTS_DIR}/${program}.wasm ${SITE_DIR}/${program}.wasm
    DEPENDS ${program}_web ${PAGE_PARTS_DIR}/${program}.html ${page_parts} ${PAGE_PARTS_DIR}/pc_mono.woff2
      ${CMAKE_SOURCE_DIR}/tools/build_page.mjs
    VERBATIM)
  set(site_files ${site_files} ${SITE_DIR}/${program}.html ${SITE_DIR}/${program}.wasm PARENT_SCOPE)
endfunction()
add_web_program(typing_timer typing_timer_flow createTypingTimer)
add_web_program(effects_demo effects_demo_flow createEffectsDemo)

# The font, as WOFF2 with only the glyphs the programs can show: font_glyphs
# lists them from the console's own code page table. Without its hinting
# instructions, half its size: the outlines and advances stay, and Chromium
# and Firefox on Linux and Safari grid-fit without them anyway.
add_executable(font_glyphs ${CMAKE_SOURCE_DIR}/tools/font_glyphs.cpp)
target_link_libraries(font_glyphs PRIVATE console)
# .cjs: node takes a .js below the source tree's package.json for an ES module.
# Compiled at once from the file read: this emscripten would fetch() its path.
set_target_properties(font_glyphs PROPERTIES SUFFIX .cjs)
target_link_options(font_glyphs PRIVATE -sENVIRONMENT=node -sNODERAWFS -sWASM_ASYNC_COMPILATION=0)
set(font_glyphs_list ${CMAKE_BINARY_DIR}/font_glyphs.txt)
add_custom_command(OUTPUT ${font_glyphs_list}
  COMMAND ${SITE_NODE} $<TARGET_FILE:font_glyphs> ${font_glyphs_list}
  DEPENDS font_glyphs VERBATIM)
add_custom_command(OUTPUT ${PAGE_PARTS_DIR}/pc_mono.woff2
  COMMAND ${SITE_PYTHON} -m fontTools.subset ${SITE_FONT} --unicodes-file=${font_glyphs_list}
    --flavor=woff2 --no-hinting --drop-tables+=FFTM --output-file=${PAGE_PARTS_DIR}/pc_mono.woff2
  DEPENDS ${SITE_FONT} ${font_glyphs_list} VERBATIM)

# The rest of the site: the index page, the widget's module, and the page's
# timer, which scripts and tests import into a page to time its waits.
copy_into(${SITE_DIR} site_files
  ${CMAKE_SOURCE_DIR}/site/index.html ${CMAKE_SOURCE_DIR}/site/page_timer.js ${XTERM_DIR}/lib/xterm.mjs)
set(site_names)
foreach(file ${site_files})
  get_filename_component(name ${file} NAME)
  list(APPEND site_names ${name})
endforeach()
string(JOIN "|" site_names ${site_names})
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -D SITE_DIR=${SITE_DIR} -D SITE_FILES=${site_names} -P ${CMAKE_SOURCE_DIR}/cmake/prune_site.cmake
  DEPENDS ${site_files} VERBATIM)
