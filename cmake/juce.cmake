# JUCE modules compiled from Debian's module sources into one static,
# position-independent library. Only the modules the product uses; no
# network, browser or compressed-audio codecs.
set(VELSA_JUCE_MODULES "${CMAKE_SOURCE_DIR}/.deps/juce/usr/share/juce/modules"
    CACHE PATH "Folder holding the JUCE 7 module sources")
if(NOT EXISTS "${VELSA_JUCE_MODULES}/juce_core/juce_core.h")
  if(EXISTS "/usr/share/juce/modules/juce_core/juce_core.h")
    set(VELSA_JUCE_MODULES "/usr/share/juce/modules" CACHE PATH "" FORCE)
  else()
    message(FATAL_ERROR "JUCE module sources not found; run scripts/setup.sh")
  endif()
endif()

if(NOT WIN32)
  # Windows draws system fonts through its own font services.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
endif()
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

set(_juce_modules juce_core juce_events juce_graphics juce_audio_basics juce_audio_formats juce_dsp)
set(_juce_sources)
foreach(m IN LISTS _juce_modules)
  list(APPEND _juce_sources "${VELSA_JUCE_MODULES}/${m}/${m}.cpp")
endforeach()

add_library(velsa_juce STATIC ${_juce_sources})
set_target_properties(velsa_juce PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                            VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(velsa_juce SYSTEM PUBLIC "${VELSA_JUCE_MODULES}")
target_compile_definitions(velsa_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  $<$<NOT:$<BOOL:${WIN32}>>:JUCE_USE_FREETYPE=1>
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1
  JUCE_MODULE_AVAILABLE_juce_audio_basics=1
  JUCE_MODULE_AVAILABLE_juce_audio_formats=1
  JUCE_MODULE_AVAILABLE_juce_dsp=1
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
target_compile_options(velsa_juce PRIVATE -w)
target_link_libraries(velsa_juce PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB Threads::Threads)
if(WIN32)
  # A shim of libjpeg's header for JUCE's image loader (see there).
  target_include_directories(velsa_juce SYSTEM BEFORE PRIVATE "${CMAKE_SOURCE_DIR}/cmake/mingw-include")
  # The system libraries JUCE's Windows code calls into (MinGW ignores the linker pragmas that name some of
  # them; DirectWrite and Direct2D it loads at run time).
  target_link_libraries(velsa_juce PUBLIC user32 gdi32 shell32 ole32 advapi32 shlwapi version wininet winmm ws2_32)
else()
  target_link_libraries(velsa_juce PUBLIC PkgConfig::FREETYPE ${CMAKE_DL_LIBS} rt)
endif()
