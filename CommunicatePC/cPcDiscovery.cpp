#include "cPcDiscovery.h"

bool cPcDiscovery::isRequest(const QByteArray& datagram)
{
    static const QByteArray request("Ask Ravelstock IP");
    if (!datagram.startsWith(request))
        return false;
    for (int i = request.size(); i < datagram.size(); ++i) {
        const char c = datagram.at(i);
        if (c != '\0' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

bool cPcDiscovery::isOwnAddress(const QHostAddress& address, const QList<QHostAddress>& own)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    for (const QHostAddress& a : own) {
        bool mine = false;
        const quint32 o4 = a.toIPv4Address(&mine);
        if (ok && mine ? v4 == o4 : a.isEqual(address))
            return true;
    }
    return false;
}

bool cPcDiscovery::admit(const QHostAddress& sender, quint16 senderPort, qint64 nowMs)
{
    if (sender.isNull() || senderPort == m_answerPort)
        return false;
    forgetOld(nowMs);
    if (m_all.size() >= answersInTotal)
        return false;
    const auto it = m_answered.constFind(sender);
    if (it != m_answered.constEnd() && it->size() >= answersPerAddress)
        return false;
    m_answered[sender].append(nowMs);
    m_all.append(nowMs);
    return true;
}

void cPcDiscovery::forgetOld(qint64 nowMs)
{
    const auto old = [nowMs](qint64 t) { return nowMs - t >= windowMs; };
    while (!m_all.isEmpty() && old(m_all.first()))
        m_all.removeFirst();
    for (auto it = m_answered.begin(); it != m_answered.end();) {
        while (!it->isEmpty() && old(it->first()))
            it->removeFirst();
        it = it->isEmpty() ? m_answered.erase(it) : std::next(it);
    }
}
