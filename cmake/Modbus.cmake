# libmodbus: the project's patched static build (see scripts/build-libmodbus.sh)
# in RAVELSTOCK_MODBUS_PREFIX. The system library judges RTU frames its own
# way, so it is taken only when RAVELSTOCK_SYSTEM_MODBUS asks for it.
set(RAVELSTOCK_MODBUS_PREFIX "" CACHE PATH "Prefix of the patched static libmodbus build")
option(RAVELSTOCK_SYSTEM_MODBUS "Link the system's unpatched libmodbus instead of the patched build" OFF)
if(NOT RAVELSTOCK_MODBUS_PREFIX AND NOT RAVELSTOCK_SYSTEM_MODBUS)
    message(FATAL_ERROR "No patched libmodbus: pass -DRAVELSTOCK_MODBUS_PREFIX=$(scripts/build-libmodbus.sh), "
        "or -DRAVELSTOCK_SYSTEM_MODBUS=ON for the system library (its RTU frame check differs)")
endif()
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
    target_compile_definitions(ravelstock_modbus INTERFACE RAVELSTOCK_MODBUS_SYSTEM=1)
    message(WARNING "libmodbus: the system library, without the recorder's RTU frame check")
endif()
