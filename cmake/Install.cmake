# Installation and packaging: the headers, the libraries quarnel and velkor (static, or shared
# with BUILD_SHARED_LIBS), the decoder
# command with its manual page, the CMake packages (find_package(velkor CONFIG) gives velkor::velkor
# and quarnel::quarnel; find_package(quarnel CONFIG) the toolkit alone), pkg-config files
# velkor.pc and quarnel.pc, and CPack settings for a .deb and a .tar.gz.

include(CMakePackageConfigHelpers)

set(VELKOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake
    CACHE STRING "Where the CMake packages velkor and quarnel are installed (one folder each)")
set(VELKOR_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where the pkg-config files velkor.pc and quarnel.pc are installed")

# Libraries, with their usage requirements (include folder, C++20) in one export set each, so
# that the imported targets carry their own namespaces: quarnel::quarnel and velkor::velkor.
# Shared builds install libvelkor.so.0.1.0, its SONAME link libvelkor.so.0.1 and the link
# libvelkor.so that the linker finds.
foreach(library quarnel velkor)
  install(TARGETS ${library} EXPORT ${library}Targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
                  NAMELINK_COMPONENT Development)
endforeach()
install(TARGETS harnwick-tester velkor-cmd
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/doc/harnwick-tester.1 ${PROJECT_SOURCE_DIR}/doc/velkor.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)

# Public headers, the PUBLIC_HDRS of each library's modules, keep their repository paths:
# #include "velkor/velkor.hpp". tools/consumer-test.sh checks that the installed headers compile
# with nothing but the installed include folder.
foreach(library quarnel velkor)
  get_target_property(headers ${library} QV_PUBLIC_HDRS)
  foreach(header IN LISTS headers)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder}
            COMPONENT Development)
  endforeach()
endforeach()

# CMake packages. velkorConfig.cmake loads the toolkit's targets from the quarnel folder beside
# its own, so one find_package(velkor) gives both targets.
install(EXPORT quarnelTargets NAMESPACE quarnel::
        DESTINATION ${VELKOR_INSTALL_CMAKEDIR}/quarnel COMPONENT Development)
install(EXPORT velkorTargets NAMESPACE velkor::
        DESTINATION ${VELKOR_INSTALL_CMAKEDIR}/velkor COMPONENT Development)

foreach(package quarnel velkor)
  configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/${package}Config.cmake.in
    ${PROJECT_BINARY_DIR}/package/${package}Config.cmake
    INSTALL_DESTINATION ${VELKOR_INSTALL_CMAKEDIR}/${package})
  # 0.x releases make no promise across minor versions.
  write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/package/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/${package}Config.cmake
                ${PROJECT_BINARY_DIR}/package/${package}ConfigVersion.cmake
          DESTINATION ${VELKOR_INSTALL_CMAKEDIR}/${package} COMPONENT Development)
endforeach()

# pkg-config files. They find the prefix from their own place (${pcfiledir}), so an installed
# tree, the .deb and an unpacked .tar.gz all give correct paths wherever they land.
function(velkor_relative_to_pcfiledir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${VELKOR_INSTALL_PKGCONFIGDIR}")
  set(VELKOR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH VELKOR_PC_UP "/root/${VELKOR_INSTALL_PKGCONFIGDIR}" "/root")
  string(REGEX REPLACE "/$" "" VELKOR_PC_UP "${VELKOR_PC_UP}")
  set(VELKOR_PC_PREFIX "\${pcfiledir}/${VELKOR_PC_UP}")
endif()
velkor_relative_to_pcfiledir(VELKOR_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
velkor_relative_to_pcfiledir(VELKOR_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
foreach(package quarnel velkor)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${package}.pc.in
                 ${PROJECT_BINARY_DIR}/package/${package}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${package}.pc
          DESTINATION ${VELKOR_INSTALL_PKGCONFIGDIR} COMPONENT Development)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT Development)

# Packages: `cpack --config build/release/CPackConfig.cmake` (or `cpack` in the build folder)
# writes velkor_<version>_<arch>.deb and velkor-<version>-Linux.tar.gz, each holding the whole
# installation above.
if(PROJECT_IS_TOP_LEVEL)
  set(VELKOR_PACKAGE_CONTACT "The velkor developers <velkor@localhost>"
      CACHE STRING "Maintainer named in the Debian package")
  set(CPACK_PACKAGE_NAME velkor)
  set(CPACK_PACKAGE_VENDOR velkor)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "Strict TOML decoder for C++20 (velkor), its parser-combinator toolkit (quarnel) and the harnwick-tester command")
  set(CPACK_PACKAGE_CONTACT "${VELKOR_PACKAGE_CONTACT}")
  set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKOR_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Strict TOML decoder for C++20\n The libraries velkor (TOML) and quarnel (parser combinators), their headers, CMake and pkg-config files, and the decoder command harnwick-tester.")
  if(BUILD_SHARED_LIBS)
    # A shlibs file for the packages built against it, and the ldconfig trigger.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
  endif()
  find_program(VELKOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VELKOR_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
  include(CPack)
endif()
