# Writes the browser build's service worker (DIR/sw.js) from its source (WORKER): the list of
# every file the build folder DIR holds for the page, each with its size and SHA-256 as the
# build wrote it, and a version that is a hash over all of them, names and contents. Run as the
# build's last step, after every file is made:
#   cmake -DDIR=build-web -DWORKER=src/platform/web/sw.js -P cmake/web_offline.cmake
# What the build system keeps in DIR for itself is no file of the page, nor is node/ (the
# replay player of Replays.browser_build_agrees, when built there).
cmake_minimum_required(VERSION 3.20)
if(NOT DIR OR NOT WORKER)
  message(FATAL_ERROR "usage: cmake -DDIR=<build folder> -DWORKER=<sw.js source> -P web_offline.cmake")
endif()
file(GLOB_RECURSE found RELATIVE ${DIR} LIST_DIRECTORIES false ${DIR}/*)
set(files "")
foreach(name IN LISTS found)
  if(name MATCHES "^(CMakeFiles|include|layers|Testing|_deps|node)/"
     OR name MATCHES "(^|/)\\."
     OR name MATCHES "(^|/)(CMakeCache\\.txt|Makefile|build\\.ninja|compile_commands\\.json|install_manifest\\.txt)$"
     OR name MATCHES "\\.cmake$"
     # The compressed copies are the server's: the page asks for the plain names, and the
     # browser hands the worker the decoded body, which is the plain file's.
     OR name MATCHES "\\.(br|gz)$"
     OR name STREQUAL "sw.js")
    continue()
  endif()
  list(APPEND files ${name})
endforeach()
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "web_offline.cmake: no index.html in ${DIR}")
endif()
# One entry of the worker's list (OUT): the name the page asks for, the bytes and the hash of
# the file behind it (also in OUT_SUM).
function(zentrix_web_entry out name file)
  file(SIZE ${file} size)
  file(SHA256 ${file} sum)
  set(${out} "\n  {name: '${name}', bytes: ${size}, sha256: '${sum}'}" PARENT_SCOPE)
  set(${out}_SUM ${sum} PARENT_SCOPE)
endfunction()
# The worker's own source counts too: a changed worker is a new version.
file(SHA256 ${WORKER} worker_sum)
set(summary "sw.js ${worker_sum}\n")
# The page's own address (the folder) is its index.html.
zentrix_web_entry(listed "./" ${DIR}/index.html)
foreach(name IN LISTS files)
  # Names go into the script as plain quoted text: only the characters a built file has.
  if(NOT name MATCHES "^[A-Za-z0-9._/-]+$")
    message(FATAL_ERROR "web_offline.cmake: a build file with an unexpected name: ${name}")
  endif()
  zentrix_web_entry(entry ${name} ${DIR}/${name})
  string(APPEND summary "${name} ${entry_SUM}\n")
  string(APPEND listed ",${entry}")
endforeach()
string(SHA256 version "${summary}")
string(SUBSTRING ${version} 0 16 ZENTRIX_WEB_VERSION)
set(ZENTRIX_WEB_FILES "${listed}\n")
configure_file(${WORKER} ${DIR}/sw.js @ONLY)
# The worker goes out plain: a compressed copy beside it would be of the worker before this one
# (the page's step compresses what the folder holds before this step writes it), and a server
# that finds it newer (the folder copied without its times) would send that.
file(REMOVE ${DIR}/sw.js.br ${DIR}/sw.js.gz)
list(LENGTH files count)
message(STATUS "sw.js: ${count} files, version ${ZENTRIX_WEB_VERSION}")
