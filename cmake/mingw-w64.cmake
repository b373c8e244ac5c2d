# Cross build for 64-bit Windows with MinGW-w64 (POSIX thread model) on Linux.
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -B build-win
# Executables link libgcc, libstdc++ and winpthread statically, so they run under Wine (or on
# Windows) without any MinGW DLL beside them.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLUCOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELLUCOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLUCOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLUCOR_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELLUCOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# nlohmann/json is header-only and the same for every target, so the host's copy serves. Its
# package would put all of /usr/include on the include path, where Linux headers would shadow
# the MinGW ones; a small tree of links in the build folder exposes its own folder only.
set(PELLUCOR_HOST_JSON_CONFIG /usr/share/cmake/nlohmann_json)
if(EXISTS ${PELLUCOR_HOST_JSON_CONFIG} AND NOT DEFINED nlohmann_json_DIR)
  set(_pellucor_json_tree ${CMAKE_BINARY_DIR}/host-json)
  file(MAKE_DIRECTORY ${_pellucor_json_tree}/include ${_pellucor_json_tree}/share/cmake)
  if(NOT EXISTS ${_pellucor_json_tree}/include/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${_pellucor_json_tree}/include/nlohmann SYMBOLIC)
  endif()
  if(NOT EXISTS ${_pellucor_json_tree}/share/cmake/nlohmann_json)
    file(CREATE_LINK ${PELLUCOR_HOST_JSON_CONFIG}
         ${_pellucor_json_tree}/share/cmake/nlohmann_json SYMBOLIC)
  endif()
  set(nlohmann_json_DIR ${_pellucor_json_tree}/share/cmake/nlohmann_json)
endif()
