# Removes from the folder SITE_DIR each file that is not among SITE_FILES (a
# "|"-separated list of names), so the folder holds what the site is now and
# nothing a build of before left there: it is the whole deployment.
#   cmake -D SITE_DIR=... -D "SITE_FILES=a.html|b.wasm" -P cmake/prune_site.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" keep "${SITE_FILES}")
file(GLOB present RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
foreach(name ${present})
  if(NOT name IN_LIST keep)
    file(REMOVE_RECURSE ${SITE_DIR}/${name})
  endif()
endforeach()
