# Cross build for 32-bit ARM Linux (hard-float EABI), tests run under qemu-user.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# A program built against an installed ARM zelk passes its prefix as usual:
#   cmake -S app -B app-arm -DCMAKE_TOOLCHAIN_FILE=... -DCMAKE_PREFIX_PATH=/opt/zelk-arm
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZELK_ARM_PREFIX arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${ZELK_ARM_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${ZELK_ARM_PREFIX}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_ARM_PREFIX})
# Trees named in CMAKE_PREFIX_PATH (a zelk installed from an ARM build, say)
# hold ARM files already: search them as they are, not under the sysroot.
string(REPLACE ":" ";" _zelk_env_prefix_path "$ENV{CMAKE_PREFIX_PATH}")
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH} ${_zelk_env_prefix_path})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${ZELK_ARM_PREFIX})
# g++ notes ABI changes of GCC 7.1 for 64-bit aligned types passed by value;
# everything here is built with one compiler, so the note is noise.
set(CMAKE_C_FLAGS_INIT "-Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
