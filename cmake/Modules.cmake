# Helpers that every folder's CMakeLists.txt uses, so the library graph reads in one place:
#
#   qv_library(NAME quarnel_read SRCS read.cpp DEPS quarnel_format)
#   qv_test(NAME quarnel_read_test SRCS read_test.cpp DEPS quarnel_read)
#
# A module is an OBJECT library; its DEPS are other modules. A test links the objects of its
# modules and of everything they depend on, so one layer can be built and tested alone.

add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror
  # g++ 12 reports impossible overlaps inside std::string at -O3 (a known false positive).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# Sources of a list that exist; while a module is being written, missing files are reported and
# skipped so the rest of the tree still configures.
function(qv_existing_sources out)
  set(found "")
  foreach(src IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      list(APPEND found ${src})
    else()
      message(WARNING "missing source ${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
  endforeach()
  if(NOT found)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/empty_module.cpp)
    file(WRITE ${placeholder} "")
    set(found ${placeholder})
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qv_library)
  cmake_parse_arguments(ARG "" "NAME" "SRCS;DEPS" ${ARGN})
  qv_existing_sources(srcs ${ARG_SRCS})
  add_library(${ARG_NAME} OBJECT ${srcs})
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
  set_target_properties(${ARG_NAME} PROPERTIES QV_CLOSURE "${closure}")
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

function(qv_test)
  if(NOT VELKOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "SRCS;DEPS;LIBS" ${ARGN})
  qv_existing_sources(srcs ${ARG_SRCS})
  add_executable(${ARG_NAME} ${srcs})
  target_link_libraries(${ARG_NAME} PRIVATE qv_warnings GTest::gtest GTest::gtest_main ${ARG_LIBS})
  qv_link_modules(${ARG_NAME} ${ARG_DEPS})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# A static library made of the objects of the given modules, with the repository root (or the
# installed include folder) as its include directory.
function(qv_combine name)
  add_library(${name} STATIC)
  add_library(${name}::${name} ALIAS ${name})
  foreach(module IN LISTS ARGN)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${module}>)
  endforeach()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${name} PUBLIC cxx_std_20)
endfunction()
