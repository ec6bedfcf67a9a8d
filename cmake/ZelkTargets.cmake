# Shared target helpers. Sources are collected by glob so that a new file joins its
# library without editing a list; re-run cmake (or build: CONFIGURE_DEPENDS) after adding one.

set(ZELK_PCH_HEADERS
  <QString> <QByteArray> <QList> <QStringList> <QHash> <QMap> <QDateTime> <QObject>
  <memory> <vector> <string> <functional> <stdexcept> <cstdint>)

# The window libraries' header adds the widget headers most of their files include.
set(ZELK_PCH_WIDGET_HEADERS
  <QWidget> <QApplication> <QVBoxLayout> <QHBoxLayout> <QLabel> <QPushButton> <QPainter>
  <QComboBox> <QMenu> <QAction> <QCheckBox> <QToolButton> <QTimer> <QKeyEvent> <QLineEdit>
  <QPointer> <QTextEdit> <QMouseEvent>)

set(ZELK_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# Test code is compiled with less optimisation than the libraries it tests: it runs once, its
# time goes into the libraries and the engine, and at -O2 gtest's assertion macros made its
# compiles a fifth slower. -O1 keeps the flow analysis some warnings need. The test programs'
# precompiled header is made with the same option, or the compiler would not use it.
set(ZELK_TEST_CODE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

# zelk_use_pch(<target> library|tests)
# One precompiled header per flavour, compiled once by a small donor library and reused by every
# target of that flavour: the libraries' (Qt and the standard library), the window libraries'
# (the same and the common widgets) and the test programs' (the libraries' and GoogleTest). Every target compiles position-independent code, as the donors do.
function(zelk_use_pch target flavour)
  set(donor zelk_pch_${flavour})
  if(NOT TARGET ${donor})
    set(source ${CMAKE_BINARY_DIR}/pch/${flavour}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// The donor of the ${flavour}' precompiled header.\n")
    endif()
    add_library(${donor} STATIC ${source})
    target_link_libraries(${donor} PRIVATE Qt6::Core)
    if(flavour STREQUAL "tests")
      target_link_libraries(${donor} PRIVATE GTest::gtest)
      target_compile_options(${donor} PRIVATE ${ZELK_TEST_CODE_OPTIONS})
      target_precompile_headers(${donor} PRIVATE <gtest/gtest.h> ${ZELK_PCH_HEADERS})
    elseif(flavour STREQUAL "widgets")
      target_link_libraries(${donor} PRIVATE Qt6::Widgets)
      target_precompile_headers(${donor} PRIVATE ${ZELK_PCH_HEADERS} ${ZELK_PCH_WIDGET_HEADERS})
    else()
      target_precompile_headers(${donor} PRIVATE ${ZELK_PCH_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# The layers stay apart through the include path: the source root is on no one's path.
# Each library gets an include root in the build tree, include/<target>/<its folder>/…, whose
# entries are links to that library's own files and subfolders (excluded subfolders left out).
# A library sees its own root and the roots of the libraries it links, so `#include "model/…"`
# in a foundation file is simply not found.
function(zelk_include_root target dir excluded out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  set(root ${ZELK_INCLUDE_ROOTS}/${target})
  set(mirror ${root}/${rel})
  file(MAKE_DIRECTORY ${mirror})
  file(GLOB entries RELATIVE ${dir} ${dir}/*)
  list(REMOVE_ITEM entries CMakeLists.txt ${excluded})
  # Drop links to entries that went away or were excluded since the last configure.
  file(GLOB existing RELATIVE ${mirror} ${mirror}/*)
  foreach(name IN LISTS existing)
    if(IS_SYMLINK ${mirror}/${name} AND NOT name IN_LIST entries)
      file(REMOVE ${mirror}/${name})
    endif()
  endforeach()
  foreach(name IN LISTS entries)
    if(NOT IS_SYMLINK ${mirror}/${name})
      file(CREATE_LINK ${dir}/${name} ${mirror}/${name} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Libraries without widgets must not reach Qt Widgets. Not linking Qt6::Widgets is not enough
# (<QtWidgets/QWidget> resolves through Qt's shared include folder), so these libraries put a
# folder first on their path that holds, under every Qt Widgets header name, a header that
# stops the build with a plain message.
function(zelk_widget_guard out)
  set(guard ${ZELK_INCLUDE_ROOTS}/no-widgets)
  set(${out} ${guard}/flat ${guard}/modules PARENT_SCOPE)
  set(version 1)  # raise when the guard's text changes
  if(EXISTS ${guard}/version)
    file(READ ${guard}/version made)
    if(made STREQUAL version)
      return()
    endif()
  endif()
  file(REMOVE_RECURSE ${guard})
  get_target_property(core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER core_dirs INCLUDE REGEX "/QtCore$")
  list(GET core_dirs 0 core_dir)
  get_filename_component(qt_headers ${core_dir} DIRECTORY)
  # Headers of the same name in a module without widgets (Qt 6 moved QAction and friends to
  # Qt Gui and kept forwarding headers) stay allowed.
  file(GLOB other_modules LIST_DIRECTORIES true RELATIVE ${qt_headers} ${qt_headers}/Qt*)
  list(FILTER other_modules EXCLUDE REGEX "Widgets$")
  set(allowed)
  foreach(module IN LISTS other_modules)
    file(GLOB names RELATIVE ${qt_headers}/${module} ${qt_headers}/${module}/*)
    list(APPEND allowed ${names})
  endforeach()
  foreach(module QtWidgets QtSvgWidgets QtOpenGLWidgets)
    if(NOT IS_DIRECTORY ${qt_headers}/${module})
      continue()
    endif()
    file(GLOB names RELATIVE ${qt_headers}/${module} ${qt_headers}/${module}/*)
    list(REMOVE_ITEM names ${allowed})
    foreach(name IN LISTS names)
      set(text "#error \"<${name}> is a Qt Widgets header, and this library has no widgets. Widgets belong \
in foundation/ui, app and the other window folders; code without a window reaches the user through \
small interfaces (see docs/CONTRIBUTING.md).\"\n")
      file(WRITE ${guard}/flat/${name} "${text}")
      file(WRITE ${guard}/modules/${module}/${name} "${text}")
    endforeach()
  endforeach()
  file(WRITE ${guard}/version ${version})
endfunction()

# zelk_module_guard(<target> SHELL <folder> ALLOW <header>...)
# A module of the main window reaches the window only through the shell's module interface. The
# module's library links the shell (it stands above it), so the shell's other headers are on its
# path; a folder first on the module's path holds, under each of those headers' names, a header
# that stops the build with a plain message, as the widget guard does for libraries without
# widgets.
function(zelk_module_guard target)
  cmake_parse_arguments(ARG "" "SHELL" "ALLOW" ${ARGN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${ARG_SHELL})
  set(guard ${ZELK_INCLUDE_ROOTS}/module-guard)
  file(REMOVE_RECURSE ${guard}/${rel})
  file(GLOB headers RELATIVE ${ARG_SHELL} ${ARG_SHELL}/*.h)
  list(REMOVE_ITEM headers ${ARG_ALLOW})
  list(JOIN ARG_ALLOW ", ${rel}/" allowed)
  foreach(name IN LISTS headers)
    file(WRITE ${guard}/${rel}/${name} "#error \"<${rel}/${name}> belongs to the main window, and a module sees the \
window only through ${rel}/${allowed} (see docs/CONTRIBUTING.md).\"\n")
  endforeach()
  target_include_directories(${target} BEFORE PRIVATE ${guard})
endfunction()

# Sources compile up to eight to a unit (CMake's unity build): most of a file's compile is the
# headers and templates it shares with its neighbours. A unit holds files of one folder only, so
# a file added changes the units of its own folder and no other. ZELK_UNITY_BUILD=OFF compiles
# every file alone (to see that a file includes what it uses).
option(ZELK_UNITY_BUILD "Compile sources several to a unit" ON)

# zelk_unity_units(<target> <sources> <compiled alone>): the units of one target, by folder, in
# name order. Files in <compiled alone> (absolute paths) define file-local names that a
# neighbour defines too, or include a header that clashes with a neighbour's, and compile alone.
function(zelk_unity_units target sources alone)
  if(NOT ZELK_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # Compiled as units, file-local classes are used by other classes across "files".
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  list(SORT sources)
  set(folder_before "")
  set(count 0)
  set(unit 0)
  foreach(source IN LISTS sources)
    if(source IN_LIST alone)
      continue()
    endif()
    get_filename_component(folder ${source} DIRECTORY)
    if(NOT folder STREQUAL folder_before OR count EQUAL 8)
      math(EXPR unit "${unit} + 1")
      set(count 0)
      set(folder_before ${folder})
    endif()
    math(EXPR count "${count} + 1")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${unit})
  endforeach()
endfunction()

# zelk_library(<target> DIR <folder> [EXCLUDE <subfolder>...] [PUBLIC <targets>...]
#              [PRIVATE <targets>...] [WIDGETS] [COMPILED_ALONE <file>...])
# COMPILED_ALONE: files (relative to DIR) kept out of the unity units (see zelk_unity_units).
# Builds a static library from every .cpp/.h below DIR except the excluded subfolders, also
# known as zelk::<target>. PUBLIC: what the library's headers include; PRIVATE: what only its
# .cpp files use. A library is free of widgets unless it says WIDGETS.
function(zelk_library target)
  cmake_parse_arguments(ARG "WIDGETS" "DIR" "EXCLUDE;PUBLIC;PRIVATE;COMPILED_ALONE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${ex}/")
  endforeach()
  if(NOT ARG_WIDGETS)
    foreach(dep IN LISTS ARG_PUBLIC ARG_PRIVATE)
      set(widgets OFF)
      if(dep MATCHES "Widgets")
        set(widgets ON)
      elseif(TARGET ${dep})
        get_target_property(widgets ${dep} ZELK_WIDGETS)
      endif()
      if(widgets)
        message(FATAL_ERROR "${target} has no widgets and may not link ${dep} (see docs/CONTRIBUTING.md)")
      endif()
    endforeach()
  endif()
  zelk_include_root(${target} ${ARG_DIR} "${ARG_EXCLUDE}" root)
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # Headers only so far: an interface library keeps the link graph in place.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
  else()
    add_library(${target} STATIC ${sources})
    # The moc step of a reused build folder does not run again when the glob brings a new header
    # (its inputs are the headers it scanned last time), and the link then misses the new
    # classes' meta-objects: a changed list of files takes away its stamp, so that it runs.
    set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}.files)
    set(before "")
    if(EXISTS ${listed})
      file(READ ${listed} before)
    endif()
    if(NOT before STREQUAL "${sources}")
      file(WRITE ${listed} "${sources}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    if(ARG_WIDGETS)
      zelk_use_pch(${target} widgets)
    else()
      zelk_use_pch(${target} library)
    endif()
    if(NOT ARG_WIDGETS)
      zelk_widget_guard(guard)
      target_include_directories(${target} BEFORE PRIVATE ${guard})
    endif()
    list(TRANSFORM ARG_COMPILED_ALONE PREPEND ${ARG_DIR}/)
    zelk_unity_units(${target} "${cpp_sources}" "${ARG_COMPILED_ALONE}")
  endif()
  set_target_properties(${target} PROPERTIES
    ZELK_WIDGETS "${ARG_WIDGETS}" ZELK_LINKS "${ARG_PUBLIC};${ARG_PRIVATE}")
  add_library(zelk::${target} ALIAS ${target})
endfunction()

# zelk_link_tests(<executable> <library>)
# A test program sees what the library it tests sees and what the libraries below it see,
# private links included: tests reach below the headers (a vault file, a socket, a cipher
# witness) and share helpers across folders.
function(zelk_link_tests exe lib)
  if(NOT TARGET ${lib})
    return()
  endif()
  set(pending ${lib})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(TARGET ${current})
      get_target_property(links ${current} ZELK_LINKS)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
  endwhile()
  target_link_libraries(${exe} PRIVATE ${seen})
endfunction()
