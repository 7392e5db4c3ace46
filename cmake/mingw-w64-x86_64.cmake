# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# std::thread and std::mutex work), used by `make windows`:
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Everything is linked statically, so the .exe files import only Windows' own
# DLLs and run on a bare machine. Test programs run under Wine in a prefix of
# the build folder's own (scripts/wine-run), never the user's ~/.wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${MINGW_TRIPLET}-objdump)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# The libraries scripts/windows-deps built for this folder, then the mingw
# sysroot (zlib from libz-mingw-w64-dev); never the host's own libraries.
set(INTERCOM_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "Third-party libraries built for mingw (scripts/windows-deps)")
set(CMAKE_FIND_ROOT_PATH ${INTERCOM_WINDOWS_DEPS} /usr/${MINGW_TRIPLET})
set(CMAKE_PREFIX_PATH ${INTERCOM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${INTERCOM_WINDOWS_DEPS}/lib/pkgconfig:/usr/${MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")
# Static libraries only: a .dll.a import library found first would make an
# .exe that needs a DLL beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# pkg-config answers with the static libraries' own dependencies too.
set(PKG_CONFIG_ARGN --static)

# -static takes winpthread statically too (libstdc++ of the posix flavour
# needs it).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and test discovery run the .exe files under wine64.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run;${CMAKE_BINARY_DIR}/wineprefix)
# Test lists are read when ctest runs, not at build time, so building needs
# no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
