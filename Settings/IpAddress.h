#pragma once

#include "Core/IpParameter.h"

#include <QList>
#include <QString>

// The device address list of "./listipaddresses.txt" with the rules a new
// entry must pass. Addresses are compared as typed: "192.168.001.001" and
// "192.168.1.1" are two entries. At most 200 entries are added through the
// rules; a longer file is read whole.
class IpAddress
{
public:
    static constexpr int maxEntries = 200;

    IpAddress() = default;

    bool ListIsEmpty() const { return m_list.isEmpty(); }
    int GetSizeList() const { return m_list.size(); }
    const QList<IpParameter>& GetListIp() const { return m_list; }

    void AddIp(const IpParameter& entry) { m_list.append(entry); }
    void DeleteIp(int position);
    void ClearListIp() { m_list.clear(); }

    // Empties the list and reads the file into it; the reader's message, empty
    // on success (a faulty element keeps the ones before it).
    QString ReadIp();
    // Writes the list to the file; a message when that failed, else empty.
    QString WriteIp() const;

    // The duplicate message when an entry has exactly this address text.
    QString MatchCountIp(const QString& ip) const;
    // True when a group of the address is above 255.
    static bool MatchNumberIp(const QString& ip);
    // The first rule the entry fails, empty when it may be added.
    QString MatchCorrectData(const IpParameter& entry) const;

    static QString readMessage(int result);
    static QString duplicateMessage();

private:
    QList<IpParameter> m_list;
};
