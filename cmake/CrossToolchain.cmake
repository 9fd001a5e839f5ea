# Shared part of the board toolchain files: Debian's cross compiler for
# RAVELSTOCK_CROSS_TRIPLET and a sysroot laid out by scripts/cross-sysroot.sh.
# The sysroot is RAVELSTOCK_SYSROOT (cache or environment), else
# build-cross/sysroot-<arch> of this source tree.
set(CMAKE_SYSTEM_NAME Linux)

if(NOT RAVELSTOCK_SYSROOT)
    if(DEFINED ENV{RAVELSTOCK_SYSROOT})
        set(RAVELSTOCK_SYSROOT "$ENV{RAVELSTOCK_SYSROOT}")
    else()
        get_filename_component(RAVELSTOCK_SYSROOT
            "${CMAKE_CURRENT_LIST_DIR}/../build-cross/sysroot-${RAVELSTOCK_CROSS_ARCH}" ABSOLUTE)
    endif()
endif()
if(NOT EXISTS "${RAVELSTOCK_SYSROOT}/usr/include")
    message(FATAL_ERROR "No ${RAVELSTOCK_CROSS_ARCH} sysroot in ${RAVELSTOCK_SYSROOT}: "
        "run scripts/cross-sysroot.sh ${RAVELSTOCK_CROSS_ARCH} ${RAVELSTOCK_SYSROOT}")
endif()
# try_compile projects read this file again without the cache.
set(ENV{RAVELSTOCK_SYSROOT} "${RAVELSTOCK_SYSROOT}")

set(CMAKE_C_COMPILER ${RAVELSTOCK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RAVELSTOCK_CROSS_TRIPLET}-g++)
set(CMAKE_SYSROOT "${RAVELSTOCK_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${RAVELSTOCK_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The linker follows the target libraries' own dependencies inside the sysroot.
set(_libdirs "${RAVELSTOCK_SYSROOT}/lib/${RAVELSTOCK_CROSS_TRIPLET}"
             "${RAVELSTOCK_SYSROOT}/usr/lib/${RAVELSTOCK_CROSS_TRIPLET}")
string(REPLACE ";" ":" _rpath_link "${_libdirs}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_rpath_link}")

set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${RAVELSTOCK_SYSROOT}/usr/lib/${RAVELSTOCK_CROSS_TRIPLET}/pkgconfig:${RAVELSTOCK_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${RAVELSTOCK_SYSROOT}")

# Only the program is built for a board; the tests and tools run on the host.
set(RAVELSTOCK_TESTS OFF CACHE BOOL "")
set(RAVELSTOCK_TOOLS OFF CACHE BOOL "")
