# Tests of the icon, font and appearance layers.
tindelle_add_test(tst_icons SOURCES tst_icons.cpp LIBS tindelle_platform_gui KIND unit)
tindelle_add_test(tst_fonts SOURCES tst_fonts.cpp LIBS tindelle_platform_gui KIND unit)
tindelle_add_test(tst_appearance SOURCES tst_appearance.cpp LIBS tindelle_platform_gui KIND unit)
