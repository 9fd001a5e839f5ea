// The rules of a settings dialog's save without widgets: what a dialog binds
// at each access level, the captions, the PC message as the PC decodes it,
// and who receives the copies of a bulk save.
#include "CommunicatePC/cPcLinkFramer.h"
#include "CommunicatePC/cPcLinkMessages.h"
#include "Core/GroupChannels.h"
#include "Settings/cSettingsSave.h"

#include <QJsonDocument>
#include <QtTest>

using Bulk = cSettingsSave::Bulk;
// The data tables carry Bulk values through addColumn and QFETCH, which hold them in a QVariant,
// so the type must be declared at global scope before its first use there.
Q_DECLARE_METATYPE(Bulk)

class tst_settingssave : public QObject
{
    Q_OBJECT

private slots:
    void binding_data();
    void binding();
    void captions();
    void pcMessageDecodes();
    void bulkTargets_data();
    void bulkTargets();
    void copyKeepsName();
    void fileFailureText();
};

// A row holds the four arguments of bind() and the four fields expected back, where -1 means no
// position bound or no group kept. An index of -2 asks for the whole list; of the levels tried
// here, only 127 gets it.
void tst_settingssave::binding_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<Bulk>("bulk");
    QTest::addColumn<int>("keptGroup");

    // Position 2 of the list is disabled.
    QTest::newRow("ordinary, enabled") << 0 << 3 << -1 << 24 << 3 << true << Bulk::None << -1;
    QTest::newRow("ordinary, disabled") << 0 << 2 << -1 << 24 << -1 << false << Bulk::None << -1;
    // With 24 positions the last valid index is 23, so 24 is the first one outside.
    QTest::newRow("ordinary, past the end")
        << 0 << 24 << -1 << 24 << -1 << false << Bulk::None << -1;
    QTest::newRow("ordinary, negative") << 0 << -1 << -1 << 24 << -1 << false << Bulk::None << -1;
    QTest::newRow("ordinary, all") << 0 << -2 << -1 << 24 << -1 << false << Bulk::None << -1;
    QTest::newRow("expert, all") << 63 << -2 << -1 << 24 << -1 << false << Bulk::None << -1;
    QTest::newRow("factory, all") << 255 << -2 << -1 << 24 << -1 << false << Bulk::None << -1;
    // Level 63 may bind position 3 but loses group 4, so the save stays a single one.
    QTest::newRow("expert, group ignored") << 63 << 3 << 4 << 24 << 3 << true << Bulk::None << -1;
    // Saving to the whole list still needs one record to edit: position 0 is bound, and numbered
    // stays false because the dialog does not stand for one channel.
    QTest::newRow("quality, all") << 127 << -2 << -1 << 24 << 0 << false << Bulk::All << -1;
    // An empty list has no position 0 to edit, so the bulk save falls back to None.
    QTest::newRow("quality, all, empty list")
        << 127 << -2 << -1 << 0 << -1 << false << Bulk::None << -1;
    // A group wins over the whole list: index -2 with group 1 gives Bulk::Group, still editing
    // position 0.
    QTest::newRow("quality, all and group")
        << 127 << -2 << 1 << 24 << 0 << false << Bulk::Group << 1;
    QTest::newRow("quality, one and group") << 127 << 5 << 0 << 24 << 5 << true << Bulk::Group << 0;
    // When the position is refused, the group goes with it, so no bulk save is left without a
    // source record.
    QTest::newRow("quality, disabled and group")
        << 127 << 2 << 0 << 24 << -1 << false << Bulk::None << -1;
    QTest::newRow("quality, one") << 127 << 5 << -1 << 24 << 5 << true << Bulk::None << -1;
}

void tst_settingssave::binding()
{
    QFETCH(int, level);
    QFETCH(int, index);
    QFETCH(int, group);
    QFETCH(int, size);
    // The enabled test is passed in as a callback, so the rule is checked without a channel list.
    const cSettingsSave::Binding b = cSettingsSave::bind(
        level, index, group, size, [](int position) { return position != 2; });
    QTEST(b.index, "bound");
    QTEST(b.numbered, "numbered");
    QTEST(b.bulk, "bulk");
    QTEST(b.group, "keptGroup");
}

void tst_settingssave::captions()
{
    QCOMPARE(cSettingsSave::caption(Bulk::None), QStringLiteral("СОХРАНИТЬ"));
    QCOMPARE(cSettingsSave::caption(Bulk::All), QStringLiteral("СОХР. ВСЕ"));
    QCOMPARE(cSettingsSave::caption(Bulk::Group), QStringLiteral("СОХР. ГРУППУ"));
    // bulkOf() reads the caption back into a Bulk, so the texts work as keys: a caption changed in
    // one direction only breaks the round trip.
    QCOMPARE(cSettingsSave::bulkOf(QStringLiteral("СОХР. ВСЕ")), Bulk::All);
    QCOMPARE(cSettingsSave::bulkOf(QStringLiteral("СОХР. ГРУППУ")), Bulk::Group);
    QCOMPARE(cSettingsSave::bulkOf(QStringLiteral("СОХРАНИТЬ")), Bulk::None);
    QCOMPARE(cSettingsSave::bulkOf(QString()), Bulk::None);
}

// The new message is put behind one already waiting, and both must come out of the framer in
// order.
void tst_settingssave::pcMessageDecodes()
{
    QByteArray before;
    {
        QDataStream s(&before, QIODevice::WriteOnly);
        // The stream version is fixed so that the bytes do not depend on the default of the Qt in
        // use.
        s.setVersion(16);
        s << "ResetCounter" << qint32(4);
    }
    const QJsonObject record { { "Name", "Давление" }, { "Type", 2 } };
    const QByteArray bytes
        = cPcLinkMessages::channelSettings(before, "ChannelSettings", 1, 4, record);

    // Both messages arrive in one piece, so next() has to find the border between them by itself.
    cPcLinkFramer framer;
    framer.append(bytes);
    cPcLinkMessage m;
    QCOMPARE(framer.next(cPcLinkFramer::Mode::Connected, &m), cPcLinkFramer::Complete);
    QCOMPARE(m.tag, QByteArray("ResetCounter"));
    QCOMPARE(m.items, (QVariantList { 4 }));
    QCOMPARE(framer.next(cPcLinkFramer::Mode::Connected, &m), cPcLinkFramer::Complete);
    QCOMPARE(m.tag, QByteArray("ChannelSettings"));
    QCOMPARE(m.items.size(), 3);
    QCOMPARE(m.items.at(0).toInt(), 1);
    QCOMPARE(m.items.at(1).toInt(), 4);
    // QJsonObject keeps its keys sorted, which makes the compact text predictable enough to
    // compare.
    QCOMPARE(m.items.at(2).toString(), QStringLiteral("{\"Name\":\"Давление\",\"Type\":2}"));
    // A remainder here would be taken for the start of the next message.
    QCOMPARE(framer.pendingBytes(), 0);
}

void tst_settingssave::bulkTargets_data()
{
    QTest::addColumn<Bulk>("bulk");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("edited");
    QTest::addColumn<bool>("withGroup");
    QTest::addColumn<QVector<int>>("targets");

    QTest::newRow("none") << Bulk::None << 24 << 0 << true << QVector<int>();
    // The edited position is left out: 0 of 4 is edited, so 1, 2 and 3 receive copies.
    QTest::newRow("all of 4") << Bulk::All << 4 << 0 << false << QVector<int> { 1, 2, 3 };
    QTest::newRow("all of 1") << Bulk::All << 1 << 0 << false << QVector<int>();
    // The group: place 1 analog 0, place 2 analog 5, place 3 empty, place 4
    // a frequency input 6, place 5 analog 30 (past the list), place 6
    // analog -1, place 7 analog 7, place 8 analog 5 again.
    QTest::newRow("group") << Bulk::Group << 24 << 0 << true << QVector<int> { 5, 7 };
    // The channel of place 1 gets no copy even when another one is edited: with 7 edited, 0 is
    // still absent and only 5 remains.
    QTest::newRow("group, edited in a later place")
        << Bulk::Group << 24 << 7 << true << QVector<int> { 5 };
    // A list of 6 ends at position 5, so the 7 of place 7 drops out as the 30 does.
    QTest::newRow("group, short list") << Bulk::Group << 6 << 0 << true << QVector<int> { 5 };
    QTest::newRow("group missing") << Bulk::Group << 24 << 0 << false << QVector<int>();
}

void tst_settingssave::bulkTargets()
{
    QFETCH(Bulk, bulk);
    QFETCH(int, size);
    QFETCH(int, edited);
    QFETCH(bool, withGroup);
    GroupChannels g;
    g.channels = { { TypeAnalog, 0 }, { TypeAnalog, 5 }, { TypeNone, -1 }, { TypeFreq, 6 },
        { TypeAnalog, 30 }, { TypeAnalog, -1 }, { TypeAnalog, 7 }, { TypeAnalog, 5 } };
    // A null group stands for a missing one and must give no targets.
    QTEST(cSettingsSave::bulkTargets(bulk, TypeAnalog, size, edited, withGroup ? &g : nullptr),
        "targets");
}

// The receiver of a copy takes the edited record's fields but keeps its own name.
void tst_settingssave::copyKeepsName()
{
    const QJsonObject record { { "Name", "Первый" }, { "Units", "кПа" } };
    const QJsonObject copy = cSettingsSave::withName(record, QStringLiteral("Второй"));
    QCOMPARE(copy.value("Name").toString(), QStringLiteral("Второй"));
    QCOMPARE(copy.value("Units").toString(), QStringLiteral("кПа"));
}

void tst_settingssave::fileFailureText()
{
    // The path follows the text directly, with no space between them.
    QCOMPARE(cSettingsSave::fileFailureText(QStringLiteral("./options.txt")),
        QStringLiteral("Ошибка записи в файл настроек./options.txt"));
}

QTEST_GUILESS_MAIN(tst_settingssave)
#include "tst_settingssave.moc"
