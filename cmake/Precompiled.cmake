# Qt's headers dominate compile time, so the most used ones are compiled once
# per kind of target and every library and test reuses that: one for the
# models (QtCore and QtGui), one for widgets, and the same two with QtTest for
# the tests. A target reuses the set of its kind (the compiler refuses a
# precompiled set made with other flags and reads the headers itself, so a
# mismatch costs time, never correctness).
option(TINDELLE_PCH "Precompile the most used Qt headers" ON)

set(TINDELLE_PCH_MODEL
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QMap> <QObject> <QSet> <QString> <QStringList> <QStringView> <QTimer> <QUuid>
  <QVariant> <QColor> <QImage> <QPainter> <QPainterPath> <QPalette>
  <algorithm> <functional> <memory> <optional> <vector>)
set(TINDELLE_PCH_WIDGETS
  <QAbstractButton> <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu> <QPushButton> <QVBoxLayout>
  <QWidget>)
set(TINDELLE_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

# Donors: a library and a program for each kind (libraries and programs are
# compiled with different position-independence flags, and test programs
# with the tests' own options). A macro the headers never test may differ
# between donor and user; one they test must not: QtTest tests
# QT_NETWORK_LIB, QT_GUI_LIB and QT_WIDGETS_LIB, which the test donors define
# as nearly every test does (the platform layer links QtNetwork).
# QtTest names each test's own source and build folders in two more
# (QT_TESTCASE_SOURCEDIR and QT_TESTCASE_BUILDDIR, only used by QFINDTESTDATA,
# which the tests don't use), so the tests and their donors leave them out.
if(TINDELLE_PCH)
  set(_pch_source ${CMAKE_CURRENT_BINARY_DIR}/tindelle_pch.cpp)
  file(WRITE ${_pch_source} "// Only here to carry the precompiled headers.\n")
  set(_pch_main ${CMAKE_CURRENT_BINARY_DIR}/tindelle_pch_main.cpp)
  file(WRITE ${_pch_main} "int main() { return 0; }\n")

  add_library(tindelle_pch_model STATIC ${_pch_source})
  target_link_libraries(tindelle_pch_model PUBLIC Qt6::Core Qt6::Gui)
  target_precompile_headers(tindelle_pch_model PRIVATE ${TINDELLE_PCH_MODEL})
  add_executable(tindelle_pch_model_test ${_pch_main})
  target_link_libraries(tindelle_pch_model_test PRIVATE Qt6::Core Qt6::Gui Qt6::Network Qt6::Test)
  target_precompile_headers(tindelle_pch_model_test PRIVATE ${TINDELLE_PCH_MODEL} ${TINDELLE_PCH_TEST})
  target_compile_options(tindelle_pch_model_test PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR
                                                        ${TINDELLE_TEST_COMPILE_OPTIONS})
  if(TINDELLE_GUI)
    add_library(tindelle_pch_widgets STATIC ${_pch_source})
    target_link_libraries(tindelle_pch_widgets PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
    target_precompile_headers(tindelle_pch_widgets PRIVATE ${TINDELLE_PCH_MODEL} ${TINDELLE_PCH_WIDGETS})
    add_executable(tindelle_pch_widgets_test ${_pch_main})
    target_link_libraries(tindelle_pch_widgets_test PRIVATE Qt6::Core Qt6::Gui Qt6::Network Qt6::Widgets Qt6::Test)
    target_precompile_headers(tindelle_pch_widgets_test PRIVATE ${TINDELLE_PCH_MODEL} ${TINDELLE_PCH_WIDGETS}
                              ${TINDELLE_PCH_TEST})
    target_compile_options(tindelle_pch_widgets_test PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR
                                                            ${TINDELLE_TEST_COMPILE_OPTIONS})
  endif()
endif()

# Whether a target reaches `wanted` (a Qt target) through what it links.
function(_tindelle_links target wanted out)
  set(seen "")
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item STREQUAL "${wanted}")
      set(found TRUE)
      break()
    endif()
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(type ${item} TYPE)
      set(props INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND props LINK_LIBRARIES)
      endif()
      foreach(prop IN LISTS props)
        get_target_property(libs ${item} ${prop})
        if(libs)
          foreach(lib IN LISTS libs)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
            list(APPEND queue ${lib})
          endforeach()
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every target defined in a folder and the folders below it.
function(_tindelle_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tindelle_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once every target is defined: each library of the tree, and each
# test program, takes the precompiled headers of its kind. The
# donors themselves and the other programs (a source file or two each) are
# left as they are.
function(tindelle_use_precompiled_headers)
  if(NOT TINDELLE_PCH)
    return()
  endif()
  _tindelle_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^tindelle_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" AND NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    # Flags from pkg-config (-pthread defines _REENTRANT, which the C
    # library's headers test) make the sets unfit: such a target compiles as
    # it is rather than be warned about it.
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct AND "${direct}" MATCHES "PkgConfig::")
      continue()
    endif()
    # The headers include QtGui's: a target without it (a QtCore-only
    # program) compiles as it is.
    _tindelle_links(${target} Qt6::Gui gui)
    if(NOT gui)
      continue()
    endif()
    set(kind model)
    if(TINDELLE_GUI)
      _tindelle_links(${target} Qt6::Widgets widgets)
      if(widgets)
        set(kind widgets)
      endif()
    endif()
    # The file that gathers a target's moc output is often empty, and
    # loading the set would cost it seconds of reading for nothing.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      get_target_property(binary ${target} BINARY_DIR)
      set_source_files_properties(${binary}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(type STREQUAL "EXECUTABLE")
      # Only the tests are built with the test donors' options (a set made
      # with other optimisation options crashes the compiler rather than
      # being refused). The test donors define QT_NETWORK_LIB, which QtTest's
      # headers test: a test without QtNetwork would only be told the set
      # does not fit.
      get_target_property(test ${target} TINDELLE_TEST)
      _tindelle_links(${target} Qt6::Network network)
      if(test AND network)
        target_precompile_headers(${target} REUSE_FROM tindelle_pch_${kind}_test)
        target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
      endif()
    else()
      target_precompile_headers(${target} REUSE_FROM tindelle_pch_${kind})
    endif()
  endforeach()
endfunction()
