# Run by CPack after it has installed the game into its staging tree, before it packs it: the
# program moves from usr/bin to usr/games, where Debian keeps games, and the menu entry starts
# it from there. The program still finds its data at ../share/star-volley from its own folder.
# (Each package has a staging tree of its own: COMPONENT/usr/...)
file(GLOB_RECURSE sv_programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/star-volley"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/*/bin/star-volley")
foreach(program ${sv_programs})
  get_filename_component(bin ${program} DIRECTORY)
  get_filename_component(usr ${bin} DIRECTORY)
  file(MAKE_DIRECTORY ${usr}/games)
  file(RENAME ${program} ${usr}/games/star-volley)
  file(GLOB left ${bin}/*)
  if(NOT left)
    file(REMOVE_RECURSE ${bin})
  endif()
  set(entry ${usr}/share/applications/com.starvolley.StarVolley.desktop)
  if(EXISTS ${entry})
    file(READ ${entry} text)
    string(REPLACE "\nExec=star-volley\n" "\nExec=/usr/games/star-volley\n" text "${text}")
    file(WRITE ${entry} "${text}")
  endif()
endforeach()

# The server's systemd unit goes where Debian 12 keeps the units of packages, /lib/systemd/system.
file(GLOB_RECURSE sv_units LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/lib/systemd/system/star-volley-board.service")
foreach(unit ${sv_units})
  string(REGEX REPLACE "/usr/lib/systemd/system/star-volley-board.service$" "" root ${unit})
  file(MAKE_DIRECTORY ${root}/lib/systemd/system)
  file(RENAME ${unit} ${root}/lib/systemd/system/star-volley-board.service)
  foreach(dir usr/lib/systemd/system usr/lib/systemd usr/lib)
    file(GLOB left ${root}/${dir}/*)
    if(NOT left)
      file(REMOVE_RECURSE ${root}/${dir})
    endif()
  endforeach()
endforeach()
