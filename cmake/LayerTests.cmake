# The layering, checked: each subsystem's library sees its own folder and the
# folders of what it uses (and theirs), and no other. A probe per subsystem,
# compiled with that library's include directories, asks for one header of
# every folder; two probes include a header across the layering for real and
# must fail on the missing file. Nothing is parsed, so the checks take a blink.
set(_probes ${CMAKE_BINARY_DIR}/layers/probes)

function(orvana_layer_closure name out)
  set(_seen ${name})
  set(_todo ${name})
  while(_todo)
    list(POP_FRONT _todo _layer)
    get_property(_uses GLOBAL PROPERTY ORVANA_LAYER_USES_${_layer})
    foreach(_use ${_uses})
      if(NOT _use IN_LIST _seen)
        list(APPEND _seen ${_use})
        list(APPEND _todo ${_use})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

function(orvana_layer_compile test layer probe)
  add_test(NAME ${test}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:orvana_${layer},INCLUDE_DIRECTORIES>,;-I>" ${probe}
    COMMAND_EXPAND_LISTS)
endfunction()

foreach(_layer ${ORVANA_SUBSYSTEMS})
  orvana_layer_closure(${_layer} _sees)
  set(_probe "// What orvana_${_layer} may include: generated from the layer graph.\n")
  foreach(_other ${ORVANA_SUBSYSTEMS})
    file(GLOB _headers RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${_other}/*.h)
    list(GET _headers 0 _header)
    if(_other IN_LIST _sees)
      string(APPEND _probe "#if !__has_include(\"${_header}\")\n#error \"${_layer} may use ${_other}/ but does not see it\"\n#endif\n")
    else()
      string(APPEND _probe "#if __has_include(\"${_header}\")\n#error \"${_layer} sees ${_other}/, which it may not use\"\n#endif\n")
    endif()
  endforeach()
  file(WRITE ${_probes}/sees_${_layer}.cpp "${_probe}")
  orvana_layer_compile(Layers.Sees.${_layer} ${_layer} ${_probes}/sees_${_layer}.cpp)
endforeach()

# Wrong-direction includes that must not compile: the engine reaching the plug-in
# class, the preset library reaching the editor.
foreach(_case "engine;core/Orvana.h" "presets;editor/OrvanaEdit.h")
  list(GET _case 0 _layer)
  list(GET _case 1 _header)
  string(MAKE_C_IDENTIFIER "${_layer}_${_header}" _name)
  file(WRITE ${_probes}/${_name}.cpp "#include \"${_header}\"\n")
  orvana_layer_compile(Layers.Refuses.${_name} ${_layer} ${_probes}/${_name}.cpp)
  string(REPLACE "." "\\." _pattern "${_header}")
  set_tests_properties(Layers.Refuses.${_name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${_pattern}: No such file or directory")
endforeach()
