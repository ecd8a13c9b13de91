# The API reference (doc/Doxyfile.in), built by the target `docs` when VELKOR_BUILD_DOCS is on
# and Doxygen is found: the installed headers of both libraries (their modules' PUBLIC_HDRS,
# exactly the list Install.cmake installs), the README as the main page and doc/rule-sets.md.
# Doxygen's warnings (an undocumented public entity among them) fail the target.
if(NOT VELKOR_BUILD_DOCS)
  return()
endif()
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no target docs (apt-get install doxygen)")
  return()
endif()

set(VELKOR_DOCS_DIR ${PROJECT_BINARY_DIR}/doc)
set(docs_inputs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/rule-sets.md)
foreach(library quarnel velkor)
  get_target_property(headers ${library} QV_PUBLIC_HDRS)
  list(APPEND docs_inputs ${headers})
endforeach()
list(REMOVE_DUPLICATES docs_inputs)
list(JOIN docs_inputs " \\\n                         " VELKOR_DOCS_INPUT)
configure_file(${PROJECT_SOURCE_DIR}/doc/Doxyfile.in ${VELKOR_DOCS_DIR}/Doxyfile @ONLY)

add_custom_command(
  OUTPUT ${VELKOR_DOCS_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELKOR_DOCS_DIR}/html
  COMMAND Doxygen::doxygen ${VELKOR_DOCS_DIR}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E touch ${VELKOR_DOCS_DIR}/html/index.html
  DEPENDS ${docs_inputs} ${VELKOR_DOCS_DIR}/Doxyfile ${PROJECT_SOURCE_DIR}/tools/doxygen-filter.py
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Doxygen: the API reference in ${VELKOR_DOCS_DIR}/html"
  VERBATIM)
add_custom_target(docs DEPENDS ${VELKOR_DOCS_DIR}/html/index.html)
