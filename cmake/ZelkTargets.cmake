# Shared target helpers. Sources are collected by glob so that a new file joins its
# library without editing a list; re-run cmake (or build: CONFIGURE_DEPENDS) after adding one.

set(ZELK_PCH_HEADERS
  <QString> <QByteArray> <QList> <QStringList> <QHash> <QMap> <QDateTime> <QObject>
  <memory> <vector> <string> <functional> <stdexcept> <cstdint>)

# zelk_library(<target> DIR <folder> [EXCLUDE <subfolder>...] [LINKS <targets>...])
# Builds a static library from every .cpp/.h below DIR except the excluded subfolders.
function(zelk_library target)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE;LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${ex}/")
  endforeach()
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # Headers only so far: an interface library keeps the link graph in place.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  target_precompile_headers(${target} PRIVATE ${ZELK_PCH_HEADERS})
endfunction()
