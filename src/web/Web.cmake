# The game for browsers: build/web/ holds the page (index.html), star-volley.js and .wasm, and
# star-volley.data, the packed content and the generated art, sounds and music.
set(SV_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})

file(GLOB SV_APP_SHARED_SRC CONFIGURE_DEPENDS src/app/*.cpp)
list(FILTER SV_APP_SHARED_SRC EXCLUDE REGEX "src/app/main\\.cpp$")
add_executable(star-volley ${SV_WEB_DIR}/main.cpp ${SV_APP_SHARED_SRC})
target_include_directories(star-volley PRIVATE src)
target_link_libraries(star-volley PRIVATE sv_game sv_sdl)
add_dependencies(star-volley sv_content sv_web_sounds)
set_target_properties(star-volley PROPERTIES SUFFIX ".js")
# The sounds as the page gets them: the music, most of the bytes, as 4-bit IMA ADPCM (a
# quarter of the size; the mixer's WAV reader decodes it), the effects as they are.
find_program(SV_SOX sox REQUIRED)
set(SV_WEB_SOUNDS ${CMAKE_BINARY_DIR}/web-sounds)
set(SV_WEB_SOUND_FILES)
foreach(wav ${SV_CONTENT_OUTPUTS})
  if(NOT wav MATCHES "/sounds/([^/]+)\\.wav$")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(out ${SV_WEB_SOUNDS}/${name}.wav)
  if(name IN_LIST SV_REQUIRED_MUSIC)
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E make_directory ${SV_WEB_SOUNDS}
                       COMMAND ${SV_SOX} ${wav} -e ima-adpcm ${out} DEPENDS ${wav}
                       COMMENT "Music ${name} for the page" VERBATIM)
  else()
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy ${wav} ${out}
                       DEPENDS ${wav} VERBATIM)
  endif()
  list(APPEND SV_WEB_SOUND_FILES ${out})
endforeach()
add_custom_target(sv_web_sounds DEPENDS ${SV_WEB_SOUND_FILES})

# What the game reads at run time is packed into star-volley.data: the scenes, templates and
# settings (the content a recorded run names by its hash) and the generated pictures and sounds.
set(SV_WEB_PACKED
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content/scenes@/content/scenes"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content/templates@/content/templates"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content/settings.json@/content/settings.json"
    "SHELL:--preload-file ${SV_GEN_DIR}/sprites@/gen/sprites"
    "SHELL:--preload-file ${SV_WEB_SOUNDS}@/gen/sounds"
    "SHELL:--preload-file ${SV_GEN_DIR}/font@/gen/font")
# The world board's signatures in the page: tweetnacl (Ed25519) and js-sha256, as npm gives the
# versions src/web/package-lock.json pins with their hashes (scripts/web.sh installs them).
set(SV_WEB_PAGE_JS ${CMAKE_SOURCE_DIR}/build/web-deps/page/node_modules CACHE PATH
    "Where scripts/web.sh installed the page's scripts (src/web/package.json)")
set(SV_WEB_SIGNING ${SV_WEB_PAGE_JS}/tweetnacl/nacl-fast.min.js
                   ${SV_WEB_PAGE_JS}/js-sha256/build/sha256.min.js)
foreach(js ${SV_WEB_SIGNING})
  if(NOT EXISTS ${js})
    message(FATAL_ERROR "${js} is missing: scripts/web.sh installs the page's scripts")
  endif()
endforeach()
list(TRANSFORM SV_WEB_SIGNING PREPEND "SHELL:--pre-js " OUTPUT_VARIABLE SV_WEB_SIGNING_JS)
target_link_options(star-volley PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sEXIT_RUNTIME=0 -lidbfs.js
  "@${SV_WEB_DIR}/link.rsp" "@${SV_WEB_DIR}/page.rsp"
  ${SV_WEB_PACKED}
  ${SV_WEB_SIGNING_JS}
  "SHELL:--pre-js ${SV_WEB_DIR}/pre.js")
set_property(TARGET star-volley APPEND PROPERTY LINK_DEPENDS
  ${SV_WEB_DIR}/link.rsp ${SV_WEB_DIR}/page.rsp ${SV_WEB_DIR}/pre.js ${SV_CONTENT_OUTPUTS}
  ${SV_WEB_SOUND_FILES} ${SV_WEB_SIGNING})
# The page of our own (emcc's own page maker is not used).
add_custom_command(TARGET star-volley POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SV_WEB_DIR}/index.html
          ${CMAKE_BINARY_DIR}/index.html
  VERBATIM)

# The headless runner for Node (benchmarks, and proving the browser's maths): the same command
# line as the desktop's --headless, with the machine's files.
add_executable(star-volley-node ${SV_APP_SHARED_SRC} src/app/main.cpp)
target_link_libraries(star-volley-node PRIVATE sv_game sv_sdl)
set_target_properties(star-volley-node PROPERTIES SUFFIX ".js")
target_link_options(star-volley-node PRIVATE -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1
  -sEXIT_RUNTIME=1 "@${SV_WEB_DIR}/link.rsp")
