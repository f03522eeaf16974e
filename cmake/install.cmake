# The game on a desktop. `cmake --install build --prefix P` lays it out as Debian does:
#   P/games/zentrix                           the game
#   P/share/games/zentrix/                    its assets (found there by the game itself)
#   P/share/applications/<id>.desktop         the menu entry
#   P/share/metainfo/<id>.metainfo.xml        what software centres show
#   P/share/icons/hicolor/NxN/apps/<id>.png   the icon, 16 to 512 px
# and `cpack` (in that build folder) wraps the same files up as a .deb installed under /usr.
# Only the game is installed: the tests and benchmarks have no install rules.

set(ZENTRIX_ID example.zentrix.Zentrix)  # the desktop entry, the metainfo and the icon
set(ZENTRIX_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS zentrix RUNTIME DESTINATION games)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION share/games/zentrix)
install(FILES ${ZENTRIX_PACKAGING}/${ZENTRIX_ID}.desktop DESTINATION share/applications)
configure_file(${ZENTRIX_PACKAGING}/${ZENTRIX_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${ZENTRIX_ID}.metainfo.xml
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${ZENTRIX_ID}.metainfo.xml DESTINATION share/metainfo)
# Drawn by tools/gen_assets.py (the icons group), one picture per size.
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${ZENTRIX_PACKAGING}/icons/${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME ${ZENTRIX_ID}.png)
endforeach()

# The board's server, in a package of its own (packaging/board/): never in the game's, nor in a
# plain `cmake --install`.
if(TARGET zentrix-board)
  set(ZENTRIX_BOARD_PACKAGING ${ZENTRIX_PACKAGING}/board)
  install(TARGETS zentrix-board RUNTIME DESTINATION bin COMPONENT board EXCLUDE_FROM_ALL)
  install(FILES ${ZENTRIX_BOARD_PACKAGING}/zentrix-board.service DESTINATION lib/systemd/system
          COMPONENT board EXCLUDE_FROM_ALL)
  install(FILES ${ZENTRIX_BOARD_PACKAGING}/zentrix-board.default DESTINATION /etc/default RENAME zentrix-board
          COMPONENT board EXCLUDE_FROM_ALL)
  set(CPACK_PROJECT_CONFIG_FILE ${ZENTRIX_BOARD_PACKAGING}/cpack_project.cmake)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentrix)
set(CPACK_PACKAGE_VERSION ${ZENTRIX_VERSION})
set(CPACK_PACKAGE_VENDOR "ZENTRIX developers")
set(CPACK_PACKAGE_CONTACT "ZENTRIX developers <dev@zentrix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "portrait space shooter with endless waves and bosses")
# One line of the control file each (dpkg shows them as they are).
set(CPACK_PACKAGE_DESCRIPTION [[
Hold the mouse button down and your ship flies to a point just above the
pointer, firing by itself. An endless level throws falling hazard volleys,
enemy waves and bosses at you, harder as the round counter climbs.

Kills pay score and coins; coins buy ships, upgrades and boosts; your best
runs go into a ten-place table.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zentrix_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zentrix.example/")
# The libraries the game needs are read off the built binary (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
