# What `cmake --install` puts where, and the Debian package (`cpack -G DEB`).
#
#   bin/star-volley
#   share/star-volley/content/   scenes, templates, settings.json
#   share/star-volley/gen/       the generated pictures, sounds, music, font and compose table
#   share/icons/hicolor/NxN/apps/star-volley.png   the ship, 16 to 256 px
#   share/applications/com.starvolley.StarVolley.desktop
#   share/metainfo/com.starvolley.StarVolley.metainfo.xml
#   share/man/man6/star-volley.6.gz
#
# The installed program finds its data at ../share/star-volley from its own folder.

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

add_custom_target(sv_install_files ALL DEPENDS ${SV_ICON_OUTPUTS} ${CMAKE_BINARY_DIR}/gen-install/star-volley.6.gz)

install(TARGETS star-volley RUNTIME DESTINATION bin)
install(DIRECTORY ${SV_CONTENT_DIR}/scenes ${SV_CONTENT_DIR}/templates
        DESTINATION ${SV_SHARE_DIR}/content
        # the tests' own scene and templates
        PATTERN "Fixture.json" EXCLUDE
        PATTERN "prf_FixtureThing.json" EXCLUDE
        PATTERN "prf_Test*.json" EXCLUDE)
install(FILES ${SV_CONTENT_DIR}/settings.json DESTINATION ${SV_SHARE_DIR}/content)
install(DIRECTORY ${SV_GEN_DIR}/sprites ${SV_GEN_DIR}/sounds ${SV_GEN_DIR}/font ${SV_GEN_DIR}/keyboard
        DESTINATION ${SV_SHARE_DIR}/gen
        PATTERN ".stamp" EXCLUDE)
install(DIRECTORY ${SV_ICON_DIR}/ DESTINATION share/icons/hicolor)
install(FILES ${SV_PACKAGING_DIR}/${SV_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${SV_PACKAGING_DIR}/${SV_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/gen-install/star-volley.6.gz DESTINATION share/man/man6)

# The Debian package. Its library dependencies come from dpkg-shlibdeps, so they follow
# whatever the program links (SDL2, its image library or libpng, Box2D, the C++ runtime).
set(CPACK_PACKAGE_NAME star-volley)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Star Volley developers")
set(CPACK_PACKAGE_CONTACT "The Star Volley developers <star-volley@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade shooter against a sweeping formation of aliens")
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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.com/star-volley")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
