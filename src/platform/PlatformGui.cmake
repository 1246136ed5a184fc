# Icons, fonts and the desktop appearance: the platform layers that need QtGui.

# The symbol images: every name in symbols.map becomes ":/symbols/<name>.svg".
# Third-party icons are copied from the installed theme at configure time, never
# committed; a missing file stops the configure with the package to install.
set(TINDELLE_ADWAITA_DIR "/usr/share/icons/Adwaita/scalable" CACHE PATH
    "Scalable folder of the Adwaita icon theme (Debian package adwaita-icon-theme)")
set(_symbols_out "${CMAKE_CURRENT_BINARY_DIR}/symbols")
file(REMOVE_RECURSE "${_symbols_out}")
file(MAKE_DIRECTORY "${_symbols_out}")
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/symbols.map" _symbol_lines)
set(_qrc "<RCC>\n  <qresource prefix=\"/symbols\">\n")
set(_symbol_inputs "${CMAKE_CURRENT_SOURCE_DIR}/symbols.map")
foreach(_line IN LISTS _symbol_lines)
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "" OR _line MATCHES "^#")
    continue()
  endif()
  if(NOT _line MATCHES "^([^ \t]+)[ \t]+(adwaita|own):([^ \t]+)$")
    message(FATAL_ERROR "symbols.map: cannot read the line '${_line}'")
  endif()
  set(_name "${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_2 STREQUAL "adwaita")
    set(_src "${TINDELLE_ADWAITA_DIR}/${CMAKE_MATCH_3}-symbolic.svg")
    set(_hint "install the Debian package adwaita-icon-theme or set TINDELLE_ADWAITA_DIR")
  else()
    set(_src "${CMAKE_CURRENT_SOURCE_DIR}/symbols/${CMAKE_MATCH_3}")
    set(_hint "the drawing belongs in src/platform/symbols/")
  endif()
  if(NOT EXISTS "${_src}")
    message(FATAL_ERROR "Icon for the symbol '${_name}' not found: ${_src} (${_hint})")
  endif()
  file(READ "${_src}" _svg)
  string(REPLACE "fill-opacity=\"0.34902\"" "" _svg "${_svg}")
  file(WRITE "${_symbols_out}/${_name}.svg" "${_svg}")
  string(APPEND _qrc "    <file alias=\"${_name}.svg\">symbols/${_name}.svg</file>\n")
  list(APPEND _symbol_inputs "${_src}")
endforeach()
string(APPEND _qrc "  </qresource>\n</RCC>\n")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/tindelle_symbols.qrc" "${_qrc}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_symbol_inputs})
qt_add_resources(_symbol_sources "${CMAKE_CURRENT_BINARY_DIR}/tindelle_symbols.qrc")

tindelle_add_library(tindelle_platform_gui
  SOURCES Icons.cpp Fonts.cpp Appearance.cpp GlShare.cpp AllDesktops.cpp PendingInput.cpp ${_symbol_sources}
  LIBS Qt6::Core Qt6::Gui Qt6::Svg Qt6::DBus)
# Marking the panel for every virtual desktop talks to the X server directly.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(tindelle_platform_gui PRIVATE PkgConfig::XCB)
# GlShare sets Qt's shared OpenGL context, which only Qt's private API reaches
# (headers from the Debian package qt6-base-private-dev).
target_link_libraries(tindelle_platform_gui PRIVATE Qt6::GuiPrivate)

# The status item in the desktop's tray needs widgets (the tray icon and its menu).
if(TINDELLE_GUI)
  target_sources(tindelle_platform_gui PRIVATE StatusItem.cpp)
  target_link_libraries(tindelle_platform_gui PUBLIC Qt6::Widgets)
endif()
