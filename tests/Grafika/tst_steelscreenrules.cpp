// The steel main screen's rules without widgets: lamps, borders and texts by
// status, phase and oxygen probe; the melt number's font; the auto-repeat of
// a held button on a hand-moved clock; the "SteelValues" bytes.
#include "CommunicatePC/cPcLinkMessages.h"
#include "Grafika/Models/cSmeltRepeat.h"
#include "Grafika/Models/cSteelScreenRules.h"

#include <QDataStream>
#include <QtTest>

#include <cmath>
#include <limits>

using R = cSteelScreenRules;
// Lets Lamp travel through the QVariant cells of the test tables; it has to stand at global scope,
// ahead of the first addColumn with this type.
Q_DECLARE_METATYPE(R::Lamp)

namespace {

// NaN stands for a missing value. It is unequal even to itself, so a check needs std::isnan or the
// shown text.
const float noValue = std::numeric_limits<float>::quiet_NaN();

// The measured values all differ, so two swapped fields show up both in the screen texts and in
// the message bytes.
cSteel::State input(int status, int phase, int probe)
{
    cSteel::State s;
    s.steelStatus = quint8(status);
    s.phase = phase;
    // The remaining technology settings come from the first default entry; only the probe setting
    // varies between tests.
    s.technology = defTech[0];
    s.technology.SensorActivity = probe;
    s.tempSquare = 1598.7f;
    s.primaryActivity = 125.25f;
    s.oxActivity = 31.5f;
    s.carbon = 0.045f;
    s.massAl = 12.0f;
    s.cjValue = 25.0f;
    s.measureTime = QDateTime(QDate(2020, 7, 29), QTime(14, 5, 9));
    return s;
}

} // namespace

class tst_steelscreenrules : public QObject
{
    Q_OBJECT

private slots:
    void lampsAndBorders_data();
    void lampsAndBorders();
    void textsByPhase_data();
    void textsByPhase();
    void noTemperatureNoTime();
    void buttonStyles();
    void smeltFont_data();
    void smeltFont();
    void repeatFromOne();
    void repeatStopsAtBounds();
    void lateTimerCatchesUp();
    void steelValuesBytes();
};

void tst_steelscreenrules::lampsAndBorders_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("probe");
    QTest::addColumn<R::Lamp>("ready");
    QTest::addColumn<R::Lamp>("inWork");
    QTest::addColumn<R::Lamp>("end");
    QTest::addColumn<bool>("tempEnabled");
    QTest::addColumn<bool>("oxEnabled");
    // Keep is not a lamp state but an order to leave the lamp as the previous status set it.
    const auto off = R::Lamp::Off, on = R::Lamp::On, keep = R::Lamp::Keep;
    QTest::newRow("0 all off, red border") << 0 << 1 << off << off << off << false << true;
    QTest::newRow("1 ready") << 1 << 1 << on << off << off << true << true;
    QTest::newRow("2 measuring") << 2 << 1 << off << on << off << true << true;
    // Lamp and border are decided apart: status 3 lights the end lamp like 5 or 8, yet its
    // temperature border is red.
    QTest::newRow("3 end, red border") << 3 << 1 << off << off << on << false << true;
    QTest::newRow("5 end") << 5 << 0 << off << off << on << true << false;
    QTest::newRow("8 end") << 8 << 1 << off << off << on << true << true;
    QTest::newRow("9 break all off, red") << 9 << 1 << off << off << off << false << true;
    QTest::newRow("10 keeps the lamps") << 10 << 1 << keep << keep << keep << true << true;
    QTest::newRow("11 end") << 11 << 0 << off << off << on << true << false;
    QTest::newRow("12 end") << 12 << 1 << off << off << on << true << true;
    QTest::newRow("13 keeps, green") << 13 << 0 << keep << keep << keep << true << false;
    // A status without a rule of its own changes no lamp and gets the normal temperature border.
    QTest::newRow("200 keeps, green") << 200 << 1 << keep << keep << keep << true << true;
}

void tst_steelscreenrules::lampsAndBorders()
{
    QFETCH(int, status);
    QFETCH(int, probe);
    // The same row must hold in each phase, since lamps and borders follow only the status and the
    // probe. QTEST reads the expected value from the column it names.
    for (int phase : { 0, 1, 2 }) {
        const R::Screen v = R::screen(input(status, phase, probe));
        QTEST(v.ready, "ready");
        QTEST(v.inWork, "inWork");
        QTEST(v.end, "end");
        QTEST(v.tempEnabled, "tempEnabled");
        QTEST(v.oxEnabled, "oxEnabled");
    }
}

void tst_steelscreenrules::textsByPhase_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("probe");
    QTest::addColumn<bool>("touched");
    QTest::addColumn<QStringList>("texts"); // temp, ox, carbon, emf, al, time
    // Numbers are shown with up to six significant digits and no trailing zeros, hence 12 and not
    // 12.0.
    const QStringList results { "1598.7", "31.5", "0.045", "125.25", "12", "29.07.20 14:05:09" };
    QTest::newRow("phase 0") << 0 << 1 << true << results;
    QTest::newRow("phase 2") << 2 << 1 << true << results;
    // Without the probe the oxidation is still shown (black border only).
    QTest::newRow("phase 0 no probe") << 0 << 0 << true << results;
    // In phase 1 only the temperature is passed on; the other inputs hold numbers too, but are
    // shown as NaN.
    QTest::newRow("phase 1 live temperature")
        << 1 << 1 << true << QStringList { "1598.7", "NaN", "NaN", "NaN", "NaN", "" };
    // Here empty texts mean that nothing was filled in, which valuesTouched = false tells apart
    // from a real result.
    QTest::newRow("phase 3 untouched") << 3 << 1 << false << QStringList { "", "", "", "", "", "" };
}

void tst_steelscreenrules::textsByPhase()
{
    QFETCH(int, phase);
    QFETCH(int, probe);
    QFETCH(bool, touched);
    QFETCH(QStringList, texts);
    const R::Screen v = R::screen(input(8, phase, probe));
    QCOMPARE(v.valuesTouched, touched);
    QCOMPARE(QStringList({ v.temp, v.ox, v.carbon, v.emf, v.al, v.timeText }), texts);
    // Phases 1 and 3 both leave the time alone, although only phase 1 touches the values.
    QCOMPARE(v.time, phase == 0 || phase == 2 ? R::TimeText::Set : R::TimeText::Keep);
}

void tst_steelscreenrules::noTemperatureNoTime()
{
    cSteel::State s = input(9, 2, 1);
    s.tempSquare = noValue;
    s.oxActivity = noValue;
    const R::Screen v = R::screen(s);
    QCOMPARE(v.temp, QStringLiteral("NaN"));
    QCOMPARE(v.ox, QStringLiteral("NaN"));
    // Phase 2 would normally set the time. Without a temperature it is cleared instead, even
    // though the input carries a valid measureTime.
    QCOMPARE(v.time, R::TimeText::Clear);
    QVERIFY(v.timeText.isEmpty());
    QCOMPARE(R::valueText(1234567.0f), QStringLiteral("1.23457e+06"));
}

void tst_steelscreenrules::buttonStyles()
{
    QCOMPARE(R::buttonStyle(1), R::ButtonStyle::Ready);
    QCOMPARE(R::buttonStyle(2), R::ButtonStyle::Measuring);
    for (int s : { 0, 3, 4, 9, 10, 12, 13 })
        QCOMPARE(R::buttonStyle(s), R::ButtonStyle::Other);
}

void tst_steelscreenrules::smeltFont_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("points");
    // The size depends on the count of digits, not on the value: 40, 34 and 29 points for one, two
    // and three digits.
    QTest::newRow("7") << 7 << 40;
    QTest::newRow("42") << 42 << 34;
    QTest::newRow("123") << 123 << 29;
}

void tst_steelscreenrules::smeltFont()
{
    QFETCH(int, number);
    QTEST(R::smeltFontSize(QString::number(number).size()), "points");
}

void tst_steelscreenrules::repeatFromOne()
{
    int number = 1;
    // The step does the counting and returns false at the bound; cSmeltRepeat itself knows nothing
    // of the number or its limits.
    auto up = [&] {
        if (number > 998)
            return false;
        ++number;
        return true;
    };
    cSmeltRepeat r;
    qint64 t = 1000000;
    r.press(t, up);
    QCOMPARE(number, 2); // at once
    QCOMPARE(r.interval(), 250);
    r.due(t + 249, up);
    QCOMPARE(number, 2);
    // Ten steps at 250 ms follow the one made by the press: 1 + 1 + 10 = 12. After them the
    // interval drops to 100 ms.
    for (int ms = 250; ms <= 2500; ms += 250)
        r.due(t + ms, up);
    QCOMPARE(number, 12); // 2.5 s
    QCOMPARE(r.interval(), 100);
    // A single call covers the whole second and makes up the ten steps from 2600 to 3500 ms.
    r.due(t + 3500, up);
    QCOMPARE(number, 22); // ten a second
    r.release();
    r.due(t + 10000, up);
    QCOMPARE(number, 22);
}

void tst_steelscreenrules::repeatStopsAtBounds()
{
    int number = 998;
    cSmeltRepeat r;
    auto up = [&] {
        if (number > 998)
            return false;
        ++number;
        return true;
    };
    r.press(0, up);
    QCOMPARE(number, 999);
    // Many steps are due after 5 s, but the first refusal must not push the number past 999.
    r.due(5000, up);
    QCOMPARE(number, 999);
    QCOMPARE(r.repeatCount(), 1); // the refused steps are not counted

    number = 1;
    auto down = [&] {
        if (number < 2)
            return false;
        --number;
        return true;
    };
    // A new press without a release starts afresh: the count goes from 1 back to 0, as the very
    // first step down is refused.
    r.press(0, down);
    r.due(5000, down);
    QCOMPARE(number, 1);
    QCOMPARE(r.repeatCount(), 0);
}

void tst_steelscreenrules::lateTimerCatchesUp()
{
    int number = 1;
    auto up = [&] {
        ++number;
        return true;
    };
    cSmeltRepeat r;
    r.press(0, up);
    // The return value counts the steps made by this call, without the one from the press.
    QCOMPARE(r.due(2500, up), 10); // one wake-up after 2.5 s does the ten steps
    QCOMPARE(number, 12);
    // The faster interval already applies after the tenth step, so the next one is due at 2600 ms.
    QCOMPARE(r.untilNext(2500), 100);
}

void tst_steelscreenrules::steelValuesBytes()
{
    QVector<cSteel::State> inputs;
    for (int i = 0; i < 12; ++i) {
        cSteel::State s = input(i, i % 3, 1);
        s.numSmelt = quint16(100 + i);
        // One record without a temperature shows that NaN passes through the message as it is; the
        // other values are exact in float.
        s.tempSquare = i == 4 ? noValue : 1500.5f + i;
        inputs << s;
    }
    const QByteArray bytes = cPcLinkMessages::steelValues(inputs);
    // 4 bytes of length, 12 of tag and 12 records of 4 + 1 + 2 + 6 * 8 = 55 bytes: 16 + 660 = 676.
    QCOMPARE(bytes.size(), 676);
    QDataStream in(bytes);
    in.setVersion(16);
    QCOMPARE(in.byteOrder(), QDataStream::BigEndian);
    quint32 length;
    in >> length;
    // The layout QDataStream gives a C string: a 32-bit length that includes the closing zero,
    // then the bytes.
    QCOMPARE(length, 12u);
    QByteArray tag(12, 0);
    in.readRawData(tag.data(), 12);
    QCOMPARE(tag, QByteArray("SteelValues", 12)); // with its zero byte
    for (int i = 0; i < 12; ++i) {
        qint32 phase;
        qint8 status;
        qint16 smelt;
        double temp, cj, emf, ox, al, carbon;
        in >> phase >> status >> smelt >> temp >> cj >> emf >> ox >> al >> carbon;
        QCOMPARE(phase, i % 3);
        QCOMPARE(int(status), i);
        QCOMPARE(int(smelt), 100 + i);
        if (i == 4)
            QVERIFY(std::isnan(temp));
        else
            QCOMPARE(temp, 1500.5 + i);
        // The message carries these values in each phase, also in phase 1, where the screen shows
        // NaN for them.
        QCOMPARE(cj, 25.0);
        QCOMPARE(emf, double(125.25f));
        QCOMPARE(ox, 31.5);
        QCOMPARE(al, 12.0);
        QCOMPARE(carbon, double(0.045f)); // the float widened
    }
    // Nothing may follow the last record, and the status below proves that no read ran past the
    // end.
    QVERIFY(in.atEnd());
    QCOMPARE(in.status(), QDataStream::Ok);
}

// Creates only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_steelscreenrules)
#include "tst_steelscreenrules.moc"
