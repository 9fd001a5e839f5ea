#pragma once

#include <QtGlobal>

#include <cstring>

// One archive record in memory: the values of every channel and the relay
// states at one moment. A plain value type, copied by value. The field order
// (analog outputs' count before the frequency count, the frequency array
// before the analog-output array) is the in-memory layout; the file payload
// orders its sections differently, so conversions go by kind.
//
// sTickCh: one archive record in memory (plain value, NaN = no value).
struct sTickCh
{
    static constexpr int maxAnalogIn = 24;
    static constexpr int maxCounter = 24;
    static constexpr int maxFreq = 36;
    static constexpr int maxAnalogOut = 24;
    static constexpr int maxRelay = 48;
    static constexpr int relayBytes = 8; // 6 carry relays, 2 stay 0
    static constexpr int maxMb = 6;
    static constexpr int maxMath = 8;

    quint32 time = 0; // seconds since 2000-01-01 00:00:00 local time
    quint8 nAnalogIn = 0;
    quint8 nCounter = 0;
    quint8 nAnalogOut = 0;
    quint8 nFreq = 0;
    quint8 nRelay = 0;
    quint8 nMb = 0;
    quint8 nMath = 0;
    float analogIn[maxAnalogIn];
    float counter[maxCounter];
    float freq[maxFreq];
    float analogOut[maxAnalogOut];
    quint8 relayBits[relayBytes];
    float mb[maxMb];
    float math[maxMath];

    // Every value not-a-number (all bytes 0xFF), relays off.
    sTickCh()
    {
        std::memset(analogIn, 0xFF, sizeof analogIn);
        std::memset(counter, 0xFF, sizeof counter);
        std::memset(freq, 0xFF, sizeof freq);
        std::memset(analogOut, 0xFF, sizeof analogOut);
        std::memset(relayBits, 0, sizeof relayBits);
        std::memset(mb, 0xFF, sizeof mb);
        std::memset(math, 0xFF, sizeof math);
    }

    bool relay(int r) const { return r >= 0 && r < maxRelay && (relayBits[r >> 3] >> (r & 7)) & 1; }
    void setRelay(int r, bool on)
    {
        if (r < 0 || r >= maxRelay)
            return;
        if (on)
            relayBits[r >> 3] |= quint8(1u << (r & 7));
        else
            relayBits[r >> 3] &= quint8(~(1u << (r & 7)));
    }
};
