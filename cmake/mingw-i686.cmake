# Cross-compiling for 32-bit Windows with MinGW-w64; Wine runs what is built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The -posix compilers: GoogleTest needs std::mutex, which the -win32 ones lack.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
# binutils' windres writes control class names in capitals; llvm-windres keeps them as written.
set(CMAKE_RC_COMPILER llvm-windres-14)
# MinGW's own preprocessor (cpp takes a .rc as C), so the script sees MinGW's headers.
set(CMAKE_RC_FLAGS_INIT "--target=pe-i386 --preprocessor=i686-w64-mingw32-cpp-posix --preprocessor-arg=-DRC_INVOKED")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(WINE_EXECUTABLE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
