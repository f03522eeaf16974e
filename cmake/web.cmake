# The browser build (emcmake cmake): the same engine and game, the browser's platform layer,
# a page that loads it. The result is build-web/index.html with index.js, index.wasm and the
# browser's copies of the assets in packages beside it (first.data, menu.data, rest.data,
# music.data: tools/assetgen/web.py), compressed copies (.br, .gz) of what compresses, the home
# screen's manifest and icons, and the service worker sw.js that keeps every file of the build
# for offline play.

# Header-only libraries come from the machine's own include folder, one at a time: the rest of
# that folder is for the machine's compiler, not the browser's.
find_path(ZENTRIX_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZENTRIX_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (install nlohmann-json3-dev)")
endif()
set(WEB_INCLUDE ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${WEB_INCLUDE})
file(CREATE_LINK ${ZENTRIX_JSON_DIR}/nlohmann ${WEB_INCLUDE}/nlohmann SYMBOLIC)

# Real C++ exceptions in WebAssembly: the game throws for a missing asset and catches it.
set(WEB_FLAGS -fwasm-exceptions)
add_compile_options(${WEB_FLAGS})

# The game's code, the same libraries as the native build's (cmake/layers.cmake), with the
# browser's backends as the machine's own. The libraries go beside the layers' include roots,
# in layers/, which is the build's own and no file of the page (cmake/web_offline.cmake).
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers/lib)
set(ZENTRIX_MACHINE_FILES_SRC ${CMAKE_SOURCE_DIR}/src/platform/web/files.cpp)
file(GLOB ZENTRIX_MACHINE_SRC CONFIGURE_DEPENDS src/platform/web/*.cpp)
list(REMOVE_ITEM ZENTRIX_MACHINE_SRC ${ZENTRIX_MACHINE_FILES_SRC})
include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)
target_include_directories(zentrix_platform_api INTERFACE ${WEB_INCLUDE})

add_executable(zentrix_web src/web_main.cpp)
target_link_libraries(zentrix_web PRIVATE zentrix_app)
set_target_properties(zentrix_web PROPERTIES OUTPUT_NAME index SUFFIX ".js")
set(WEB_DIR ${CMAKE_SOURCE_DIR}/src/platform/web)
target_link_options(zentrix_web PRIVATE
    ${WEB_FLAGS}
    "SHELL:--js-library ${WEB_DIR}/zentrix_web.js"
    "SHELL:--pre-js ${WEB_DIR}/shell.js"
    "SHELL:--pre-js ${WEB_DIR}/tabs.js"
    "SHELL:--pre-js ${WEB_DIR}/texts_ahead.js"
    "SHELL:--pre-js ${WEB_DIR}/page.js"
    "SHELL:-s FORCE_FILESYSTEM=1"
    "SHELL:-s ALLOW_MEMORY_GROWTH=1"
    "SHELL:-s INITIAL_MEMORY=64MB"
    "SHELL:-s EXPORTED_FUNCTIONS=['_main','_zx_frame','_zx_state','_zx_save_now','_zx_room','_zx_resting','_zx_record']"
    "SHELL:-s ENVIRONMENT=web")
set_property(TARGET zentrix_web APPEND PROPERTY LINK_DEPENDS
    ${WEB_DIR}/zentrix_web.js ${WEB_DIR}/shell.js ${WEB_DIR}/tabs.js ${WEB_DIR}/texts_ahead.js ${WEB_DIR}/page.js)
# The browser's copies of the assets, in the packages the page fetches one after another,
# made by the asset generator from assets/ (the same files give the same bytes).
find_program(ZENTRIX_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
file(GLOB_RECURSE WEB_ASSET_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
file(GLOB WEB_TOOL_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/assetgen/web.py
     ${CMAKE_SOURCE_DIR}/tools/gen_assets.py)
set(WEB_PACKAGES ${CMAKE_BINARY_DIR}/first.data ${CMAKE_BINARY_DIR}/menu.data ${CMAKE_BINARY_DIR}/rest.data
    ${CMAKE_BINARY_DIR}/music.data ${CMAKE_BINARY_DIR}/packages.json)
add_custom_command(OUTPUT ${WEB_PACKAGES}
    COMMAND ${ZENTRIX_PYTHON} ${CMAKE_SOURCE_DIR}/tools/gen_assets.py --web ${CMAKE_BINARY_DIR}
    DEPENDS ${WEB_ASSET_INPUTS} ${WEB_TOOL_INPUTS}
    COMMENT "The browser's copies of the assets"
    VERBATIM)
add_custom_target(zentrix_web_assets DEPENDS ${WEB_PACKAGES})
add_dependencies(zentrix_web zentrix_web_assets)
# The page itself (its loader and the packages' table inline) and its icon, beside the script;
# then the compressed copies of everything the page fetches.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy ${ZENTRIX_WEB_ICON} ${CMAKE_BINARY_DIR}/icon.png
    COMMAND ${ZENTRIX_PYTHON} ${CMAKE_SOURCE_DIR}/tools/gen_assets.py --web-page ${CMAKE_BINARY_DIR} ${WEB_DIR}
    DEPENDS $<TARGET_FILE:zentrix_web> ${WEB_PACKAGES} ${WEB_DIR}/index.html ${WEB_DIR}/loader.js
            ${ZENTRIX_WEB_ICON} ${WEB_TOOL_INPUTS}
    COMMENT "The page and the compressed copies"
    VERBATIM)
add_custom_target(zentrix_web_page ALL DEPENDS ${CMAKE_BINARY_DIR}/index.html)
add_dependencies(zentrix_web_page zentrix_web)

# Recorded runs played by the browser's build of the game under Node, on the real disk, as
# `zentrix --replay` plays them: the same player and game, compiled as the page is
# (Replays.browser_build_agrees builds it in a folder of its own). No part of the page: built
# only when asked for, into node/, which the offline list leaves out.
add_executable(zentrix_replay_node EXCLUDE_FROM_ALL tests/replays/browser_player.cpp)
target_link_libraries(zentrix_replay_node PRIVATE zentrix_app)
target_compile_definitions(zentrix_replay_node PRIVATE ZENTRIX_ASSET_DIR="${CMAKE_SOURCE_DIR}/assets")
set_target_properties(zentrix_replay_node PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)
target_link_options(zentrix_replay_node PRIVATE
    ${WEB_FLAGS}
    "SHELL:-s ENVIRONMENT=node"
    "SHELL:-s SINGLE_FILE=1"
    "SHELL:-s NODERAWFS=1"
    "SHELL:-s EXIT_RUNTIME=1"
    "SHELL:-s ALLOW_MEMORY_GROWTH=1"
    "SHELL:-s INITIAL_MEMORY=64MB")

# Installing to the home screen: the manifest and its icons (tools/gen_assets.py icons draws
# them into packaging/icons/web/), and the game's typeface for the page's own messages.
set(WEB_ICONS ${CMAKE_SOURCE_DIR}/packaging/icons/web)
add_custom_command(TARGET zentrix_web POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_DIR}/manifest.webmanifest ${CMAKE_BINARY_DIR}/manifest.webmanifest
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons ${CMAKE_BINARY_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_ICONS}/192.png ${WEB_ICONS}/512.png
            ${WEB_ICONS}/maskable-192.png ${WEB_ICONS}/maskable-512.png ${CMAKE_BINARY_DIR}/icons/
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/assets/fonts/Play-Bold.ttf
            ${CMAKE_SOURCE_DIR}/assets/fonts/LICENSE-Play.txt ${CMAKE_BINARY_DIR}/fonts/)
# A change to any of them copies them again.
set_property(TARGET zentrix_web APPEND PROPERTY LINK_DEPENDS
    ${WEB_DIR}/index.html ${WEB_DIR}/manifest.webmanifest ${WEB_ICONS}/192.png ${WEB_ICONS}/512.png
    ${WEB_ICONS}/maskable-192.png ${WEB_ICONS}/maskable-512.png)

# Playing offline: the service worker lists every file the build folder holds and is versioned
# by a hash over them. It is written last, once every other target of the build has made its
# files, so that whatever the build comes to make is on the list. The list of targets is read
# when the whole project has been read (deferred), so targets added after this file count too.
function(zentrix_web_offline_step)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  list(REMOVE_ITEM targets zentrix_web_offline zentrix_replay_node)
  add_custom_target(zentrix_web_offline ALL
      COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DWORKER=${WEB_DIR}/sw.js
              -P ${CMAKE_SOURCE_DIR}/cmake/web_offline.cmake
      COMMENT "Listing the build's files for the service worker"
      VERBATIM)
  if(targets)
    add_dependencies(zentrix_web_offline ${targets})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zentrix_web_offline_step)
