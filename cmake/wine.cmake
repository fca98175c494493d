# The Windows build's tests run under Wine, always with a prefix inside the build folder (and with neither the
# Mono and Gecko installers nor the menu builder, which writes to the home folder). Test lists are read when
# ctest runs, not at build time, so `make windows` needs no Wine.
find_program(VELSA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH
             DOC "Wine's 64-bit loader (Debian package wine64)")
set(VELSA_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine" CACHE INTERNAL "")
# Wine maps the shared user data page at a fixed address as a process starts; with address-space randomisation
# something else lands there about once in ten thousand starts, and the program ends at once with no output
# ("failed to map the shared user data"). Without randomisation (setarch -R, inherited by the programs the
# tests start) the layout is the same every time.
find_program(VELSA_SETARCH setarch)
set(_velsa_fixed_layout)
if(VELSA_SETARCH)
  execute_process(COMMAND ${VELSA_SETARCH} x86_64 -R true RESULT_VARIABLE _velsa_setarch_result
                  OUTPUT_QUIET ERROR_QUIET)
  if(_velsa_setarch_result EQUAL 0)
    set(_velsa_fixed_layout ${VELSA_SETARCH} x86_64 -R)
  endif()
endif()
if(VELSA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${VELSA_WINE_PREFIX} WINEARCH=win64
      WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=" ${_velsa_fixed_layout} ${VELSA_WINE64})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Wine shows the build machine's root folder as drive Z:, where the tests find the programs and the module
# they start (a path without a drive would name a folder of whatever drive the test has moved to).
set(VELSA_TEST_DRIVE "Z:")

# A cold Wine start takes longer than the five seconds gtest_discover_tests allows a program to list its
# cases.
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()
