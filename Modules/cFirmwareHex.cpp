/*
 * Judges firmware text record by record, stopping at the first fault with its line number, and
 * separately turns one line into the fixed-size frame to send. Both paths share digit(), but
 * check() rejects a bad character where frame() still produces some byte, so frame() gives a
 * faithful record only for lines that check() has passed.
 */
#include "Modules/cFirmwareHex.h"

#include <QList>

namespace {

int digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Strips all trailing CR and LF, so CRLF files pass like LF ones; other trailing spaces stay and
// count towards the record length.
QByteArray trimmedLine(QByteArray line)
{
    while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
        line.chop(1);
    return line;
}

QString lineError(int number, const QString& what)
{
    return QStringLiteral("строка %1: %2").arg(number).arg(what);
}

} // namespace

cFirmwareHex::Check cFirmwareHex::check(const QByteArray& content)
{
    Check result;
    const QList<QByteArray> lines = content.split('\n');
    bool ended = false;
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        const QByteArray line = trimmedLine(lines.at(i));
        if (line.trimmed().isEmpty()) {
            // The split leaves an empty piece after the last line end.
            if (!ended && i != lines.size() - 1) {
                result.error = lineError(number, QStringLiteral("пустая строка"));
                return result;
            }
            continue;
        }
        if (ended) {
            result.error = lineError(number, QStringLiteral("запись после конца файла"));
            return result;
        }
        if (line.at(0) != ':') {
            result.error = lineError(number, QStringLiteral("нет знака ':'"));
            return result;
        }
        const int digits = line.size() - 1;
        // Ten digits make the shortest record: length, two address bytes, type and checksum. The
        // even count also keeps the k + 1 read below inside the line.
        if (digits < 10 || digits % 2 != 0) {
            result.error = lineError(number, QStringLiteral("неверная длина записи"));
            return result;
        }
        QByteArray bytes;
        for (int k = 1; k < line.size(); k += 2) {
            const int hi = digit(line.at(k));
            const int lo = digit(line.at(k + 1));
            if (hi < 0 || lo < 0) {
                result.error = lineError(number, QStringLiteral("не шестнадцатеричный знак"));
                return result;
            }
            bytes.append(char(hi * 16 + lo));
        }
        const int length = quint8(bytes.at(0));
        // The length byte counts data only, hence the five extra bytes: ":00000001FF" has length 0
        // and decodes to 5 bytes.
        if (bytes.size() != length + 5) {
            result.error = lineError(number, QStringLiteral("длина не совпадает с записью"));
            return result;
        }
        if (length > maxDataBytes) {
            result.error = lineError(number, QStringLiteral("больше 16 байт данных"));
            return result;
        }
        // The checksum byte brings the 8-bit sum to zero: 00 + 00 + 00 + 01 + FF = 0x100, which
        // wraps to 0.
        quint8 sum = 0;
        for (char b : bytes)
            sum = quint8(sum + quint8(b));
        if (sum != 0) {
            result.error = lineError(number, QStringLiteral("неверная контрольная сумма"));
            return result;
        }
        const int type = quint8(bytes.at(3));
        if (type > 5) {
            result.error = lineError(number, QStringLiteral("неизвестный тип записи"));
            return result;
        }
        ++result.records;
        ended = type == 1;
    }
    if (!ended) {
        result.error = QStringLiteral("нет записи конца файла");
        return result;
    }
    result.ok = true;
    return result;
}

QByteArray cFirmwareHex::frame(const QByteArray& line)
{
    QByteArray prepared = line;
    // The last frame byte, k = 21, reads characters 41 and 42, so 43 characters must exist.
    if (prepared.size() < 43)
        prepared.append(QByteArray(43 - prepared.size(), '0'));
    QByteArray out(frameSize, '\0');
    out[0] = ':';
    for (int k = 1; k < frameSize; ++k) {
        auto value = [](char c) {
            // The line end is still in the text; in a short record CR and LF fall on digit
            // positions and must count as zero.
            if (quint8(c) <= 0x20)
                c = '0';
            const int d = digit(c);
            return d >= 0 ? d : quint8(c) - 55;
        };
        out[k] = char((value(prepared.at(2 * k - 1)) * 16 + value(prepared.at(2 * k))) & 0xFF);
    }
    return out;
}

bool cFirmwareHex::isEndOfFile(const QByteArray& frame)
{
    // Byte 4 comes from characters 7 and 8, the type field; the leading colon shifts it by one
    // from bytes.at(3) in check().
    return frame.size() == frameSize && quint8(frame.at(4)) == 1;
}
