# JUCE 7 from Debian's juce-modules-source, compiled once as one static PIC
# library shared by the system library, the plug-ins, the tests and the tools.
set(ORVANA_JUCE_DIR "/usr/share/juce/modules" CACHE PATH "Folder holding the JUCE modules")
if(NOT EXISTS "${ORVANA_JUCE_DIR}/juce_core/juce_core.cpp")
  message(FATAL_ERROR "JUCE modules not found in ${ORVANA_JUCE_DIR}; run scripts/install-deps.sh")
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVANA_JUCE_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng libjpeg zlib)
# JUCE loads the X libraries itself when it first opens a window (so does
# platform/JuceGlue.cpp): nothing links them but the programs that call Xlib
# themselves, and a program or plug-in without windows never loads them.
# Their headers are still needed to compile JUCE's and our X glue.
pkg_check_modules(ORVANA_JUCE_X11 REQUIRED IMPORTED_TARGET x11 xext xrandr xinerama xcursor xrender xcomposite)
find_package(Threads REQUIRED)

set(ORVANA_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)
set(_juce_sources "")
foreach(m ${ORVANA_JUCE_MODULES})
  list(APPEND _juce_sources "${ORVANA_JUCE_DIR}/${m}/${m}.cpp")
endforeach()

# A tree may link the library another tree of this source compiled (the
# sanitizer trees take the main tree's, uninstrumented, instead of compiling
# JUCE again). Both trees must use the same build type.
set(ORVANA_PREBUILT_JUCE "" CACHE FILEPATH "liborvana_juce.a of another build tree of this source")
if(ORVANA_PREBUILT_JUCE)
  add_library(orvana_juce STATIC IMPORTED GLOBAL)
  set_target_properties(orvana_juce PROPERTIES IMPORTED_LOCATION "${ORVANA_PREBUILT_JUCE}")
  set(_juce_scope INTERFACE)
else()
  add_library(orvana_juce STATIC ${_juce_sources})
  # JUCE's own sources are not ours to warn about.
  target_compile_options(orvana_juce PRIVATE -w)
  set(_juce_scope PUBLIC)
endif()
target_include_directories(orvana_juce SYSTEM ${_juce_scope} "${ORVANA_JUCE_DIR}"
  "$<TARGET_PROPERTY:PkgConfig::ORVANA_JUCE_X11,INTERFACE_INCLUDE_DIRECTORIES>")
target_compile_definitions(orvana_juce ${_juce_scope}
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_XSHM=1)
foreach(m ${ORVANA_JUCE_MODULES})
  target_compile_definitions(orvana_juce ${_juce_scope} JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()
target_link_libraries(orvana_juce ${_juce_scope} PkgConfig::ORVANA_JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)
# In the sanitizer trees JUCE itself stays uninstrumented: instrumented, it takes
# five times as long to build, and faults in our code are found either way.
if((ORVANA_SANITIZE OR ORVANA_SANITIZE_THREADS) AND NOT ORVANA_PREBUILT_JUCE)
  target_compile_options(orvana_juce PRIVATE -fno-sanitize=all)
endif()
