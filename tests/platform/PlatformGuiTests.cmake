# Tests of the icon, font and appearance layers.
tindelle_add_test(tst_icons SOURCES tst_icons.cpp LIBS tindelle_platform_gui KIND unit)
tindelle_add_test(tst_fonts SOURCES tst_fonts.cpp LIBS tindelle_platform_gui KIND unit)
tindelle_add_test(tst_appearance SOURCES tst_appearance.cpp LIBS tindelle_platform_gui KIND unit)
# The shared OpenGL context deferred until the web engine needs it, under a
# real X server with the web engine linked in.
if(TINDELLE_GUI)
  tindelle_add_test(tst_glshare SOURCES tst_glshare.cpp LIBS tindelle_platform_gui Qt6::WebEngineWidgets KIND e2e)
endif()
