/*
 * Holds the device addresses in memory, moves them to and from their file and checks new entries,
 * with failures given as message texts that are empty on success. Adding and deleting change only
 * the memory until WriteIp() is called. AddIp() checks nothing, so MatchCorrectData() has to come
 * first.
 */
#include "Settings/IpAddress.h"

#include "Settings/cFileManager.h"
#include "Settings/cIpListFile.h"

#include <QRegularExpression>

void IpAddress::DeleteIp(int position)
{
    if (position >= 0 && position < m_list.size())
        m_list.removeAt(position);
}

QString IpAddress::readMessage(int result)
{
    switch (result) {
    case cFileManager::NotAccessible:
        return QStringLiteral("Файл настроек не доступен.");
    case cFileManager::Missing:
        return QStringLiteral("Файл настроек не существует.");
    case cFileManager::NotJson:
        return QStringLiteral("Файл настроек пуст.");
    case cFileManager::KeyMissing:
        return QStringLiteral("Файл настроек содержит ошибки.");
    default:
        return QString();
    }
}

QString IpAddress::duplicateMessage()
{
    return QStringLiteral("В списке присутствуют одинаковые ip-адреса. Операция не выполнена.");
}

QString IpAddress::ReadIp()
{
    // Cleared before the read, so entries from an earlier read never survive a failed one.
    m_list.clear();
    return readMessage(cIpListFile::read(cIpListFile::path(), &m_list));
}

QString IpAddress::WriteIp() const
{
    if (cIpListFile::write(cIpListFile::path(), m_list) != cFileManager::Written)
        return QStringLiteral("Ошибка при записи в файл. Список ip-адресов не сохранен.");
    return QString();
}

QString IpAddress::MatchCountIp(const QString& ip) const
{
    for (const IpParameter& p : m_list) {
        if (p.ip == ip)
            return duplicateMessage();
    }
    return QString();
}

bool IpAddress::MatchNumberIp(const QString& ip)
{
    const QStringList groups = ip.split(QLatin1Char('.'));
    for (const QString& g : groups) {
        if (g.toInt() > 255)
            return true;
    }
    return false;
}

QString IpAddress::MatchCorrectData(const IpParameter& entry) const
{
    static const QRegularExpression format(QStringLiteral("\\A[0-9]{1,3}(\\.[0-9]{1,3}){3}\\z"));
    if (entry.name.isEmpty())
        return QStringLiteral("Не указано название соединения.");
    if (entry.serial.isEmpty())
        return QStringLiteral("Не указан серийный номер.");
    // Three bare dots are an address with all groups empty. Testing this before the format gives
    // the user the message for a missing address.
    if (entry.ip == QLatin1String("..."))
        return QStringLiteral("Не указан Ip-адрес.");
    const QString duplicate = MatchCountIp(entry.ip);
    if (!duplicate.isEmpty())
        return duplicate;
    // The pattern covers the whole text and allows one to three digits per group, so the range
    // check below gets only numbers up to 999.
    if (!format.match(entry.ip).hasMatch())
        return QStringLiteral("Формат заполнения поля \"Ip-адрес\" \"xxx.xxx.xxx.xxx\". "
                              "Допустимые символы \"0-9.\".");
    if (MatchNumberIp(entry.ip))
        return QStringLiteral("Значение ip-адреса не должно превышать 255.");
    // The limit counts entries: with 199 in the list one more passes, with 200 none does.
    if (m_list.size() >= maxEntries)
        return QStringLiteral("Суммарная длина элементов списка - до 200 символов.");
    return QString();
}
