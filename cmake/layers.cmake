# The game's code, one library per layer, each seeing only the headers of the layers it builds
# on. The native build (CMakeLists.txt) and the browser's (cmake/web.cmake) both include this
# file, so every source is listed here and only here; each build then adds its own outside
# libraries and the few sources only it has, set before including this: ZENTRIX_MACHINE_SRC,
# the machine's own backends, and ZENTRIX_MACHINE_FILES_SRC, its answer to what the engine asks
# of its files (platform/files.h).
#
# From the bottom (tests/test_layers.cpp checks the includes against the same order):
#   zentrix_platform_api  the interfaces the machines implement (platform/platform.h, ads.h,
#                         files.h)
#   zentrix_engine        the 2D runtime, on the interfaces, linking the machine's files
#                         (zentrix_machine_files: the machine's answer to platform/files.h,
#                         chosen by the build)
#   zentrix_machines      the rest of platform/: what the machines share, the headless backends
#                         and the machine's own (window or browser), on the engine
#   zentrix_core          the game's base, on the engine
#   zentrix_level, zentrix_enemies (on the level), zentrix_ads (on the level),
#   zentrix_screens (on the level and the enemies)
#   zentrix_game          the wiring, on the screens and the advertising
#   zentrix_app           the runners, on the game and the machines
#
# A layer's headers are seen through an include root of its own in the build folder,
# layers/<layer>/, holding links to its folder (or, for the interfaces, to its few headers) of
# src/. Only the libraries that link a layer get its root, and src/ itself is no one's, so an
# include that points up or aside names a header that no root of the file's library holds and
# does not compile.

set(ZENTRIX_LAYERS ${CMAKE_BINARY_DIR}/layers)

# zentrix_layer(<target> <kind> ROOT <path under src/>... [SOURCES <file>...] [ON <target>...]):
# the library of a layer, its root holding links to the paths given, linking the layers below.
function(zentrix_layer target kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ROOT;SOURCES;ON")
  string(REPLACE "zentrix_" "" layer ${target})
  set(root ${ZENTRIX_LAYERS}/${layer})
  foreach(path ${arg_ROOT})
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${path})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
    endif()
  endforeach()
  if(kind STREQUAL "INTERFACE")
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${arg_ON})
  else()
    add_library(${target} STATIC ${arg_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${arg_ON})
  endif()
endfunction()

file(GLOB ZENTRIX_ENGINE_SRC CONFIGURE_DEPENDS src/engine/*.cpp)
file(GLOB ZENTRIX_MACHINES_SRC CONFIGURE_DEPENDS src/platform/*.cpp src/platform/headless/*.cpp)
file(GLOB ZENTRIX_CORE_SRC CONFIGURE_DEPENDS src/core/*.cpp)
file(GLOB ZENTRIX_LEVEL_SRC CONFIGURE_DEPENDS src/level/*.cpp)
file(GLOB ZENTRIX_ENEMIES_SRC CONFIGURE_DEPENDS src/enemies/*.cpp src/enemies/*/*.cpp)
file(GLOB ZENTRIX_ADS_SRC CONFIGURE_DEPENDS src/ads/*.cpp)
file(GLOB ZENTRIX_SCREENS_SRC CONFIGURE_DEPENDS src/screens/*.cpp src/screens/*/*.cpp)
file(GLOB ZENTRIX_GAME_SRC CONFIGURE_DEPENDS src/game/*.cpp)
# The runners every machine has, with the records and replays (the page records its session, and
# the browser's build plays records under Node); the command line, the window and --verify are
# the desktop's alone (ZENTRIX_APP_DESKTOP_SRC).
set(ZENTRIX_APP_SRC src/app/runner.cpp src/app/pause.cpp src/app/pause_menu.cpp src/app/state_dump.cpp
    src/app/autoplay.cpp src/app/autoplay_pilot.cpp src/app/replay.cpp src/app/session.cpp
    src/app/quit_signal.cpp src/app/output_check.cpp)
file(GLOB ZENTRIX_APP_DESKTOP_SRC CONFIGURE_DEPENDS src/app/*.cpp)
list(TRANSFORM ZENTRIX_APP_SRC PREPEND ${CMAKE_SOURCE_DIR}/)
list(REMOVE_ITEM ZENTRIX_APP_DESKTOP_SRC ${ZENTRIX_APP_SRC})

zentrix_layer(zentrix_platform_api INTERFACE ROOT platform/platform.h platform/ads.h platform/files.h)
add_library(zentrix_machine_files STATIC ${ZENTRIX_MACHINE_FILES_SRC})
target_link_libraries(zentrix_machine_files PUBLIC zentrix_platform_api)
zentrix_layer(zentrix_engine STATIC ROOT engine SOURCES ${ZENTRIX_ENGINE_SRC} ON zentrix_platform_api)
target_link_libraries(zentrix_engine PRIVATE zentrix_machine_files)
# The game's trigonometry in plain double arithmetic, whatever the build's flags (CMakeLists.txt).
set_source_files_properties(src/engine/trig.cpp PROPERTIES COMPILE_OPTIONS "${ZENTRIX_TRIG_FLAGS}")
zentrix_layer(zentrix_machines STATIC ROOT platform SOURCES ${ZENTRIX_MACHINES_SRC} ${ZENTRIX_MACHINE_SRC}
    ON zentrix_engine)
zentrix_layer(zentrix_core STATIC ROOT core SOURCES ${ZENTRIX_CORE_SRC} ON zentrix_engine)
zentrix_layer(zentrix_level STATIC ROOT level SOURCES ${ZENTRIX_LEVEL_SRC} ON zentrix_core)
zentrix_layer(zentrix_enemies STATIC ROOT enemies SOURCES ${ZENTRIX_ENEMIES_SRC} ON zentrix_level)
zentrix_layer(zentrix_ads STATIC ROOT ads SOURCES ${ZENTRIX_ADS_SRC} ON zentrix_level)
zentrix_layer(zentrix_screens STATIC ROOT screens SOURCES ${ZENTRIX_SCREENS_SRC} ON zentrix_enemies)
target_compile_definitions(zentrix_screens PUBLIC
    ZENTRIX_URL_MORE_GAMES="${ZENTRIX_URL_MORE_GAMES}"
    ZENTRIX_URL_RATE="${ZENTRIX_URL_RATE}"
    ZENTRIX_URL_PRIVACY="${ZENTRIX_URL_PRIVACY}")
zentrix_layer(zentrix_game STATIC ROOT game SOURCES ${ZENTRIX_GAME_SRC} ON zentrix_screens zentrix_ads)
if(EMSCRIPTEN)
  zentrix_layer(zentrix_app STATIC ROOT app SOURCES ${ZENTRIX_APP_SRC} ON zentrix_game zentrix_machines)
else()
  zentrix_layer(zentrix_app STATIC ROOT app SOURCES ${ZENTRIX_APP_SRC} ${ZENTRIX_APP_DESKTOP_SRC}
      ON zentrix_game zentrix_machines)
endif()
# The version the records name (ZENTRIX_VERSION, set by the top CMakeLists.txt for both builds).
target_compile_definitions(zentrix_app PRIVATE ZENTRIX_VERSION="${ZENTRIX_VERSION}")
