#pragma once

#include <QByteArray>
#include <QtTest>

// Datagrams sent to the discovery port and whether each is the PC program's
// request, as the columns "datagram" and "answered": the request alone, with
// a line end or a zero after it, zeros and then other bytes, and the request
// followed by zeros (or other bytes) to 63, 64, 65, 68 and 512 bytes in all.
inline void addDiscoveryDatagramRows()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    const QByteArray ask("Ask Ravelstock IP");
    const auto zerosTo = [&ask](int size) { return ask + QByteArray(size - ask.size(), '\0'); };
    QTest::newRow("the request") << ask << true;
    QTest::newRow("with a line end") << ask + "\r\n" << true;
    QTest::newRow("with its zero") << zerosTo(18) << true;
    QTest::newRow("zeros, then other bytes") << ask + QByteArray("\0\0xy", 4) << false;
    QTest::newRow("63 bytes") << zerosTo(63) << true;
    QTest::newRow("64 bytes") << zerosTo(64) << true;
    QTest::newRow("65 bytes") << zerosTo(65) << false;
    QTest::newRow("68 bytes") << zerosTo(68) << false;
    QTest::newRow("68 bytes, other bytes after 64") << zerosTo(64) + "WXYZ" << false;
    QTest::newRow("512 bytes") << zerosTo(512) << false;
}
