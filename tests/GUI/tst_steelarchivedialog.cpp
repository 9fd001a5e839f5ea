// The steel archive viewer over a folder of small measurement files with set
// modification times: the pickers at open, the order of months, days and
// times, technologies that share a beginning, the shown results and curves,
// the axis rules and gestures, and bad input (no JSON, short or long curves,
// missing keys, a file gone between listing and open) without a message.
#include "Archive/cSteelMeasureFile.h"
#include "Core/registry.h"
#include "GUI/steelArchiveDialog.h"
#include "Grafika/Models/cSteelArchiveModel.h"
#include "Grafika/MyComboBox.h"
#include "support/DrivenClock.h"
#include "support/TempRoot.h"
#include "support/TextRoom.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <limits>

using M = cSteelArchiveModel;

namespace {

// Stands for a missing value; it is written to the file as the text "nan".
const float noValue = std::numeric_limits<float>::quiet_NaN();
// Modification times count back from this fixed moment, so the order of the files does not depend
// on how fast they are written.
const QDateTime written(QDate(2024, 3, 1), QTime(12, 0));

// Technology, time, smelt number and status vary, while readings and curves are the same in each
// record, so the tests tell files apart by smelt number and status.
cSteelMeasureFile::Record record(const QString& tech, const QDateTime& t, int smelt, int status)
{
    cSteelMeasureFile::Record r;
    r.technology = tech;
    r.sensorActivity = 1;
    r.time = t;
    r.smelt = smelt;
    r.status = status;
    r.temp = 1598.7f;
    r.eds = 125.0f;
    r.oxActivity = 31.25f;
    r.carbon = noValue;
    // Written with two decimals as "32767.00", which must not be mistaken for the text "32767"
    // that means no data.
    r.massAl = 32767.0f;
    // Temperatures climb from 1500 to 1559.6 over 150 points and end in ten gaps; the EMF runs
    // from 100 to 259 without a gap. opensOnNewest derives its axis spans from these ends.
    for (int i = 0; i < 160; ++i) {
        r.tempCurve << (i < 150 ? 1500.0f + i * 0.4f : noValue);
        r.emfCurve << 100.0f + i;
    }
    return r;
}

} // namespace

class tst_steelarchivedialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void listings();
    void measurementFromFile();
    void badContent_data();
    void badContent();
    void statusTexts_data();
    void statusTexts();
    void axisRanges();
    void gestures_data();
    void gestures();
    void opensOnNewest();
    void chooseClearsBelow();
    void fileGoneChangesNothing();
    void badFileShownEmpty();
    void emptyFolder();
    void textsInsideTheirBoxes();
    void roomAroundTexts();

private:
    // A larger hoursBefore makes an older file. The time is set once the content is written,
    // because writing would replace it, and the file has to be open for setFileTime to work.
    void put(const QString& name, const QByteArray& bytes, int hoursBefore)
    {
        const QString path = root->file("archive/" + name);
        QVERIFY(root->write("archive/" + name, bytes));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(
            f.setFileTime(written.addSecs(-3600 * hoursBefore), QFileDevice::FileModificationTime));
    }
    // Name and content both come from cSteelMeasureFile, so the viewer is tested against what that
    // class really produces.
    void putRecord(const QString& tech, const QDateTime& t, int smelt, int status, int hoursBefore)
    {
        put(cSteelMeasureFile::fileName(tech, t),
            cSteelMeasureFile::json(record(tech, t, smelt, status)), hoursBefore);
    }
    static QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Finds a child of the dialog by object name; an unknown name gives null, which the tests use
    // without a check.
    template <class T> T* w(QDialog& d, const char* name) { return d.findChild<T*>(name); }
    QString folder() const { return root->file("archive"); }

    std::unique_ptr<TempRoot> root;
};

void tst_steelarchivedialog::init()
{
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    // A global option, so cleanup has to put it back to 0.
    systemOptions.TypeRavelstock = 1;
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
    };
    // The last argument is the age in hours and decides the listing order. It deliberately differs
    // from the measuring times: on 23 January 2019 the files of 06:00, 07:15, 12:30 and 08:00 are
    // 1, 5, 6 and 7 hours old.
    putRecord("Group 1", at(2018, 12, 30, 10, 0, 0), 1, 8, 9);
    putRecord("Group 1", at(2019, 1, 7, 9, 0, 0), 2, 8, 8);
    putRecord("Group 1", at(2019, 1, 23, 8, 0, 0), 3, 5, 7);
    putRecord("Group 1", at(2019, 1, 23, 12, 30, 0), 4, 8, 6);
    putRecord("Group 1", at(2019, 1, 23, 7, 15, 0), 5, 9, 5); // written after 12:30
    // The name begins with "Group 1" too, so a listing that compared only the beginning would mix
    // the two technologies.
    putRecord("Group 12", at(2020, 5, 1, 10, 0, 0), 6, 8, 4);
    // The valid JSON stands on the second line, which the viewer must not read: a smelt number 9
    // on screen would show that it did.
    put("steel_Group 2-2019_02_02-02_02_02.json", "not json\n{\"Smelt\":\"9\"}", 3);
    // Only one curve instead of two, with 3 points, a gap and a text that is no number; besides,
    // Temp is "nan", Carbon is a number where a text is expected, and status 10 has no text of its
    // own.
    put("steel_Group 2-2019_02_03-03_03_03.json",
        R"({"Archives":[{"name":"Eds","size":3,"values":["1.00","nan","x"]}],"Smelt":"12","Temp":"nan","Carbon":5,"Status":"10"})",
        2);
    putRecord("Group 1", at(2019, 1, 23, 6, 0, 0), 7, 8, 1); // the newest file
}

void tst_steelarchivedialog::cleanup()
{
    systemOptions.TypeRavelstock = 0;
    root.reset();
}

void tst_steelarchivedialog::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("technology");
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("plain") << "steel_Group 2-2020_07_29-14_05_09.json"
                           << "Group 2" << QDateTime(QDate(2020, 7, 29), QTime(14, 5, 9));
    QTest::newRow("Cyrillic") << "steel_Сталь 3-2021_01_02-03_04_05.json"
                              << "Сталь 3" << QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5));
    // The technology ends at the first '-' or '_' after the "steel_" prefix, while date and time
    // are still found behind the rest of the name.
    QTest::newRow("dash in the name is cut") << "steel_A-B-2021_01_02-03_04_05.json"
                                             << "A" << QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5));
    QTest::newRow("underscore in the name is cut")
        << "steel_A_B-2021_01_02-03_04_05.json"
        << "A" << QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5));
    // Without a date the time is an invalid QDateTime, and two invalid ones compare equal.
    QTest::newRow("no date") << "steel_X-nothing.json"
                             << "X" << QDateTime();
}

void tst_steelarchivedialog::fileNames()
{
    QFETCH(QString, name);
    QTEST(M::technologyOf(name), "technology");
    QTEST(M::timeOf(name), "time");
}

void tst_steelarchivedialog::listings()
{
    // The most recently written technology comes first: the newest files of the three are 1, 2 and
    // 4 hours old. Sorting by name would put "Group 12" before "Group 2".
    QCOMPARE(M::technologies(folder()), QStringList({ "Group 1", "Group 2", "Group 12" }));
    // "Group 1" never takes the months of "Group 12".
    QCOMPARE(M::months(folder(), "Group 1"), QStringList({ "2019.01", "2018.12" }));
    QCOMPARE(M::months(folder(), "Group 12"), QStringList({ "2020.05" }));
    QCOMPARE(M::days(folder(), "Group 1", "2019.01"), QStringList({ "23", "07" }));
    // Newest file first, not by the clock: 08:00:00 comes last because its file is the oldest of
    // that day.
    QCOMPARE(M::times(folder(), "Group 1", "2019.01", "23"),
        QStringList({ "06:00:00", "07:15:00", "12:30:00", "08:00:00" }));
    // The way back from the pickers' texts to a file name: dots and colons become underscores
    // again.
    QCOMPARE(M::fileName("Group 1", "2019.01", "23", "07:15:00"),
        QStringLiteral("steel_Group 1-2019_01_23-07_15_00.json"));
    // With the prompt as the time, the whole date part is left out, which gives a name that none
    // of the listed files has.
    QCOMPARE(
        M::fileName("Group 1", "2019.01", "23", "Выбрать"), QStringLiteral("steel_Group 1-.json"));
}

void tst_steelarchivedialog::measurementFromFile()
{
    M::Measurement m;
    // A good file passed from the record through its JSON text and back, so the expected fields
    // are texts with two decimals.
    QVERIFY(M::read(folder() + "/steel_Group 1-2019_01_23-12_30_00.json", &m));
    QCOMPARE(m.smelt, QStringLiteral("4"));
    QCOMPARE(m.temperature, QStringLiteral("1598.70"));
    QCOMPARE(m.emfValue, QStringLiteral("125.00"));
    QCOMPARE(m.ox, QStringLiteral("31.25"));
    QCOMPARE(m.al, QStringLiteral("32767.00")); // only the exact text "32767" means none
    QCOMPARE(m.carbon, QStringLiteral("Нет данных")); // "nan"
    QCOMPARE(m.status, QStringLiteral("ЕСТЬ ПЛ."));
    QCOMPARE(m.time.size(), 160);
    // Points lie 0.1 apart starting from 0, so the last of 160 stands at 159 * 0.1.
    QCOMPARE(m.time.last(), 15.9);
    // Reading "1500.40" as a double gives 1500.4 within QCOMPARE's narrow tolerance; the float
    // from the record would be too far off.
    QCOMPARE(m.temp.at(1), 1500.4); // the file's two-decimal text
    QVERIFY(std::isnan(m.temp.at(155))); // "nan": a gap
    QCOMPARE(m.emf.at(0), 100.0);
    // False is kept for a file that cannot be read. Bad content in an existing file still gives
    // true, as badContent checks.
    QVERIFY(!M::read(folder() + "/steel_gone-2019_01_01-00_00_00.json", &m));
}

void tst_steelarchivedialog::badContent_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("fields"); // smelt, temp, emf, ox, al, carbon, status
    QTest::addColumn<int>("points"); // points with a value in the temperature curve
    QTest::newRow("not JSON") << QByteArray("{broken") << QStringList { "", "", "", "", "", "", "" }
                              << 0;
    QTest::newRow("an array") << QByteArray("[1,2]") << QStringList { "", "", "", "", "", "", "" }
                              << 0;
    // An absent status stays empty, while one that is present but unknown, like "x" in the next
    // row, becomes "ОШИБКА".
    QTest::newRow("missing keys, no status")
        << QByteArray(R"({"Temp":"1600.00","Smelt":"3"})")
        << QStringList { "3", "1600.00", "", "", "", "", "" } << 0;
    // A number in place of a text counts as absent and gives an empty field, not "Нет данных",
    // which is kept for texts such as "32767" and "nan".
    QTest::newRow("values not texts, 32767")
        << QByteArray(R"({"Temp":1600,"Eds":"32767","Status":"x"})")
        << QStringList { "", "", "Нет данных", "", "", "", "ОШИБКА" } << 0;
    // Curves are told apart by position: the second entry is the temperature. Of its three values
    // one is a gap, which leaves 2 points.
    QTest::newRow("short curve") << QByteArray(
        R"({"Archives":[{"values":[]},{"values":["1.00","nan","2.50"]}],"Status":"9"})")
                                 << QStringList { "", "", "", "", "", "", "ОБР. ТП." } << 2;
    QString longValues;
    for (int i = 0; i < 200; ++i)
        longValues += QStringLiteral("\"%1.00\",").arg(i);
    // The comma after the last value has to go; with it the line would be invalid JSON and give no
    // points at all, so the limit of 160 would not be tested.
    longValues.chop(1);
    QTest::newRow("long curve, first 160 taken")
        << (R"({"Archives":[{"values":[]},{"values":[)" + longValues.toUtf8() + "]}]}")
        << QStringList { "", "", "", "", "", "", "" } << 160;
    QTest::newRow("no Archives array") << QByteArray(R"({"Archives":"x","Status":"10"})")
                                       << QStringList { "", "", "", "", "", "", "ОШИБКА" } << 0;
}

void tst_steelarchivedialog::badContent()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, fields);
    QFETCH(int, points);
    // The added second line would spoil the JSON if the file were parsed as a whole, so each row
    // also checks that reading stops at the first line end.
    QVERIFY(root->write("archive/one.json", line + "\nsecond line"));
    M::Measurement m;
    QVERIFY(M::read(root->file("archive/one.json"), &m));
    QCOMPARE(QStringList({ m.smelt, m.temperature, m.emfValue, m.ox, m.al, m.carbon, m.status }),
        fields);
    // Both curves have 160 points whatever the file holds. Missing ones are NaN, which is why the
    // values are counted with isnan and not by size.
    QCOMPARE(m.temp.size(), 160);
    QCOMPARE(m.emf.size(), 160);
    QCOMPARE(
        int(std::count_if(m.temp.begin(), m.temp.end(), [](double v) { return !std::isnan(v); })),
        points);
}

void tst_steelarchivedialog::statusTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QStringList texts { "ОШИБКА ТП", "ОШИБКА ЗК", "НЕТ ПЛ.ТП.", "НЕТ ПЛ.ЗК.", "НЕТ ПЛ.",
        "ЕСТЬ ПЛ.", "ОБР. ТП." };
    // Codes 3 to 9 follow each other without a gap, so code 8 takes text 5, "ЕСТЬ ПЛ.".
    for (int c = 3; c <= 9; ++c)
        QTest::newRow(qPrintable(QString::number(c))) << c << texts.at(c - 3);
    QTest::newRow("11") << 11 << "ВЫС. ЗН.";
    QTest::newRow("12") << 12 << "НИЗ. ЗН.";
    // Includes 10, the hole between the known codes, and the neighbours just outside both ends.
    for (int c : { 0, 1, 2, 10, 13, -1 })
        QTest::newRow(qPrintable(QString::number(c))) << c << "ОШИБКА";
}

void tst_steelarchivedialog::statusTexts()
{
    QFETCH(int, code);
    QTEST(M::statusText(code), "text");
}

void tst_steelarchivedialog::axisRanges()
{
    // 1500..1560 widened to 66, then held at the 100 lower bound.
    M::Range t = M::boundedRange({ 1500, 1560 }, 100, 3000);
    // The range grows by 1.1 around its centre and its span is then held between the two limits.
    // Here 60 becomes 66 and is raised to 100, around the same 1530.
    QCOMPARE(t.span(), 100.0);
    QCOMPARE(t.centre(), 1530.0);
    M::Range e = M::boundedRange({ -500, 3500 }, 1, 3000);
    // 4000 would grow to 4400 and is cut to 3000, which leaves 0 to 3000 around the centre.
    QCOMPARE(e.span(), 3000.0);
    QCOMPARE(e.centre(), 1500.0);
    M::Range w = M::boundedRange({ 1000, 1500 }, 100, 3000);
    // 500 * 1.1 lies between the limits and stays as it is.
    QCOMPARE(w.span(), 550.0);
    QCOMPARE(w.centre(), 1250.0);
    // The factors are 1.1 and 0.9 squared, so equal drags down and up do not quite cancel out:
    // 1.21 * 0.81 is 0.9801.
    QCOMPARE(M::zoomFactor(200), 1.21);
    QCOMPARE(M::zoomFactor(-200), 0.81);
}

void tst_steelarchivedialog::gestures_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("mode");
    // W = 805 (W/10 = 80), H = 500 (0.9 H = 450).
    QTest::newRow("left strip") << 10 << 100 << int(M::Gesture::ValueZoom);
    QTest::newRow("plot") << 400 << 100 << int(M::Gesture::Pan);
    QTest::newRow("bottom strip") << 400 << 480 << int(M::Gesture::TimeZoom);
    // The strip's edge is the whole number 80. With 80.5 as the edge, x = 80 would fall into the
    // left strip and not between the zones.
    QTest::newRow("on x = W/10") << 80 << 100 << int(M::Gesture::None);
    QTest::newRow("on y = 0.9 H") << 400 << 450 << int(M::Gesture::None);
    // The corner belongs to both strips, so neither zoom applies there.
    QTest::newRow("bottom-left corner") << 10 << 480 << int(M::Gesture::None);
}

void tst_steelarchivedialog::gestures()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QTEST(int(M::gestureAt(x, y, 805, 500)), "mode");
}

void tst_steelarchivedialog::opensOnNewest()
{
    steelArchiveDialog d;
    d.show();
    // The folder is read a moment after opening, so the dialog first stands with its prompts and
    // without values.
    QCOMPARE(w<MyComboBox>(d, "comboSteelTech")->currentText(), QStringLiteral("Выбрать"));
    QCOMPARE(w<QLabel>(d, "steelTemp")->text(), QStringLiteral("Нет данных"));
    QCOMPARE(w<QLabel>(d, "statusLabel")->text(), QString());
    // The time picker is the last of the chain to be filled; once it shows the newest file, the
    // pickers above it are set too.
    QTRY_COMPARE(w<MyComboBox>(d, "timeSteel")->currentText(), QStringLiteral("06:00:00"));
    QCOMPARE(w<MyComboBox>(d, "comboSteelTech")->currentText(), QStringLiteral("Group 1"));
    QCOMPARE(items(w<MyComboBox>(d, "comboSteelTech")),
        QStringList({ "Выбрать", "Group 1", "Group 2", "Group 12" }));
    QCOMPARE(items(w<MyComboBox>(d, "yearMonthCombobox")),
        QStringList({ "Выбрать", "2019.01", "2018.12" }));
    QCOMPARE(items(w<MyComboBox>(d, "dayCombobox")), QStringList({ "Выбрать", "23", "07" }));
    QCOMPARE(items(w<MyComboBox>(d, "timeSteel")),
        QStringList({ "Выбрать", "06:00:00", "07:15:00", "12:30:00", "08:00:00" }));
    QCOMPARE(d.chosenFile(), QStringLiteral("steel_Group 1-2019_01_23-06_00_00.json"));
    QCOMPARE(w<QLabel>(d, "nameSteelSmelt")->text(), QStringLiteral("7"));
    QCOMPARE(w<QLabel>(d, "steelTemp")->text(), QStringLiteral("1598.70"));
    QCOMPARE(w<QLabel>(d, "steelAO")->text(), QStringLiteral("31.25"));
    QCOMPARE(w<QLabel>(d, "steelC")->text(), QStringLiteral("Нет данных"));
    QCOMPARE(w<QLabel>(d, "statusLabel")->text(), QStringLiteral("ЕСТЬ ПЛ."));
    auto* plot = w<QCustomPlot>(d, "customPlotSteel");
    QCOMPARE(plot->graphCount(), 2);
    QCOMPARE(plot->graph(0)->valueAxis(), plot->yAxis);
    QCOMPARE(plot->graph(1)->valueAxis(), plot->yAxis2);
    QVERIFY(plot->yAxis2->visible());
    // Temperatures 1500..1559.6 get the 100 wide axis, the EMF 100..259 is widened by 1.1.
    QCOMPARE(plot->yAxis->range().size(), 100.0);
    QVERIFY(qAbs(plot->yAxis2->range().size() - 159 * 1.1) < 1e-9);
    QCOMPARE(w<QLabel>(d, "name")->text(), QStringLiteral("РАВЕЛСТОК-\nСТАЛЬ\nVer. 1.184S"));

    // Another time of the day shows that file.
    w<MyComboBox>(d, "timeSteel")->setCurrentIndex(2);
    QCOMPARE(w<QLabel>(d, "nameSteelSmelt")->text(), QStringLiteral("5"));
    QCOMPARE(w<QLabel>(d, "statusLabel")->text(), QStringLiteral("ОБР. ТП."));

    // A drag of 200 px down in the left strip: the temperature span * 1.21.
    const double span = plot->yAxis->range().size();
    // Close to the left edge and well above the bottom strip, so the press starts a zoom of the
    // temperature axis and not a pan.
    const QPoint press(2, plot->height() / 4);
    QTest::mousePress(plot, Qt::LeftButton, {}, press);
    // Built by hand so that the move carries the left button as still held; sendEvent has it
    // handled before the release follows.
    QMouseEvent move(QEvent::MouseMove, press + QPoint(0, 200), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, press + QPoint(0, 200));
    // The span of 100 grows to 121. A tolerance is needed because the axis limits are computed in
    // floating point.
    QVERIFY(qAbs(plot->yAxis->range().size() - span * 1.21) < 1e-6);
}

void tst_steelarchivedialog::chooseClearsBelow()
{
    steelArchiveDialog d;
    QTRY_COMPARE(w<MyComboBox>(d, "timeSteel")->currentText(), QStringLiteral("06:00:00"));
    // Going back to the prompt empties each picker below it and removes the curves and the EMF
    // axis, but the values of the last file stay on screen.
    w<MyComboBox>(d, "comboSteelTech")->setCurrentIndex(0); // "Выбрать"
    for (const char* below : { "yearMonthCombobox", "dayCombobox", "timeSteel" })
        QCOMPARE(items(w<MyComboBox>(d, below)), QStringList({ "Выбрать" }));
    auto* plot = w<QCustomPlot>(d, "customPlotSteel");
    QCOMPARE(plot->graphCount(), 0);
    QVERIFY(!plot->yAxis2->visible());
    QCOMPARE(w<QLabel>(d, "nameSteelSmelt")->text(), QStringLiteral("7")); // kept

    // "Group 12" lists only its own month.
    w<MyComboBox>(d, "comboSteelTech")->setCurrentText("Group 12");
    QCOMPARE(items(w<MyComboBox>(d, "yearMonthCombobox")), QStringList({ "Выбрать", "2020.05" }));
}

void tst_steelarchivedialog::fileGoneChangesNothing()
{
    steelArchiveDialog d;
    QTRY_COMPARE(w<MyComboBox>(d, "timeSteel")->currentText(), QStringLiteral("06:00:00"));
    // The picker keeps the time from its earlier listing, so the entry can still be chosen and the
    // read fails. The display must then stay with smelt 7.
    QVERIFY(QFile::remove(root->file("archive/steel_Group 1-2019_01_23-12_30_00.json")));
    w<MyComboBox>(d, "timeSteel")->setCurrentText("12:30:00");
    QCOMPARE(w<QLabel>(d, "nameSteelSmelt")->text(), QStringLiteral("7"));
    QCOMPARE(w<QCustomPlot>(d, "customPlotSteel")->graphCount(), 2);
    // "Выбрать" in the time picker changes nothing either.
    w<MyComboBox>(d, "timeSteel")->setCurrentIndex(0);
    QCOMPARE(w<QLabel>(d, "statusLabel")->text(), QStringLiteral("ЕСТЬ ПЛ."));
}

void tst_steelarchivedialog::badFileShownEmpty()
{
    steelArchiveDialog d;
    QTRY_COMPARE(w<MyComboBox>(d, "timeSteel")->currentText(), QStringLiteral("06:00:00"));
    w<MyComboBox>(d, "comboSteelTech")->setCurrentText("Group 2");
    w<MyComboBox>(d, "yearMonthCombobox")->setCurrentIndex(1);
    QCOMPARE(items(w<MyComboBox>(d, "dayCombobox")), QStringList({ "Выбрать", "03", "02" }));
    w<MyComboBox>(d, "dayCombobox")->setCurrentText("02");
    w<MyComboBox>(d, "timeSteel")->setCurrentIndex(1); // a first line that is no JSON
    // Content that cannot be parsed clears the fields, unlike a file that is gone, which leaves
    // them alone. The fields turn empty, not "Нет данных".
    for (const char* field : { "nameSteelSmelt", "steelTemp", "steelEmf", "steelAO", "steelAl",
             "steelC", "statusLabel" })
        QCOMPARE(w<QLabel>(d, field)->text(), QString());
    // The curves are still there, made of gaps only.
    QCOMPARE(w<QCustomPlot>(d, "customPlotSteel")->graphCount(), 2);

    // Another day refills the time picker, so index 1 is now 03:03:03, the file with missing keys.
    w<MyComboBox>(d, "dayCombobox")->setCurrentText("03");
    w<MyComboBox>(d, "timeSteel")->setCurrentIndex(1); // short curve, missing keys
    QCOMPARE(w<QLabel>(d, "nameSteelSmelt")->text(), QStringLiteral("12"));
    QCOMPARE(w<QLabel>(d, "steelTemp")->text(), QStringLiteral("Нет данных"));
    QCOMPARE(w<QLabel>(d, "steelC")->text(), QString()); // a number, not a text
    QCOMPARE(w<QLabel>(d, "statusLabel")->text(), QStringLiteral("ОШИБКА"));
}

void tst_steelarchivedialog::emptyFolder()
{
    // The old root has to go first: a plain assignment would build the new one before destroying
    // the old. The new root has none of the files that init wrote.
    root.reset();
    root = std::make_unique<TempRoot>();
    DrivenClock clock; // the dialog's timers run on it
    steelArchiveDialog d;
    // The list is read 100 ms after opening.
    clock.advanceMSecs(100);
    QCOMPARE(items(w<MyComboBox>(d, "comboSteelTech")), QStringList({ "Выбрать" }));
    // No melt number nor status that no file holds.
    QCOMPARE(w<QLabel>(d, "nameSteelSmelt")->text(), QString());
    QCOMPARE(w<QLabel>(d, "steelTemp")->text(), QStringLiteral("Нет данных"));
    QCOMPARE(w<QLabel>(d, "statusLabel")->text(), QString());
}

// Every unit stays inside the window, and a picker's text clear of its arrow.
void tst_steelarchivedialog::textsInsideTheirBoxes()
{
    steelArchiveDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_COMPARE(w<MyComboBox>(d, "timeSteel")->currentText(), QStringLiteral("06:00:00"));
    // With this variable set to a path, the test also saves a picture of the dialog there; the
    // checks do not depend on it.
    if (qEnvironmentVariableIsSet("STEEL_ARCHIVE_SHOT"))
        d.grab().save(qEnvironmentVariable("STEEL_ARCHIVE_SHOT"));
    for (const char* unit :
        { "unit_steelTemp", "unit_steelAO", "unit_steelEmf", "unit_steelAl", "unit_steelC" }) {
        QLabel* l = w<QLabel>(d, unit);
        // Mapped to the dialog's coordinates, as a label's own position refers to its direct
        // parent.
        const QRect r(l->mapTo(&d, QPoint(0, 0)), l->size());
        QVERIFY2(d.rect().contains(r), unit);
        const int needed = l->fontMetrics().horizontalAdvance(l->text());
        QVERIFY2(l->contentsRect().width() >= needed,
            qPrintable(
                QString("%1: %2 < %3").arg(unit).arg(l->contentsRect().width()).arg(needed)));
    }
    for (const char* picker :
        { "comboSteelTech", "yearMonthCombobox", "dayCombobox", "timeSteel" }) {
        auto* box = w<MyComboBox>(d, picker);
        QStyleOptionComboBox option;
        option.initFrom(box);
        // initFrom fills in only what all widgets share, such as rectangle, state and font.
        // Whether the box is editable must be added by hand, as the style may lay out the text
        // field differently.
        option.editable = box->isEditable();
        const QRect text = box->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const QRect arrow = box->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
        // Each entry is measured, not just the chosen one, since any of them may be shown later.
        for (int i = 0; i < box->count(); ++i) {
            const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i));
            QVERIFY2(text.left() + needed <= arrow.left(),
                qPrintable(QString("%1 \"%2\": %3 + %4 > %5")
                               .arg(picker)
                               .arg(box->itemText(i))
                               .arg(text.left())
                               .arg(needed)
                               .arg(arrow.left())));
        }
    }
}

// Opened by the main window, whose sheet paints every widget white: the
// logo still stands bare on the turquoise column in its own proportions, the
// side caption keeps clear of its box, and "Нет данных" and "Выбрать" of
// their fields' edges and arrows.
void tst_steelarchivedialog::roomAroundTexts()
{
    // An empty root keeps the dialog on its prompts and "Нет данных", the texts measured below.
    root.reset();
    root = std::make_unique<TempRoot>();
    // Declared before the dialog, so the dialog is destroyed first; otherwise its parent would try
    // to delete an object on the stack.
    QWidget opener;
    // A style sheet without a selector passes on to all child widgets, the dialog's included,
    // unless they set their own background.
    opener.setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    steelArchiveDialog d(&opener);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    auto* logo = w<QLabel>(d, "logo");
    const QImage shot = d.grab().toImage();
    // A pixel just inside the logo's corner must show the column's colour and not the white from
    // the opener.
    QCOMPARE(QColor(shot.pixel(logo->mapTo(&d, QPoint(1, 1)))), QColor(14, 210, 226));
    const QRect drawn = logo->contentsRect();
    // The logo is four times as wide as high; the tolerance leaves room for sizes in whole pixels.
    QVERIFY2(qAbs(double(drawn.width()) / drawn.height() - 4.0) < 0.1,
        qPrintable(QString("%1 x %2").arg(drawn.width()).arg(drawn.height())));

    const int caption = TextRoom::of(w<QLabel>(d, "nameSubMenu"));
    QVERIFY2(caption >= 8, qPrintable(QString::number(caption)));

    for (const char* field : { "steelTemp", "steelAO", "steelEmf", "steelAl", "steelC" }) {
        QCOMPARE(w<QLabel>(d, field)->text(), QStringLiteral("Нет данных"));
        const int room = TextRoom::of(w<QLabel>(d, field));
        QVERIFY2(room >= 6, qPrintable(QString("%1: %2 px").arg(field).arg(room)));
    }

    for (const char* picker :
        { "comboSteelTech", "yearMonthCombobox", "dayCombobox", "timeSteel" }) {
        auto* box = w<MyComboBox>(d, picker);
        QCOMPARE(box->currentText(), QStringLiteral("Выбрать"));
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect text = box->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const QRect arrow = box->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
        // Where the prompt ends, measured from the left of the text field; at least 4 pixels must
        // remain before the arrow.
        const int end = text.left() + box->fontMetrics().horizontalAdvance(box->currentText());
        QVERIFY2(end + 4 <= arrow.left(),
            qPrintable(
                QString("%1: ends at %2, arrow at %3").arg(picker).arg(end).arg(arrow.left())));
    }
}

QTEST_MAIN(tst_steelarchivedialog)
#include "tst_steelarchivedialog.moc"
