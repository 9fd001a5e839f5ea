# The 32-bit ARM MYD-AM335X board (MYD profile).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(RAVELSTOCK_CROSS_TRIPLET arm-linux-gnueabihf)
set(RAVELSTOCK_CROSS_ARCH armhf)
set(RAVELSTOCK_BOARD MYD CACHE STRING "")
include("${CMAKE_CURRENT_LIST_DIR}/CrossToolchain.cmake")
