#pragma once

#include "ExtModbus/ExtModbusTypes.h"
#include "ExtModbus/cSlaveItemCodec.h"

// The new bytes of one written item, as the setters read them: a copy, so a
// setter that runs in the GUI thread takes it along.
class cSlaveWrite
{
public:
    cSlaveWrite(const tModbusBuffer& bytes, int size, bool factoryLogin = false)
        : m_bytes(bytes)
        , m_size(size)
        , m_factory(factoryLogin)
    {
    }

    const unsigned char* data() const { return m_bytes.data; }
    quint16 word() const { return cSlaveItemCodec::u16At(m_bytes.data); }
    quint32 dword() const { return cSlaveItemCodec::u32At(m_bytes.data); }
    float number() const { return cSlaveItemCodec::floatAt(m_bytes.data); }
    // The text of the item's size, or of the first size bytes.
    QString text() const { return cSlaveItemCodec::textAt(m_bytes.data, m_size); }
    QString text(int size) const { return cSlaveItemCodec::textAt(m_bytes.data, size); }
    // Whether the writing connection is logged in at the factory level.
    bool factoryLogin() const { return m_factory; }

private:
    tModbusBuffer m_bytes;
    int m_size;
    bool m_factory;
};
