# libmodbus: the project's patched static build (see scripts/build-libmodbus.sh)
# when RAVELSTOCK_MODBUS_PREFIX points at it, else the system library.
set(RAVELSTOCK_MODBUS_PREFIX "" CACHE PATH "Prefix of the patched static libmodbus build")
if(RAVELSTOCK_MODBUS_PREFIX AND NOT EXISTS "${RAVELSTOCK_MODBUS_PREFIX}/lib/libmodbus.a")
    message(FATAL_ERROR "No libmodbus.a in ${RAVELSTOCK_MODBUS_PREFIX}: run scripts/build-libmodbus.sh")
endif()
if(RAVELSTOCK_MODBUS_PREFIX)
    add_library(ravelstock_modbus STATIC IMPORTED GLOBAL)
    set_target_properties(ravelstock_modbus PROPERTIES
        IMPORTED_LOCATION "${RAVELSTOCK_MODBUS_PREFIX}/lib/libmodbus.a"
        INTERFACE_INCLUDE_DIRECTORIES "${RAVELSTOCK_MODBUS_PREFIX}/include/modbus"
        INTERFACE_COMPILE_DEFINITIONS RAVELSTOCK_MODBUS_PATCHED=1)
    message(STATUS "libmodbus: patched static build in ${RAVELSTOCK_MODBUS_PREFIX}")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(MODBUS REQUIRED IMPORTED_TARGET libmodbus)
    add_library(ravelstock_modbus INTERFACE IMPORTED GLOBAL)
    target_link_libraries(ravelstock_modbus INTERFACE PkgConfig::MODBUS)
    message(STATUS "libmodbus: system library")
endif()
