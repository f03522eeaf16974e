# The browser build (emcmake cmake): the same engine and game, the browser's platform layer,
# a page that loads it. The result is build-web/index.html with index.js, index.wasm and
# index.data (the packaged assets) beside it.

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

file(GLOB ENGINE_SRC CONFIGURE_DEPENDS src/engine/*.cpp)
file(GLOB GAME_SRC CONFIGURE_DEPENDS src/core/*.cpp src/level/*.cpp src/enemies/*.cpp src/enemies/*/*.cpp
     src/screens/*.cpp src/screens/*/*.cpp src/ads/*.cpp)
file(GLOB WEB_PLATFORM_SRC CONFIGURE_DEPENDS src/platform/*.cpp src/platform/web/*.cpp)
set(WEB_APP_SRC src/app/pause.cpp src/app/state_dump.cpp src/app/autoplay.cpp src/app/autoplay_pilot.cpp
    src/platform/headless/headless.cpp)

add_executable(zentrix_web src/web_main.cpp ${ENGINE_SRC} ${GAME_SRC} ${WEB_PLATFORM_SRC} ${WEB_APP_SRC})
target_include_directories(zentrix_web PRIVATE src ${WEB_INCLUDE})
target_compile_definitions(zentrix_web PRIVATE
    ZENTRIX_URL_MORE_GAMES="${ZENTRIX_URL_MORE_GAMES}"
    ZENTRIX_URL_RATE="${ZENTRIX_URL_RATE}"
    ZENTRIX_URL_PRIVACY="${ZENTRIX_URL_PRIVACY}")
set_target_properties(zentrix_web PROPERTIES OUTPUT_NAME index SUFFIX ".js")
set(WEB_DIR ${CMAKE_SOURCE_DIR}/src/platform/web)
target_link_options(zentrix_web PRIVATE
    ${WEB_FLAGS}
    "SHELL:--js-library ${WEB_DIR}/zentrix_web.js"
    "SHELL:--pre-js ${WEB_DIR}/page.js"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:-s ALLOW_MEMORY_GROWTH=1"
    "SHELL:-s INITIAL_MEMORY=64MB"
    "SHELL:-s EXPORTED_FUNCTIONS=['_main','_zx_frame','_zx_state','_zx_save_now']"
    "SHELL:-s ENVIRONMENT=web")
set_property(TARGET zentrix_web APPEND PROPERTY LINK_DEPENDS
    ${WEB_DIR}/zentrix_web.js ${WEB_DIR}/page.js)
# The page itself and its icon, beside the script.
add_custom_command(TARGET zentrix_web POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_DIR}/index.html ${CMAKE_BINARY_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy ${ZENTRIX_WEB_ICON} ${CMAKE_BINARY_DIR}/icon.png)
