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
// A repeat of the very request awaited is the same question (its answer
// carries the same registers), so it may go out; each one sent is one answer
// more that may come, and the device is free once as many have been heard
// (its own exchange's answer among them) or at the bound.
//
// Times are the caller's monotonic microseconds. Pure logic: no line, no
// clock of its own.
class cRtuPending
{
public:
    // The request got no valid answer, or is a repeat of the one awaited and
    // goes out now: its device may answer it until untilUs.
    void await(const cRtuRequest& request, qint64 untilUs);
    // A frame heard on the line (any device's, at any time): one answer (or
    // exception) to the request its device is awaited for. True when that
    // freed the device.
    bool note(const QByteArray& frame);
    // An exchange of the request awaited got its answer or exception.
    void answered(const cRtuRequest& request);
    // Whether a request to slave may go out now; a bound passed frees it.
    bool mayAsk(int slave, qint64 nowUs);
    // The same for this request: also while its device is awaited for the
    // same question.
    bool mayAsk(const cRtuRequest& request, qint64 nowUs);
    // Whether its device is awaited for this very request.
    bool awaitsRepeatOf(const cRtuRequest& request) const;
    // The devices that may not be asked now, bounds passed freed.
    std::bitset<256> awaited(qint64 nowUs);

private:
    struct Awaited
    {
        cRtuRequest request;
        qint64 untilUs = 0;
        int answers = 1; // still to come
    };
    // One of the answers awaited came.
    bool oneAnswered(std::map<int, Awaited>::iterator it);
    std::map<int, Awaited> m_awaited;
};
