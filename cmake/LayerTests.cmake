# The layering, checked: each subsystem's library sees its own folder and the
# folders written below for it, and no other. The graph is stated here, not
# read from the libraries' links, so a wrong link fails these tests instead of
# moving their expectation with it. A probe per subsystem, compiled with that
# library's include directories, asks for one header of every folder; two
# probes include a header across the layering for real and must fail on the
# missing file. Nothing is parsed, so the checks take a blink.
set(_probes ${CMAKE_BINARY_DIR}/layers/probes)

# What each subsystem may include besides its own folder: what it uses, and
# what those use.
set(_may_see_engine     "")
set(_may_see_platform   "")
set(_may_see_common     platform)
set(_may_see_presets    common platform)
set(_may_see_controlmap common platform)
set(_may_see_widgets    controlmap common platform)
set(_may_see_core       engine presets controlmap common platform)
set(_may_see_browser    core engine presets controlmap common platform)
set(_may_see_editor     browser widgets core engine presets controlmap common platform)

function(orvana_layer_compile test target probe)
  add_test(NAME ${test}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" ${probe}
    COMMAND_EXPAND_LISTS)
endfunction()

foreach(_layer ${ORVANA_SUBSYSTEMS})
  if(NOT DEFINED _may_see_${_layer})
    message(FATAL_ERROR "cmake/LayerTests.cmake says nothing of what ${_layer}/ may include")
  endif()
  set(_probe "// What orvana_${_layer} may include, as cmake/LayerTests.cmake states it.\n")
  foreach(_other ${ORVANA_SUBSYSTEMS})
    file(GLOB _headers RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${_other}/*.h)
    list(GET _headers 0 _header)
    if(_other STREQUAL _layer OR _other IN_LIST _may_see_${_layer})
      string(APPEND _probe "#if !__has_include(\"${_header}\")\n#error \"${_layer} may use ${_other}/ but does not see it\"\n#endif\n")
    else()
      string(APPEND _probe "#if __has_include(\"${_header}\")\n#error \"${_layer} sees ${_other}/, which it may not use\"\n#endif\n")
    endif()
  endforeach()
  file(WRITE ${_probes}/sees_${_layer}.cpp "${_probe}")
  orvana_layer_compile(Layers.Sees.${_layer} orvana_${_layer} ${_probes}/sees_${_layer}.cpp)
endforeach()

# Wrong-direction includes that must not compile: the engine reaching the plug-in
# class, the preset library reaching the editor, the platform's JUCE glue
# reaching the core's preferences store, the artwork tool reaching the system
# beyond the editor's placement tables.
foreach(_case "orvana_engine;core/Orvana.h" "orvana_presets;editor/OrvanaEdit.h"
              "orvana_platform;core/PreferencesManager.h"
              "orvana_artwork_drawing;core/Orvana.h" "orvana_artwork_drawing;editor/OrvanaEdit.h")
  list(GET _case 0 _target)
  list(GET _case 1 _header)
  string(MAKE_C_IDENTIFIER "${_target}_${_header}" _name)
  string(REGEX REPLACE "^orvana_" "" _name "${_name}")
  file(WRITE ${_probes}/${_name}.cpp "#include \"${_header}\"\n")
  orvana_layer_compile(Layers.Refuses.${_name} ${_target} ${_probes}/${_name}.cpp)
  string(REPLACE "." "\\." _pattern "${_header}")
  set_tests_properties(Layers.Refuses.${_name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${_pattern}: No such file or directory")
endforeach()

# Relative includes: the build refuses them (orvana_include_check); the test
# shows the check finds one.
set(_relative ${_probes}/relative)
file(WRITE ${_relative}/widgets/Probe.h "#include \"../core/ParamProgramme.h\"\n")
add_test(NAME Layers.RefusesRelativeIncludes
  COMMAND ${CMAKE_COMMAND} -DROOT=${_relative} -P ${CMAKE_CURRENT_LIST_DIR}/CheckRelativeIncludes.cmake)
set_tests_properties(Layers.RefusesRelativeIncludes PROPERTIES
  PASS_REGULAR_EXPRESSION "widgets/Probe.h: #include \"\\.\\./core/ParamProgramme.h\"")
