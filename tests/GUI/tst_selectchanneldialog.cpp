// The archive channel picker on a selection record: what it opens on, the
// counter boxes, what "ПРИНЯТЬ" writes and "ОТМЕНИТЬ" leaves, the relay
// places, the box colours and a dialog without a record.
#include "Channels/ChannelOptions.h"
#include "Channels/cFreqChannel.h"
#include "Core/registry.h"
#include "Core/selectedChannels.h"
#include "GUI/selectChannelDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Pickers count from 1 and the record's places from 0: comboChannel1 edits channels[0].
// findChild() gives null for an unknown name and the callers use the result unchecked, so these
// names must match the object names in the dialog.
QComboBox* channelBox(QDialog& d, int n)
{
    return d.findChild<QComboBox*>(QStringLiteral("comboChannel%1").arg(n));
}

QComboBox* relayBox(QDialog& d, int n)
{
    return d.findChild<QComboBox*>(QStringLiteral("comboRelay%1").arg(n));
}

QCheckBox* counterBox(QDialog& d, int n)
{
    return d.findChild<QCheckBox*>(QStringLiteral("checkBoxCounter%1").arg(n));
}

// Runs the dialog and presses one of its buttons after edit() ran.
int run(selectChannelDialog& d, const char* button, const std::function<void()>& edit = {})
{
    // The timer is queued first because exec() blocks; it fires once the dialog's own event loop
    // runs. edit() comes before the click, which ends the dialog, and the value returned is the
    // dialog's result: 1 from applyButton, 0 from cancelButton.
    QTimer::singleShot(0, &d, [&d, button, edit] {
        if (edit)
            edit();
        d.findChild<QPushButton*>(button)->click();
    });
    return d.exec();
}

using Place = QPair<InputTypes, int>;

} // namespace

class tst_selectchanneldialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void freshRecord();
    void counterPlaceRoundTrip();
    void otherKindUnticksCounter();
    void choiceKeepsThePlaces();
    void rowsWithoutBands();
    void cancelWritesNothing();
    void relayPlaces();
    void placesBeyondFourUntouched();
    void placeWithoutItem();
    void boxColours();
    void withoutRecord();
};

void tst_selectchanneldialog::initTestCase()
{
    // placeWithoutItem() depends on this role: with 0 the pickers hold no item for a Modbus place.
    systemOptions.TypeModbusRTU = 0;
    {
        // The inner block gives back the analog list's lock before the frequency list's lock is
        // taken, so the two are not held together.
        cRankedLocker lock(&mListAnalogIn);
        for (int i = 0; i < 4; ++i) {
            auto* input = new ChannelOptions();
            input->setNumber(i + 1);
            input->setName(QStringLiteral("AI%1").arg(i + 1));
            listAnalogIn.append(input);
        }
    }
    cRankedLocker lock(&mListFreq);
    for (int i = 0; i < 2; ++i) {
        auto* f = new cFreqChannel();
        f->setNumber(i + 1);
        listFreq.append(f);
    }
}

void tst_selectchanneldialog::cleanupTestCase()
{
    {
        cRankedLocker lock(&mListAnalogIn);
        // qDeleteAll() frees the objects but leaves their pointers in the list, so clear() has to
        // follow under the same lock.
        qDeleteAll(listAnalogIn);
        listAnalogIn.clear();
    }
    cRankedLocker lock(&mListFreq);
    qDeleteAll(listFreq);
    listFreq.clear();
}

void tst_selectchanneldialog::freshRecord()
{
    selectedChannels rec;
    selectChannelDialog d(&rec);
    QCOMPARE(d.windowTitle(), QStringLiteral("ВЫБОР КАНАЛОВ"));
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(channelBox(d, n)->currentIndex(), 0);
        // The 99 items do not follow the registry, which holds just four analog and two frequency
        // inputs here.
        QCOMPARE(channelBox(d, n)->count(), 99);
        QCOMPARE(channelBox(d, n)->itemText(0), QStringLiteral("НЕ ВЫБРАН"));
        // isHidden() tells whether the box itself was hidden, even before the dialog is shown;
        // isVisible() would be false for every child at this point.
        QVERIFY(counterBox(d, n)->isHidden());
        QCOMPARE(counterBox(d, n)->text(), QStringLiteral("СЧЁТЧИК"));
    }
    for (int n = 1; n <= 8; ++n) {
        // One item for none plus 48 outputs.
        QCOMPARE(relayBox(d, n)->count(), 49);
        QCOMPARE(relayBox(d, n)->currentText(), QStringLiteral("НЕТ"));
    }
    QCOMPARE(relayBox(d, 1)->itemText(48), QStringLiteral("Выход 48"));
    // Accepting an untouched empty record leaves it empty: item 0 of a channel picker is written
    // as TypeNone with -1, item 0 of a relay picker as -1.
    QCOMPARE(run(d, "applyButton"), 1);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(rec.channels.at(i), Place(TypeNone, -1));
        QCOMPARE(rec.relays[i], -1);
    }
}

void tst_selectchanneldialog::counterPlaceRoundTrip()
{
    selectedChannels rec;
    rec.channels[1] = { TypeCounter, 3 };
    rec.channels[2] = { TypeAnalog, 0 };
    selectChannelDialog d(&rec);
    // Analog inputs and counters share their items: index 3 stands at item 3 + 1 = 4, and the tick
    // alone tells the two kinds apart.
    QCOMPARE(channelBox(d, 2)->currentIndex(), 4);
    QVERIFY(!counterBox(d, 2)->isHidden());
    QVERIFY(counterBox(d, 2)->isChecked());
    QVERIFY(!counterBox(d, 3)->isHidden());
    QVERIFY(!counterBox(d, 3)->isChecked());
    QCOMPARE(run(d, "applyButton", [&d] { counterBox(d, 3)->setChecked(true); }), 1);
    // The untouched row comes back as it was, while the tick set in row 3 changes the kind of its
    // place and keeps index 0.
    QCOMPARE(rec.channels.at(1), Place(TypeCounter, 3));
    QCOMPARE(rec.channels.at(2), Place(TypeCounter, 0));
}

void tst_selectchanneldialog::otherKindUnticksCounter()
{
    selectedChannels rec;
    rec.channels[0] = { TypeCounter, 1 };
    selectChannelDialog d(&rec);
    QVERIFY(counterBox(d, 1)->isChecked());
    QCOMPARE(run(d, "applyButton",
                 [&d] {
                     channelBox(d, 1)->setCurrentIndex(26); // frequency input index 1
                     QVERIFY(counterBox(d, 1)->isHidden());
                     QVERIFY(!counterBox(d, 1)->isChecked());
                 }),
        1);
    // Frequency index 1 stands at item 26, so index 0 is item 25. The tick the place opened with
    // must not turn the new choice into a counter.
    QCOMPARE(rec.channels.at(0), Place(TypeFreq, 1));

    // Back to an analog input: the box shows again, unticked.
    selectChannelDialog again(&rec);
    // This dialog opens on the frequency place just written, so its counter box starts hidden;
    // item 2 is analog index 1.
    channelBox(again, 1)->setCurrentIndex(2);
    QVERIFY(!counterBox(again, 1)->isHidden());
    QVERIFY(!counterBox(again, 1)->isChecked());
}

void tst_selectchanneldialog::choiceKeepsThePlaces()
{
    // A choice that hides or shows a counter box moves no picker: the next
    // touch lands where the finger aims.
    selectedChannels rec;
    rec.channels[0] = { TypeAnalog, 0 };
    rec.channels[1] = { TypeFreq, 0 };
    selectChannelDialog d(&rec);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The posted layout requests are delivered and the layout activated before measuring;
    // otherwise old geometry could be compared with itself. mapTo() brings pickers of different
    // parents into the dialog's coordinates.
    const auto places = [&d] {
        QCoreApplication::sendPostedEvents();
        d.layout()->activate();
        QList<QRect> out;
        for (QComboBox* box : d.findChildren<QComboBox*>())
            out << QRect(box->mapTo(&d, QPoint()), box->size());
        return out;
    };
    const QList<QRect> before = places();
    // Rows 1 and 2 switch in opposite directions, so each step hides one counter box and shows the
    // other.
    for (int index : { 26, 2, 26 }) {
        channelBox(d, 1)->setCurrentIndex(index);
        channelBox(d, 2)->setCurrentIndex(index == 26 ? 2 : 26);
        QCOMPARE(places(), before);
    }
}

void tst_selectchanneldialog::rowsWithoutBands()
{
    // The pickers stand row under row with the layout's spacing between
    // them, nothing shown or not; a counter box beside its picker.
    selectedChannels rec;
    // Only row 3 has a counter box to show, so the gaps are measured next to a shown box as well
    // as next to hidden ones.
    rec.channels[2] = { TypeAnalog, 1 };
    selectChannelDialog d(&rec);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCoreApplication::sendPostedEvents();
    const auto at = [&d](QWidget* w) { return QRect(w->mapTo(&d, QPoint()), w->size()); };
    QList<QWidget*> column;
    for (int n = 1; n <= 4; ++n)
        column << channelBox(d, n);
    column << d.findChild<QWidget*>(QStringLiteral("line"));
    for (int n = 1; n <= 4; ++n)
        column << relayBox(d, n);
    column << d.findChild<QWidget*>(QStringLiteral("applyButton"));
    for (int i = 1; i < column.size(); ++i) {
        // QRect::bottom() is top + height - 1, so one more is taken off: a box at top 10 with
        // height 30 has bottom 39, and a next top of 45 leaves 45 - 39 - 1 = 5 px. A negative gap
        // means an overlap.
        const int gap = at(column.at(i)).top() - at(column.at(i - 1)).bottom() - 1;
        QVERIFY2(gap >= 0 && gap <= 12,
            qPrintable(QStringLiteral("%1 px between %2 and %3")
                           .arg(gap)
                           .arg(column.at(i - 1)->objectName(), column.at(i)->objectName())));
    }
    QVERIFY(counterBox(d, 3)->isVisible());
    QCOMPARE(at(counterBox(d, 3)).center().y(), at(channelBox(d, 3)).center().y());
    QVERIFY(at(counterBox(d, 3)).left() > at(channelBox(d, 3)).right());
}

void tst_selectchanneldialog::cancelWritesNothing()
{
    selectedChannels rec;
    rec.channels[0] = { TypeAnalog, 2 };
    rec.relays[3] = 5;
    selectChannelDialog d(&rec);
    // Each edit would leave a trace if it were written: place 0 would become a counter, place 1
    // analog index 0, and relays[3] would be -1.
    QCOMPARE(run(d, "cancelButton",
                 [&d] {
                     counterBox(d, 1)->setChecked(true);
                     channelBox(d, 2)->setCurrentIndex(1);
                     relayBox(d, 4)->setCurrentIndex(0);
                 }),
        0);
    QCOMPARE(rec.channels.at(0), Place(TypeAnalog, 2));
    QCOMPARE(rec.channels.at(1), Place(TypeNone, -1));
    QCOMPARE(rec.relays[3], 5);
}

void tst_selectchanneldialog::relayPlaces()
{
    selectedChannels rec;
    rec.relays[2] = 10;
    selectChannelDialog d(&rec);
    // Relay values count from 0 and item 0 means none, so value 10 is item 11. The way back takes
    // one off: item 48 is written as 47, item 1 as 0.
    QCOMPARE(relayBox(d, 3)->currentText(), QStringLiteral("Выход 11"));
    QCOMPARE(run(d, "applyButton",
                 [&d] {
                     relayBox(d, 8)->setCurrentIndex(48);
                     relayBox(d, 1)->setCurrentIndex(1);
                 }),
        1);
    QCOMPARE(rec.relays[7], 47);
    QCOMPARE(rec.relays[0], 0);
    QCOMPARE(rec.relays[2], 10);
}

void tst_selectchanneldialog::placesBeyondFourUntouched()
{
    selectedChannels rec;
    selectChannelDialog d(&rec);
    QCOMPARE(run(d, "applyButton", [&d] { channelBox(d, 4)->setCurrentIndex(1); }), 1);
    // The dialog has pickers for the first four places only; the list must be neither cut to four
    // nor grown, and at() below needs all eight to exist.
    QCOMPARE(rec.channels.size(), 8);
    QCOMPARE(rec.channels.at(3), Place(TypeAnalog, 0));
    for (int i = 4; i < 8; ++i)
        QCOMPARE(rec.channels.at(i), Place(TypeNone, -1));
}

// A Modbus place while the RS-485 role is not master has no item: it opens
// on item 0 and is written back as none; so is a placeholder item.
void tst_selectchanneldialog::placeWithoutItem()
{
    selectedChannels rec;
    rec.channels[0] = { TypeModbus, 2 };
    selectChannelDialog d(&rec);
    QCOMPARE(channelBox(d, 1)->currentIndex(), 0);
    QCOMPARE(channelBox(d, 2)->itemText(86), QStringLiteral("ОТСУТСТВУЕТ"));
    QCOMPARE(run(d, "applyButton", [&d] { channelBox(d, 2)->setCurrentIndex(86); }), 1);
    // Apply writes the places of untouched pickers too, so the stored Modbus place is replaced
    // although nothing was chosen in picker 1.
    QCOMPARE(rec.channels.at(0), Place(TypeNone, -1));
    QCOMPARE(rec.channels.at(1), Place(TypeNone, -1));
}

void tst_selectchanneldialog::boxColours()
{
    selectedChannels rec;
    selectChannelDialog d(&rec);
    // The whole sheet is compared as text, so a change of spacing or of property order fails as
    // well.
    QCOMPARE(channelBox(d, 3)->styleSheet(),
        QStringLiteral("QComboBox { background-color: rgb(232,76,61);color: rgb(255, 255, "
                       "255);border-radius: 0px;}"));
    QCOMPARE(relayBox(d, 8)->styleSheet(),
        QStringLiteral("QComboBox { background-color: rgb(56,62,255);color: rgb(255, 255, "
                       "255);border-radius: 0px;}"));
}

void tst_selectchanneldialog::withoutRecord()
{
    selectChannelDialog d(nullptr);
    QCOMPARE(channelBox(d, 1)->count(), 0);
    // No timer presses a button here: exec() has to return 0 by itself, and the test would hang if
    // it stayed in its loop.
    QCOMPARE(d.exec(), 0);
    QVERIFY(!d.isVisible());
}

// The .moc file has to be included below because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QTEST_MAIN(tst_selectchanneldialog)
#include "tst_selectchanneldialog.moc"
