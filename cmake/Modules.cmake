# Helpers that every folder's CMakeLists.txt uses, so the library graph reads in one place:
#
#   qv_library(NAME quarnel_read SRCS read.cpp PUBLIC_HDRS read.hpp HDRS detail/x.hpp
#              DEPS quarnel_format)
#   qv_test(NAME quarnel_read_test SRCS read_test.cpp DEPS quarnel_read [HDRS ...] [LIBS ...])
#   qv_bench(NAME tokenize_bench SRCS tokenize_bench.cpp DEPS quarnel_tokenize_core [LIBS ...])
#
# A module is an OBJECT library; its DEPS are other modules. A test links the objects of its
# modules and of everything they depend on, so one layer can be built and tested alone.
#
# Every file a helper is given must exist (a missing one is a configure error), and every file
# is recorded, even for tests and benchmarks that this configuration does not build, so that the
# test `build.listed_files` (cmake/CheckListedFiles.cmake) finds each .cpp and .hpp on disk in
# some list. PUBLIC_HDRS are the module's installed headers, at their repository paths; HDRS are
# its private ones.

add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror
  # g++ 12 reports impossible overlaps inside std::string at -O3 (a known false positive).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# Records `files` (relative to the calling folder) as listed; each must exist. Sets `out` to their
# absolute paths.
function(qv_list_files out)
  set(paths "")
  foreach(file IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE path)
    if(NOT EXISTS ${path})
      message(SEND_ERROR "${CMAKE_CURRENT_LIST_FILE} lists ${file}, which does not exist")
    endif()
    list(APPEND paths ${path})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QV_LISTED_FILES ${paths})
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

function(qv_library)
  cmake_parse_arguments(ARG "" "NAME" "SRCS;HDRS;PUBLIC_HDRS;DEPS" ${ARGN})
  qv_list_files(srcs ${ARG_SRCS})
  qv_list_files(hdrs ${ARG_HDRS})
  qv_list_files(public ${ARG_PUBLIC_HDRS})
  add_library(${ARG_NAME} OBJECT ${srcs} ${hdrs} ${public})
  target_include_directories(${ARG_NAME} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_compile_features(${ARG_NAME} PUBLIC cxx_std_20)
  target_link_libraries(${ARG_NAME} PRIVATE qv_warnings)
  set(closure ${ARG_NAME})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${ARG_NAME} PUBLIC ${dep})
    get_target_property(dep_closure ${dep} QV_CLOSURE)
    list(APPEND closure ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_target_properties(${ARG_NAME} PROPERTIES QV_CLOSURE "${closure}" QV_PUBLIC_HDRS "${public}")
  qv_use_profile(${ARG_NAME})
endfunction()

# Links the objects of `modules` and of all they depend on into `target`.
function(qv_link_modules target)
  set(all "")
  foreach(module IN LISTS ARGN)
    get_target_property(module_closure ${module} QV_CLOSURE)
    list(APPEND all ${module_closure})
  endforeach()
  list(REMOVE_DUPLICATES all)
  foreach(module IN LISTS all)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${module}>)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:${module}>)
  endforeach()
endfunction()

# A GoogleTest binary of the calling folder, built with VELKOR_BUILD_TESTS; it links the shared
# test support (tests/testing.hpp) and the objects of DEPS; LIBS are further libraries.
function(qv_test)
  cmake_parse_arguments(ARG "" "NAME" "SRCS;HDRS;DEPS;LIBS" ${ARGN})
  qv_list_files(srcs ${ARG_SRCS})
  qv_list_files(hdrs ${ARG_HDRS})
  if(NOT VELKOR_BUILD_TESTS)
    return()
  endif()
  add_executable(${ARG_NAME} ${srcs} ${hdrs})
  target_link_libraries(${ARG_NAME} PRIVATE qv_warnings qv_testing GTest::gtest GTest::gtest_main
                                            ${ARG_LIBS})
  qv_link_modules(${ARG_NAME} ${ARG_DEPS})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# A benchmark program (Google Benchmark), built with VELKOR_BUILD_BENCH.
function(qv_bench)
  cmake_parse_arguments(ARG "" "NAME" "SRCS;HDRS;DEPS;LIBS" ${ARGN})
  qv_list_files(srcs ${ARG_SRCS})
  qv_list_files(hdrs ${ARG_HDRS})
  if(NOT VELKOR_BUILD_BENCH)
    return()
  endif()
  add_executable(${ARG_NAME} ${srcs} ${hdrs})
  target_link_libraries(${ARG_NAME} PRIVATE qv_warnings benchmark::benchmark ${ARG_LIBS})
  if(ARG_DEPS)
    qv_link_modules(${ARG_NAME} ${ARG_DEPS})
  endif()
endfunction()

# A library made of the objects of the given modules, with the repository root (or the installed
# include folder) as its include directory: static, or shared with BUILD_SHARED_LIBS (a versioned
# SONAME; cmake/exports.map exports the public namespaces only). Its installed headers are the
# modules' PUBLIC_HDRS.
function(qv_combine name)
  add_library(${name})
  add_library(${name}::${name} ALIAS ${name})
  set(public "")
  foreach(module IN LISTS ARGN)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${module}>)
    get_target_property(module_public ${module} QV_PUBLIC_HDRS)
    list(APPEND public ${module_public})
  endforeach()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  set_target_properties(${name} PROPERTIES QV_PUBLIC_HDRS "${public}")
  if(BUILD_SHARED_LIBS)
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION}
      # 0.x releases make no promise across minor versions, so the minor is part of the SONAME.
      SOVERSION ${VELKOR_SOVERSION}
      LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/exports.map)
    target_link_options(${name} PRIVATE
      LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map LINKER:--no-undefined)
  endif()
endfunction()

# Writes the list of every recorded file and every source of every target to `file`, for the
# test build.listed_files.
function(qv_write_listed_files file)
  get_property(listed GLOBAL PROPERTY QV_LISTED_FILES)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)  # a target with no sources of its own, as the profiled build's steps
        continue()
      endif()
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE
                   OUTPUT_VARIABLE path)
        list(APPEND listed ${path})
      endforeach()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES listed)
  list(SORT listed)
  list(JOIN listed "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
