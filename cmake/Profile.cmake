# Profile-guided optimisation (VELKOR_PGO, g++): the libraries and the command are compiled with
# a profile of harnwick-tester decoding a few generated documents (tools/training_documents.cpp)
# and the fixtures. The decoder's hot paths span many functions; with the profile the compiler
# lays out the hot code together and the cold code apart, so fewer instruction cache lines hold
# the loop that reads a document (on an inline-table-heavy document the simulated L1 instruction
# misses fall by a fifth, the instructions by 8%), and it inlines where the profile says it pays.
#
# How: a nested build in <build>/profile/build (an ExternalProject of this same source, with
# VELKOR_PROFILE_GENERATE) makes an instrumented harnwick-tester; cmake/ProfileRun.cmake runs it
# over the documents, which writes <build>/profile/data; every module of this build compiles with
# -fprofile-use after that and again whenever the profile is remade. Functions the training does
# not run are optimised as without a profile (-fprofile-partial-training), so the TOML 1.0 and 1.1
# readers and the TOML writer lose nothing.
#
# qv_use_profile(target) orders a target's compilation after the profile (cmake/Modules.cmake
# calls it for every module; harnwick-tester's folder for its main.cpp).

if(VELKOR_PROFILE_GENERATE)
  # The instrumented build: counts go to ${VELKOR_PROFILE_GENERATE}, under names relative to this
  # build folder so that the optimised build, in another folder, finds them.
  add_compile_options(-fprofile-generate=${VELKOR_PROFILE_GENERATE} -fprofile-update=single
                      -fprofile-prefix-path=${PROJECT_BINARY_DIR})
  add_link_options(-fprofile-generate=${VELKOR_PROFILE_GENERATE})
  # The command then exits through exit(), which writes the counts (see its finish()).
  add_compile_definitions(VELKOR_PROFILE_GENERATE)
endif()

set(VELKOR_PROFILE_STAMP "")
if(VELKOR_PGO AND NOT VELKOR_PROFILE_GENERATE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(STATUS "VELKOR_PGO: profile-guided optimisation is built for g++ only; off for "
                   "${CMAKE_CXX_COMPILER_ID}")
  elseif(VELKOR_SANITIZE)
    message(STATUS "VELKOR_PGO: off with the sanitizers")
  else()
    include(ExternalProject)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    set(profile_dir ${PROJECT_BINARY_DIR}/profile)
    set(instrumented ${profile_dir}/build/harnwick-tester)
    set(generator ${profile_dir}/build/tools/training_documents)
    ExternalProject_Add(velkor_instrumented
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${profile_dir}/build
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                 -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
                 -DCMAKE_CXX_FLAGS_${build_type}=${CMAKE_CXX_FLAGS_${build_type}}
                 -DVELKOR_ONE_PASS=${VELKOR_ONE_PASS}
                 -DVELKOR_STATIC_COMMAND=${VELKOR_STATIC_COMMAND}
                 -DVELKOR_PROFILE_GENERATE=${profile_dir}/data
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target harnwick-tester
                    training_documents
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${instrumented} ${generator}
      INSTALL_COMMAND "")
    set(VELKOR_PROFILE_STAMP ${profile_dir}/trained.stamp)
    add_custom_command(
      OUTPUT ${VELKOR_PROFILE_STAMP}
      COMMAND ${CMAKE_COMMAND} -D TESTER=${instrumented} -D GENERATOR=${generator}
              -D WORK=${profile_dir} -D SOURCE=${PROJECT_SOURCE_DIR}
              -P ${PROJECT_SOURCE_DIR}/cmake/ProfileRun.cmake
      COMMAND ${CMAKE_COMMAND} -E touch ${VELKOR_PROFILE_STAMP}
      DEPENDS velkor_instrumented ${instrumented} ${generator}
              ${PROJECT_SOURCE_DIR}/cmake/ProfileRun.cmake
      COMMENT "Profiling harnwick-tester on the training documents"
      VERBATIM)
    add_custom_target(velkor_profile DEPENDS ${VELKOR_PROFILE_STAMP})
    add_compile_options(-fprofile-use=${profile_dir}/data -fprofile-prefix-path=${PROJECT_BINARY_DIR}
                        -fprofile-partial-training
                        # Tests, examples and benchmarks have no profile, and need none.
                        -Wno-missing-profile
                        # A profile that no longer matches a function is reported, not fatal.
                        -Wno-error=coverage-mismatch)
  endif()
endif()

# Orders the compilation of `target`'s sources after the profile, and compiles them again when it
# is remade.
function(qv_use_profile target)
  if(NOT VELKOR_PROFILE_STAMP)
    return()
  endif()
  add_dependencies(${target} velkor_profile)
  get_target_property(sources ${target} SOURCES)
  set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS ${VELKOR_PROFILE_STAMP})
endfunction()
