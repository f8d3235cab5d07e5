# Which programs load X: only those that call Xlib themselves, the ones that
# open windows in tests. The plug-ins open theirs through JUCE, which loads X
# when it needs it, so a host without X still loads them. A window-opening
# program on the other side shows that the check sees libX11 where it is.
set(_without_x orvana2 orvana2-multi orvana_fixture orvana_artwork engine_tests presets_tests controlmap_tests artwork_tests)
if(ORVANA_BUILD_BENCH)
  list(APPEND _without_x orvana_scenes orvana_ab)
endif()
# (Built only where Google Benchmark is installed.)
if(TARGET orvana_bench)
  list(APPEND _without_x orvana_bench)
endif()
list(TRANSFORM _without_x REPLACE "(.+)" "$<TARGET_FILE:\\1>")
add_test(NAME Build.XLinkedOnlyWhereWindowsOpen
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=libX11 "-DABSENT=${_without_x}"
          "-DPRESENT=$<TARGET_FILE:platform_display_tests>"
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckLinkedLibraries.cmake)
