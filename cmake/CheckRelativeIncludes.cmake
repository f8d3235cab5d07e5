# cmake -DROOT=<source tree> -P CheckRelativeIncludes.cmake
# Fails naming each #include "./..." or "../..." in the sources of the tree:
# every include names its folder from the root its layer sees, which is what
# keeps an include in the wrong direction from compiling.
file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
list(FILTER _folders EXCLUDE REGEX "^(build.*|[.].*)$")
set(_files "")
foreach(_folder ${_folders})
  if(IS_DIRECTORY ${ROOT}/${_folder})
    file(GLOB_RECURSE _found RELATIVE ${ROOT} ${ROOT}/${_folder}/*.h ${ROOT}/${_folder}/*.cpp)
    list(APPEND _files ${_found})
  endif()
endforeach()
set(_relative "")
foreach(_file ${_files})
  file(STRINGS ${ROOT}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][.][.]?/")
  foreach(_line ${_lines})
    string(APPEND _relative "${_file}: ${_line}\n")
  endforeach()
endforeach()
if(_relative)
  message(FATAL_ERROR "Relative includes:\n${_relative}")
endif()
