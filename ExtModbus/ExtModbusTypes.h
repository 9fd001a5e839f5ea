#pragma once

#include <QMetaType>

// The bytes of one or more consecutive map items, back to back in map order,
// passed by value between a slave engine and its data handler.
struct tModbusBuffer
{
    unsigned char data[256];
};
Q_DECLARE_METATYPE(tModbusBuffer)

// An "accessPass" write reaches the handler once the password is checked:
// 32 "*" and, in this byte, the level of the login the connection now has.
constexpr int accessLevelByte = 32;

// The backend of a slave engine.
enum BackendTypes { BackendNone = 0, BackendTcp = 1, BackendRtu = 2 };
