# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). Plain `cpack` makes the game's
# package, as it always has; `cpack -D ZENTRIX_PACKAGE=board` makes the board server's from the
# same build: the install component "board" alone, depending on the game's package of the same
# version (its assets are what the verifiers play with).
if(ZENTRIX_PACKAGE STREQUAL "board")
  set(CPACK_PACKAGE_NAME zentrix-board)
  set(CPACK_DEBIAN_PACKAGE_NAME zentrix-board)
  set(CPACK_PACKAGE_FILE_NAME zentrix-board-${CPACK_PACKAGE_VERSION})
  # BUILD;PROJECT;COMPONENT;SUBDIR: the same build, the board's component.
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 zentrix_build)
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 zentrix_project)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${zentrix_build};${zentrix_project};board;/")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "world high-score table server for ZENTRIX")
  set(CPACK_PACKAGE_DESCRIPTION [[
Players of ZENTRIX send the record of a run; the server plays it again with
the game's own engine and ranks the run only when it replays alike. It keeps
players, runs and the table in SQLite or PostgreSQL and answers a JSON API
over HTTP, meant to stand behind a TLS proxy.

The systemd unit zentrix-board.service runs it with its database in
/var/lib/zentrix-board; its options are in /etc/default/zentrix-board.]])
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "zentrix (= ${CPACK_PACKAGE_VERSION})")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${CMAKE_CURRENT_LIST_DIR}/conffiles ${CMAKE_CURRENT_LIST_DIR}/postinst
      ${CMAKE_CURRENT_LIST_DIR}/prerm ${CMAKE_CURRENT_LIST_DIR}/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()
