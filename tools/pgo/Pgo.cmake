# Profile-guided optimisation of the simulation, for GCC release builds. A build of its own in
# pgo/build/ (SV_PGO=generate) makes the simulation instrumented and plays the recorded runs of
# tests/replays/ again with it, as a verifier does (sv_pgo_train); this build then lays out and
# inlines the parts a frame runs through by what that play did. The world board's verifiers gain
# about a twentieth, and a frame of the game with them. Play is the same to the bit: only the
# order of the code and its inlining change, never the arithmetic. Off: -DSV_PGO=OFF.
# Each profile is named after its object's path below its build folder, which is the same in both.
set(SV_PGO ON CACHE STRING "Profile-guided optimisation of the simulation (GCC release builds): ON, OFF")
set(SV_PGO_TARGETS sv_scene sv_input sv_motion sv_physics sv_platform sv_game)

if(SV_PGO STREQUAL "generate")
  # The instrumented build: every part is instrumented (the training links them all); atomic
  # counters, as the file writer's and the content hash's threads run beside the frame.
  foreach(t IN LISTS SV_ENGINE_TARGETS ITEMS sv_platform sv_game)
    target_compile_options(${t} PRIVATE -fprofile-generate=${SV_PGO_PROFILE_DIR}
                           -fprofile-update=atomic -fprofile-prefix-path=${PROJECT_BINARY_DIR})
  endforeach()
  add_executable(sv_pgo_train tools/pgo/train.cpp)
  target_link_libraries(sv_pgo_train PRIVATE sv_game)
  target_link_options(sv_pgo_train PRIVATE -fprofile-generate)
  return()
endif()
if(NOT SV_PGO OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_BUILD_TYPE STREQUAL "Release"
   OR SV_SANITIZE OR SV_FUZZ OR EMSCRIPTEN)
  return()
endif()

include(ExternalProject)
# Under make the instrumented build shares this build's jobs; other generators build it alone.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(SV_PGO_BUILD $(MAKE) sv_pgo_train)
else()
  set(SV_PGO_BUILD ${CMAKE_COMMAND} --build <BINARY_DIR> --target sv_pgo_train)
endif()
set(SV_PGO_DIR ${PROJECT_BINARY_DIR}/pgo)
set(SV_PGO_TRAIN ${SV_PGO_DIR}/build/sv_pgo_train)
ExternalProject_Add(sv_pgo_instrumented
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${SV_PGO_DIR}/build
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DSV_PGO=generate -DSV_PGO_PROFILE_DIR=${SV_PGO_DIR}/profile
             -DSV_BUILD_TESTS=OFF -DSV_BUILD_BENCH=OFF
  BUILD_COMMAND ${SV_PGO_BUILD}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${SV_PGO_TRAIN}
  INSTALL_COMMAND "")

file(GLOB SV_PGO_RUNS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/replays/*.svr)
add_custom_command(
  OUTPUT ${SV_PGO_DIR}/profile.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SV_PGO_DIR}/profile
  COMMAND ${SV_PGO_TRAIN} ${PROJECT_SOURCE_DIR}/content ${SV_PGO_RUNS}
  COMMAND ${CMAKE_COMMAND} -E touch ${SV_PGO_DIR}/profile.stamp
  DEPENDS sv_pgo_instrumented ${SV_PGO_TRAIN} ${SV_PGO_RUNS}
  COMMENT "Playing the recorded runs to profile the simulation"
  VERBATIM)
add_custom_target(sv_pgo_profile DEPENDS ${SV_PGO_DIR}/profile.stamp)

foreach(t IN LISTS SV_PGO_TARGETS)
  add_dependencies(${t} sv_pgo_profile)
  # Code the recorded runs never reach is built as it would be without a profile.
  target_compile_options(${t} PRIVATE -fprofile-use=${SV_PGO_DIR}/profile -fprofile-partial-training
                         -Wno-missing-profile -fprofile-prefix-path=${PROJECT_BINARY_DIR})
endforeach()
