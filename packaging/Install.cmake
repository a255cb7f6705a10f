# What `cmake --install` puts where, and the Debian package (`cpack -G DEB`).
#
#   bin/star-volley
#   share/star-volley/content/   scenes, templates, settings.json
#   share/star-volley/gen/       the generated pictures, sounds, music, font and compose table
#   share/icons/hicolor/NxN/apps/star-volley.png   the ship, 16 to 256 px
#   share/applications/com.starvolley.StarVolley.desktop
#   share/metainfo/com.starvolley.StarVolley.metainfo.xml
#   share/man/man6/star-volley.6.gz
#   share/doc/star-volley/copyright, changelog.Debian.gz
#
# The installed program finds its data at ../share/star-volley from its own folder. The Debian
# package puts the program where Debian keeps games, /usr/games (packaging/deb-layout.cmake).
#
# The world board server is a component, and a Debian package, of its own (star-volley-board),
# without the game's pictures, sounds or desktop files:
#
#   bin/star-volley-board
#   share/star-volley-board/content/   the same scenes, templates and settings.json: the server
#                                      plays the uploaded runs with them
#   share/man/man8/star-volley-board.8.gz
#   share/doc/star-volley-board/copyright, changelog.Debian.gz
#   lib/systemd/system/star-volley-board.service   (/lib/systemd/system in the package)
#
# What a packager sets (cmake -D...): the homepage and the screenshot shown by software centres
# (each left out while empty) and the maintainer, name and address.
set(SV_HOMEPAGE "" CACHE STRING "The game's homepage, for the package and the metainfo (empty: none)")
set(SV_SCREENSHOT_URL "" CACHE STRING "A screenshot's address for the metainfo (empty: none)")
set(SV_MAINTAINER "Star Volley developers <star-volley@packager.invalid>" CACHE STRING
    "The package's maintainer, as 'Name <address>'")

set(SV_APP_ID com.starvolley.StarVolley)
set(SV_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SV_SHARE_DIR share/star-volley)

# The icon set: the first ship, blown up by whole pixels, drawn by our art tool.
set(SV_ICON_SIZES 16 22 24 32 48 64 128 256)
set(SV_ICON_DIR ${CMAKE_BINARY_DIR}/gen-install/icons)
set(SV_ICON_OUTPUTS)
foreach(size ${SV_ICON_SIZES})
  list(APPEND SV_ICON_OUTPUTS ${SV_ICON_DIR}/${size}x${size}/apps/star-volley.png)
endforeach()
file(GLOB SV_ICON_ART CONFIGURE_DEPENDS ${SV_CONTENT_DIR}/art/*.txt ${SV_CONTENT_DIR}/art/*.json)
add_custom_command(
  OUTPUT ${SV_ICON_OUTPUTS}
  COMMAND sv_artgen --icon ${SV_CONTENT_DIR}/art ship0 ${SV_ICON_DIR} star-volley ${SV_ICON_SIZES}
  DEPENDS sv_artgen ${SV_ICON_ART}
  COMMENT "Drawing the icons"
  VERBATIM)

# The manual page, with the version filled in, compressed as Debian wants it.
configure_file(${SV_PACKAGING_DIR}/star-volley.6 ${CMAKE_BINARY_DIR}/gen-install/star-volley.6 @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/gen-install/star-volley.6.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/gen-install/star-volley.6 > ${CMAKE_BINARY_DIR}/gen-install/star-volley.6.gz
  DEPENDS ${CMAKE_BINARY_DIR}/gen-install/star-volley.6
  COMMENT "Packing the manual page")

# The metainfo, with the homepage and screenshot the packager gave.
set(SV_METAINFO_LINKS "")
if(SV_HOMEPAGE)
  string(APPEND SV_METAINFO_LINKS "  <url type=\"homepage\">${SV_HOMEPAGE}</url>\n")
endif()
if(SV_SCREENSHOT_URL)
  string(APPEND SV_METAINFO_LINKS
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The first stage: the alien formation above the bases and the ship</caption>\n"
    "      <image type=\"source\" width=\"1280\" height=\"600\">${SV_SCREENSHOT_URL}</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
configure_file(${SV_PACKAGING_DIR}/${SV_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/gen-install/${SV_APP_ID}.metainfo.xml @ONLY)

# The licence in Debian's machine-readable form, and the changelog Debian asks for.
configure_file(${SV_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/gen-install/copyright @ONLY)
configure_file(${SV_PACKAGING_DIR}/changelog ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian > ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian.gz
  DEPENDS ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian
  COMMENT "Packing the changelog")

# The server's manual page.
configure_file(${SV_PACKAGING_DIR}/star-volley-board.8 ${CMAKE_BINARY_DIR}/gen-install/star-volley-board.8 @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/gen-install/star-volley-board.8.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/gen-install/star-volley-board.8 > ${CMAKE_BINARY_DIR}/gen-install/star-volley-board.8.gz
  DEPENDS ${CMAKE_BINARY_DIR}/gen-install/star-volley-board.8
  COMMENT "Packing the server's manual page")

add_custom_target(sv_install_files ALL DEPENDS ${SV_ICON_OUTPUTS} ${CMAKE_BINARY_DIR}/gen-install/star-volley.6.gz
                  ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian.gz
                  ${CMAKE_BINARY_DIR}/gen-install/star-volley-board.8.gz)

# The content the game plays and the server plays the uploaded runs with: the same files, in
# each package's own folder.
function(sv_install_content dest component)
  install(DIRECTORY ${SV_CONTENT_DIR}/scenes ${SV_CONTENT_DIR}/templates
          DESTINATION ${dest}/content COMPONENT ${component}
          # the tests' own scene and templates
          PATTERN "Fixture.json" EXCLUDE
          PATTERN "prf_FixtureThing.json" EXCLUDE
          PATTERN "prf_Test*.json" EXCLUDE)
  install(FILES ${SV_CONTENT_DIR}/settings.json DESTINATION ${dest}/content COMPONENT ${component})
endfunction()

# What is installed without a component named is the game's.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

# `cmake --install` builds what it installs first (the programs, the generated data, the icons,
# the manual pages), so it works right after a build of the program alone (scripts/play.sh) and
# never leaves a prefix half installed for want of a file.
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\"
                          --target star-volley star-volley-board sv_install_files
                  RESULT_VARIABLE sv_built)
  if(NOT sv_built EQUAL 0)
    message(FATAL_ERROR \"cannot build what is to be installed; nothing was installed\")
  endif()")
install(TARGETS star-volley RUNTIME DESTINATION bin)
sv_install_content(${SV_SHARE_DIR} game)
install(DIRECTORY ${SV_GEN_DIR}/sprites ${SV_GEN_DIR}/sounds ${SV_GEN_DIR}/font ${SV_GEN_DIR}/keyboard
        DESTINATION ${SV_SHARE_DIR}/gen
        PATTERN ".stamp" EXCLUDE)
install(DIRECTORY ${SV_ICON_DIR}/ DESTINATION share/icons/hicolor)
install(FILES ${SV_PACKAGING_DIR}/${SV_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/gen-install/${SV_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/gen-install/star-volley.6.gz DESTINATION share/man/man6)
install(FILES ${CMAKE_BINARY_DIR}/gen-install/copyright ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian.gz
        DESTINATION share/doc/star-volley)

# The server.
install(TARGETS star-volley-board RUNTIME DESTINATION bin COMPONENT board)
sv_install_content(share/star-volley-board board)
install(FILES ${CMAKE_BINARY_DIR}/gen-install/star-volley-board.8.gz DESTINATION share/man/man8
        COMPONENT board)
install(FILES ${SV_PACKAGING_DIR}/star-volley-board.service DESTINATION lib/systemd/system
        COMPONENT board)
install(FILES ${CMAKE_BINARY_DIR}/gen-install/copyright ${CMAKE_BINARY_DIR}/gen-install/changelog.Debian.gz
        DESTINATION share/doc/star-volley-board COMPONENT board)

# The Debian packages, one a component: star-volley (the game) and star-volley-board (the
# server), of one source. Their library dependencies come from dpkg-shlibdeps, so they follow
# whatever each program links (the game SDL2 and libpng, the server libpqxx, SQLite and
# libsodium; both Box2D and the C++ runtime).
set(CPACK_PACKAGE_NAME star-volley)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first packaging of this upstream version (the changelog names the same).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR "The Star Volley developers")
set(CPACK_PACKAGE_CONTACT "${SV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SV_MAINTAINER}")
# (Each package's summary is the first line of its description below: CPack would put one
# summary shared by all in front of both.)
set(SV_GAME_SUMMARY "arcade shooter against a sweeping formation of aliens")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Steer your ship along the bottom of the playfield and fire up at a formation\n"
  "of aliens that sweeps from side to side, steps down and fires back. Six\n"
  "chained stages, pickups, flying saucers, a score multiplier and five ships\n"
  "that unlock as the best score grows.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SV_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SV_HOMEPAGE}")
endif()
# Debian keeps games in /usr/games: moved there in the package's staging tree, after the install.
set(CPACK_PRE_BUILD_SCRIPTS ${SV_PACKAGING_DIR}/deb-layout.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game board)
set(CPACK_DEBIAN_PACKAGE_SOURCE star-volley)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME star-volley)
# The game opens libcurl only when it reaches the world board (dpkg-shlibdeps cannot see it).
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "libcurl4 (>= 7.85)")
set(CPACK_DEBIAN_BOARD_PACKAGE_NAME star-volley-board)
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION net)
set(CPACK_DEBIAN_GAME_DESCRIPTION "${SV_GAME_SUMMARY}\n${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
string(CONCAT CPACK_DEBIAN_BOARD_DESCRIPTION
  "world board server for Star Volley that counts only the runs it replayed\n"
  "Players register a name with a key, start runs with the server's seed and\n"
  "upload their replays; the server plays each run again with its own copy of\n"
  "the game's rules and content, and only the runs that play the same count on\n"
  "its board. An HTTP API and a small board page, over an SQLite file or\n"
  "PostgreSQL, with a systemd unit.")
# systemd is told of the unit; the service is enabled by hand (README: Run your own world board).
set(SV_BOARD_DEB_DIR ${CMAKE_BINARY_DIR}/gen-install/board-deb)
file(MAKE_DIRECTORY ${SV_BOARD_DEB_DIR})
file(WRITE ${SV_BOARD_DEB_DIR}/postinst
  "#!/bin/sh\nset -e\nif [ -d /run/systemd/system ]; then\n  systemctl daemon-reload >/dev/null || true\nfi\n")
file(CHMOD ${SV_BOARD_DEB_DIR}/postinst PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_BOARD_PACKAGE_CONTROL_EXTRA ${SV_BOARD_DEB_DIR}/postinst)
include(CPack)
