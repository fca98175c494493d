# Cross-building the 64-bit Windows module with Debian's MinGW-w64, posix thread model (the win32 one has
# no std::thread or std::mutex). Libraries come from the MinGW sysroot and from VELSA_WINDOWS_PREFIX, where
# scripts/windows-libraries.sh installs the ones it builds; nothing is taken from the Linux system.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile projects, which read the toolchain file again.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELSA_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(VELSA_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${VELSA_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the .pc files of VELSA_WINDOWS_PREFIX alone, and gives the link lines of static libraries
# (their private requirements too): what pkg_check_modules(... IMPORTED_TARGET) then links is complete.
if(VELSA_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${VELSA_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments to supply to pkg-config")
# Static archives only, so the products import nothing but system DLLs (the platform files would prefer the
# zlib DLL's import library otherwise).
set(ZLIB_LIBRARY "/usr/${_triple}/lib/libz.a" CACHE FILEPATH "zlib of libz-mingw-w64-dev, static")
# The C and C++ runtimes and winpthreads linked in too: programs and the module run on any Windows (and
# under Wine) with no DLL of the toolchain beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
