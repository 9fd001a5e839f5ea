# The AArch64 panel computer (FIREFLY profile).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(RAVELSTOCK_CROSS_TRIPLET aarch64-linux-gnu)
set(RAVELSTOCK_CROSS_ARCH arm64)
set(RAVELSTOCK_BOARD FIREFLY CACHE STRING "")
include("${CMAKE_CURRENT_LIST_DIR}/CrossToolchain.cmake")
