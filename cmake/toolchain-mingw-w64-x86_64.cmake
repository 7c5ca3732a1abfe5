# Cross build of the Windows DLLs with Debian's mingw-w64 (x86_64, posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRASTOVINA_TOOL_PREFIX x86_64-w64-mingw32-)
set(CMAKE_C_COMPILER ${BRASTOVINA_TOOL_PREFIX}gcc-posix)
set(CMAKE_CXX_COMPILER ${BRASTOVINA_TOOL_PREFIX}g++-posix)
set(CMAKE_RC_COMPILER ${BRASTOVINA_TOOL_PREFIX}windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Everything we ship needs only Windows system DLLs (and rtlsdr.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
