/*
 * Keeps one entry per slave address for a request whose answer may still come, with a time bound
 * and the number of answers left. await adds or extends an entry; note and answered count answers
 * down through oneAnswered, which erases the entry at zero. mayAsk and awaited erase an entry once
 * its bound has passed, so even these queries change the map.
 */
#include "Drivers/cRtuPending.h"

void cRtuPending::await(const cRtuRequest& request, qint64 untilUs)
{
    // A broadcast is never answered.
    if (!request.isValid() || request.slave() == 0)
        return;
    const auto it = m_awaited.find(request.slave());
    if (it != m_awaited.end() && it->second.request.bytes() == request.bytes()) {
        // The same bytes sent twice within the bound give answers = 2: the first answer leaves the
        // device held, the second frees it.
        ++it->second.answers;
        it->second.untilUs = qMax(it->second.untilUs, untilUs);
        return;
    }
    // A different request replaces the entry, so the count starts again at 1.
    m_awaited[request.slave()] = Awaited { request, untilUs, 1 };
}

bool cRtuPending::oneAnswered(std::map<int, Awaited>::iterator it)
{
    if (--it->second.answers > 0)
        return false;
    m_awaited.erase(it);
    return true;
}

void cRtuPending::answered(const cRtuRequest& request)
{
    const auto it = m_awaited.find(request.slave());
    if (it != m_awaited.end() && it->second.request.bytes() == request.bytes())
        oneAnswered(it);
}

bool cRtuPending::awaitsRepeatOf(const cRtuRequest& request) const
{
    const auto it = m_awaited.find(request.slave());
    return it != m_awaited.end() && it->second.request.bytes() == request.bytes();
}

bool cRtuPending::mayAsk(const cRtuRequest& request, qint64 nowUs)
{
    return mayAsk(request.slave(), nowUs) || awaitsRepeatOf(request);
}

bool cRtuPending::note(const QByteArray& frame)
{
    if (frame.isEmpty())
        return false;
    const auto it = m_awaited.find(static_cast<unsigned char>(frame.at(0)));
    // An exception passes here too, since it also uses up one answer.
    if (it == m_awaited.end() || it->second.request.judge(frame) == cRtuRequest::NotTheAnswer)
        return false;
    return oneAnswered(it);
}

bool cRtuPending::mayAsk(int slave, qint64 nowUs)
{
    const auto it = m_awaited.find(slave);
    if (it == m_awaited.end())
        return true;
    if (nowUs < it->second.untilUs)
        return false;
    m_awaited.erase(it);
    return true;
}

std::bitset<256> cRtuPending::awaited(qint64 nowUs)
{
    std::bitset<256> held;
    for (auto it = m_awaited.begin(); it != m_awaited.end();) {
        if (nowUs < it->second.untilUs) {
            held.set(std::size_t(it->first));
            ++it;
        } else {
            // erase returns the next entry; the erased iterator must not be advanced.
            it = m_awaited.erase(it);
        }
    }
    return held;
}
