# Content made by our own generators at build time: pictures, sounds, music, the font and the
# keyboard's compose table. Everything lands in ${CMAKE_BINARY_DIR}/gen/ (sprites/, sounds/,
# font/, keyboard/).

set(SV_CONTENT_DIR ${CMAKE_CURRENT_LIST_DIR}/../content)
cmake_path(NORMAL_PATH SV_CONTENT_DIR)
set(SV_GEN_DIR ${CMAKE_BINARY_DIR}/gen)
set(SV_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR})

# A build for another machine (the web) runs the generators of a native build of this tree:
# SV_HOST_TOOLS_DIR names its folder (scripts/web.sh builds them first).
if(CMAKE_CROSSCOMPILING)
  set(SV_HOST_TOOLS_DIR "" CACHE PATH "Folder of a native build's content generators")
  foreach(tool sv_artgen sv_fontgen sv_composegen sv_sfxgen sv_musicgen)
    if(NOT EXISTS "${SV_HOST_TOOLS_DIR}/${tool}")
      message(FATAL_ERROR "${tool} not found in SV_HOST_TOOLS_DIR='${SV_HOST_TOOLS_DIR}': build "
                          "the native tree first (scripts/web.sh does)")
    endif()
    add_executable(${tool} IMPORTED)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${SV_HOST_TOOLS_DIR}/${tool}")
  endforeach()
else()
  # Shared helpers: images and palette, the synthesizer and WAV writing.
  add_library(sv_tools_common STATIC
    ${SV_TOOLS_DIR}/common/image.cpp
    ${SV_TOOLS_DIR}/common/synth.cpp)
  target_include_directories(sv_tools_common PUBLIC ${SV_TOOLS_DIR})
  target_link_libraries(sv_tools_common PUBLIC nlohmann_json::nlohmann_json)
  target_compile_features(sv_tools_common PUBLIC cxx_std_20)

  # PNG writing goes through libpng; kept apart so only the picture tools link it.
  add_library(sv_tools_png STATIC ${SV_TOOLS_DIR}/common/png.cpp)
  target_link_libraries(sv_tools_png PUBLIC sv_tools_common PRIVATE PNG::PNG)

  add_executable(sv_artgen
    ${SV_TOOLS_DIR}/artgen/main.cpp
    ${SV_TOOLS_DIR}/artgen/grids.cpp
    ${SV_TOOLS_DIR}/artgen/procedural.cpp)
  target_link_libraries(sv_artgen PRIVATE sv_tools_png)

  add_executable(sv_fontgen ${SV_TOOLS_DIR}/fontgen/main.cpp)
  target_link_libraries(sv_fontgen PRIVATE sv_tools_png)

  add_executable(sv_composegen ${SV_TOOLS_DIR}/composegen/main.cpp)
  target_link_libraries(sv_composegen PRIVATE sv_tools_common)

  add_executable(sv_sfxgen ${SV_TOOLS_DIR}/sfxgen/main.cpp)
  target_link_libraries(sv_sfxgen PRIVATE sv_tools_common)

  add_executable(sv_musicgen ${SV_TOOLS_DIR}/musicgen/main.cpp)
  target_link_libraries(sv_musicgen PRIVATE sv_tools_common)

  # Generators always run optimised (also in Debug and untyped builds) so content is quick to make.
  foreach(tool sv_tools_common sv_tools_png sv_artgen sv_fontgen sv_composegen sv_sfxgen sv_musicgen)
    target_compile_options(${tool} PRIVATE $<$<NOT:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-O2>)
  endforeach()
endif()

set(SV_CONTENT_OUTPUTS)

# Pictures: every hand-drawn grid plus the palette; one run makes all of them.
file(GLOB SV_ART_SOURCES CONFIGURE_DEPENDS ${SV_CONTENT_DIR}/art/*.txt ${SV_CONTENT_DIR}/art/*.json ${SV_CONTENT_DIR}/art/*.list)
add_custom_command(
  OUTPUT ${SV_GEN_DIR}/sprites/index.json ${SV_GEN_DIR}/sprites/.stamp
  COMMAND sv_artgen ${SV_CONTENT_DIR}/art ${SV_CONTENT_DIR}/art/required.list
          ${SV_GEN_DIR}/sprites ${SV_GEN_DIR}/sprites/.stamp
  DEPENDS sv_artgen ${SV_ART_SOURCES}
  COMMENT "Drawing sprites"
  VERBATIM)
list(APPEND SV_CONTENT_OUTPUTS ${SV_GEN_DIR}/sprites/index.json)

add_custom_command(
  OUTPUT ${SV_GEN_DIR}/font/font.png ${SV_GEN_DIR}/font/font.json
  COMMAND sv_fontgen ${SV_CONTENT_DIR}/font/glyphs.txt ${SV_GEN_DIR}/font ${SV_CONTENT_DIR}/keyboard/accents.txt
  DEPENDS sv_fontgen ${SV_CONTENT_DIR}/font/glyphs.txt ${SV_CONTENT_DIR}/keyboard/accents.txt
  COMMENT "Drawing the font"
  VERBATIM)
list(APPEND SV_CONTENT_OUTPUTS ${SV_GEN_DIR}/font/font.png ${SV_GEN_DIR}/font/font.json)

# The compose table a typed name's accents go through in the window (X reads it at start-up).
add_custom_command(
  OUTPUT ${SV_GEN_DIR}/keyboard/Compose
  COMMAND sv_composegen ${SV_CONTENT_DIR}/keyboard/accents.txt ${SV_GEN_DIR}/keyboard/Compose
  DEPENDS sv_composegen ${SV_CONTENT_DIR}/keyboard/accents.txt
  COMMENT "Writing the compose table"
  VERBATIM)
list(APPEND SV_CONTENT_OUTPUTS ${SV_GEN_DIR}/keyboard/Compose)

# Sounds and music: one WAV per data file, each its own command so they render in parallel
# and only the changed ones render again.
# The sounds the game plays by name; a missing data file stops the configure step.
set(SV_REQUIRED_SOUNDS
  shot shot_mf shot_qf shot_pb expl_alien expl_ship expl_small expl_saucer expl_boss hit_boss
  pts_small pts_medium pts_big pickup march0 march1 wave_enter title_shake click shield_up
  shield_down multiplier extra_life unlock splash saucer_loop stage_clear)
set(SV_REQUIRED_MUSIC music_title music_stage music_leadin)
foreach(name ${SV_REQUIRED_SOUNDS})
  if(NOT EXISTS ${SV_CONTENT_DIR}/sfx/${name}.json)
    message(FATAL_ERROR "sound ${name} has no data file content/sfx/${name}.json")
  endif()
endforeach()
foreach(name ${SV_REQUIRED_MUSIC})
  if(NOT EXISTS ${SV_CONTENT_DIR}/music/${name}.json)
    message(FATAL_ERROR "music ${name} has no data file content/music/${name}.json")
  endif()
endforeach()

file(GLOB SV_SFX_SOURCES CONFIGURE_DEPENDS ${SV_CONTENT_DIR}/sfx/*.json)
foreach(src ${SV_SFX_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_custom_command(
    OUTPUT ${SV_GEN_DIR}/sounds/${name}.wav
    COMMAND sv_sfxgen ${src} ${SV_GEN_DIR}/sounds/${name}.wav
    DEPENDS sv_sfxgen ${src}
    COMMENT "Sound ${name}"
    VERBATIM)
  list(APPEND SV_CONTENT_OUTPUTS ${SV_GEN_DIR}/sounds/${name}.wav)
endforeach()

file(GLOB SV_MUSIC_SOURCES CONFIGURE_DEPENDS ${SV_CONTENT_DIR}/music/*.json)
foreach(src ${SV_MUSIC_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_custom_command(
    OUTPUT ${SV_GEN_DIR}/sounds/${name}.wav
    COMMAND sv_musicgen ${src} ${SV_GEN_DIR}/sounds/${name}.wav
    DEPENDS sv_musicgen ${src}
    COMMENT "Music ${name}"
    VERBATIM)
  list(APPEND SV_CONTENT_OUTPUTS ${SV_GEN_DIR}/sounds/${name}.wav)
endforeach()

add_custom_target(sv_content ALL DEPENDS ${SV_CONTENT_OUTPUTS})

# Not part of the build: a blown-up sheet of every sprite, for looking the art over.
add_custom_target(sv_contact_sheet
  COMMAND bash ${SV_TOOLS_DIR}/contact_sheet.sh ${CMAKE_BINARY_DIR}
  DEPENDS sv_content
  COMMENT "Contact sheets in gen/"
  VERBATIM)
