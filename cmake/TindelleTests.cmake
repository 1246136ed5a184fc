# tindelle_add_test(name SOURCES ... LIBS ... [KIND unit|widget|e2e])
#  unit:   QtCore/QtGui only; also runs in the sanitizer build
#  widget: drives widgets on the offscreen platform
#  e2e:    runs the built application under Xvfb and a session bus
#  bus:    QtCore/QtGui only, on a private session bus that starts the
#          desktop's services (the calendar service) in a private home
#  emptybus: the same on a session bus that starts no service
# Every test runs through tests/run-isolated.sh, which gives it its own data
# directory, XDG folders and runtime folder so tests never touch the real home
# and can run in parallel.
# A test program's own code is built for a quick build: the code it tests
# keeps the build's optimisation, while the test needs no more than -O1 and
# line tables for a backtrace (about half the compile time of -O2 -g).
set(TINDELLE_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1>)

function(tindelle_add_test name)
  cmake_parse_arguments(T "" "KIND" "SOURCES;LIBS" ${ARGN})
  if(NOT T_KIND)
    set(T_KIND unit)
  endif()
  if(NOT TINDELLE_GUI AND T_KIND MATCHES "^(widget|e2e)$")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_options(${name} PRIVATE ${TINDELLE_TEST_COMPILE_OPTIONS})
  set_property(TARGET ${name} PROPERTY TINDELLE_TEST ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/run-isolated.sh ${T_KIND} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS ${T_KIND} TIMEOUT 300)
  # One virtual X server at a time: servers started side by side can end up
  # sharing a display, and a test then loses its display when the other's
  # server ends.
  if(T_KIND STREQUAL "e2e")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xserver)
  endif()
endfunction()

# tindelle_add_library(name SOURCES ... LIBS ...): one static library per folder.
function(tindelle_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()
