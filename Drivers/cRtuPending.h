#pragma once

#include "Drivers/cRtuRequest.h"

#include <QtGlobal>

#include <bitset>
#include <map>

// The devices of an RTU master's line that may still answer a request of the
// past. A reply names neither the request nor its registers, and a device
// answers when it answers: after an exchange that got no valid answer (no
// reply in time, a garbled one, another device's or another request's), its
// device may still send the answer, which would pass for the answer to the
// next request of the same function and size. So that device gets no request
// until the awaited answer (or its exception) has been seen on the line, or
// until the bound given (a device later than that counts as lost). With at most
// one request of a device unanswered, a frame of that device can answer only
// that one: a late answer is recognised whenever it comes, also while the
// master waits for another device, and the device is free again at once.
//
// Times are the caller's monotonic microseconds. Pure logic: no line, no
// clock of its own.
class cRtuPending
{
public:
    // The request got no valid answer by nowUs; its device may answer it
    // until untilUs.
    void await(const cRtuRequest& request, qint64 untilUs);
    // A frame heard on the line (any device's, at any time): the request of
    // its device it answers or refuses is answered. True when it freed one.
    bool note(const QByteArray& frame);
    // Whether a request to slave may go out now; a bound passed frees it.
    bool mayAsk(int slave, qint64 nowUs);
    // The devices that may not be asked now, bounds passed freed.
    std::bitset<256> awaited(qint64 nowUs);

private:
    struct Awaited
    {
        cRtuRequest request;
        qint64 untilUs = 0;
    };
    std::map<int, Awaited> m_awaited;
};
