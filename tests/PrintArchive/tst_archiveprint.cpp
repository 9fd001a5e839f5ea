// The printout's dialogs and pages, driven by object name, and a small
// archive loaded, printed to PDF and decoded.
#include "Channels/cChannelLists.h"
#include "Channels/cParrentChannel.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "GUI/selectChannelDialog.h"
#include "Grafika/cPanelLook.h"
#include "Modules/cRecorderCore.h"
#include "PrintArchive/Models/cPrintPlan.h"
#include "PrintArchive/Models/settingsArchive.h"
#include "PrintArchive/archivePrintDialog.h"
#include "PrintArchive/archiveSettingsDialog.h"
#include "PrintArchive/graphArchiveWidget.h"
#include "PrintArchive/selectSettingsDirectory.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/ArchiveFixture.h"
#include "support/EventTurns.h"
#include "support/Pixels.h"
#include "support/ScreenCheck.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <qcustomplot.h>

namespace {

// Answers every message box that opens while it lives, keeping its text.
class MessageCatcher : public QObject
{
public:
    QStringList texts;
    MessageCatcher()
    {
        // The box blocks the test's own call in a nested event loop, so it is answered from a
        // timer that fires inside that loop. The cast leaves other modal dialogs alone, and a box
        // that follows is met at a later tick.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                box->accept();
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

// Presses a button found by its object name, which is also the failure text. A failed check
// returns from this helper only: the test is marked as failed, but its caller runs on.
void click(QWidget* form, const char* name)
{
    auto* button = form->findChild<QPushButton*>(name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A blocking call (a modal dialog) made with the catcher running.
template <typename Fn> QStringList messagesOf(Fn fn)
{
    // The catcher lives just for this call, so boxes opened earlier or later are not answered. One
    // more round of events after the call lets work it has posted run while the catcher still
    // listens.
    MessageCatcher catcher;
    fn();
    QCoreApplication::processEvents();
    return catcher.texts;
}

} // namespace

// The tests share the global pointer to the archive settings. A test of the settings dialog or of
// a single page points it at a local record and clears it at the end, while a test of the print
// dialog uses the record that exists once that dialog is built. QtTest calls init and cleanup
// around each data row too, so every row has folders of its own.
class tst_archiveprint : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The relative paths used by the tests count on the working directory being this root. The
        // root before it is already gone by then, because cleanup has reset the pointer.
        m_root.reset(new TempRoot);
        QVERIFY(QDir().mkpath(QStringLiteral("archive/data")));
        QVERIFY(QDir().mkpath(QStringLiteral("decode")));
    }
    void cleanup() { m_root.reset(); }

    void settingsValidation_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<QString>("archivePath");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid") << qint64(7200) << "./archive/" << 1.0 << 2 << QStringList() << true;
        // The period is negative here as well, yet one message is expected: the missing path is
        // reported and the checks stop there.
        QTest::newRow("only the path message")
            << qint64(-60) << QString() << 1.0 << 2
            << QStringList { "Путь к архиву не указан. Операция с архивом не возможна." } << false;
        // Unit 1 is minutes, so 1441 is one minute more than the 24 x 60 = 1440 of a day. The
        // empty period is not reported beside it.
        QTest::newRow("only the page message")
            << qint64(0) << "./archive/" << 1441.0 << 1
            << QStringList { "Выбран диапазон на странице больше 24 часов (1-го дня)." } << false;
    }
    void settingsValidation()
    {
        QFETCH(qint64, period);
        QFETCH(QString, archivePath);
        QFETCH(double, range);
        QFETCH(int, unit);
        QFETCH(QStringList, messages);
        QFETCH(bool, accepted);
        settingsArchive record;
        // The dialog works on the record through this pointer, so it has to be set before the
        // dialog is built.
        archiveSettings = &record;
        const QDateTime finish = QDateTime::currentDateTime().addSecs(-600);
        const QDateTime start = finish.addSecs(-period);
        archiveSettingsDialog dialog;
        dialog.findChild<QTimeEdit*>("timeStart")->setTime(start.time());
        dialog.findChild<QDateEdit*>("dateStart")->setDate(start.date());
        dialog.findChild<QTimeEdit*>("timeFinish")->setTime(finish.time());
        dialog.findChild<QDateEdit*>("dateFinish")->setDate(finish.date());
        dialog.findChild<QLineEdit*>("pathViewPrint")->setText(archivePath);
        // The boxes are set through their property, so the test needs no click and does not depend
        // on the widget's exact class.
        dialog.findChild<QWidget*>("checkDecodeExcel")->setProperty("checked", false);
        dialog.findChild<QWidget*>("checkAutoScale")->setProperty("checked", false);
        dialog.findChild<QDoubleSpinBox*>("valueRangePageX")->setValue(range);
        dialog.findChild<QComboBox*>("comboUnitsX")->setCurrentIndex(unit);
        dialog.show();
        // The click runs inside the catcher because a refusal opens a modal box, which would
        // otherwise hold the test here for good.
        const QStringList shown = messagesOf([&] { click(&dialog, "bContinueProcess"); });
        QCOMPARE(shown, messages);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        // The valid row spans 7200 s with a page range of 1 hour, which makes 7200 / 3600 = 2
        // pages.
        if (accepted) {
            // Two pages of one hour; 24 grid steps in a page of 1 unit of step 1.
            QCOMPARE(record.getNumberOfPages().size(), 2);
            // The page begins at the chosen second, so the seconds have to survive the way through
            // the separate date and time fields.
            QCOMPARE(record.getNumberOfPages().first().first, qint32(start.toSecsSinceEpoch()));
            QCOMPARE(record.getTickCountPage(), 1);
            QCOMPARE(record.getAutoScale(), false);
        }
        // The record is a local object, so the pointer must not outlast it. The dialog is
        // destroyed after this line and its destructor has to manage without the settings.
        archiveSettings = nullptr;
    }

    void defaultDecodeFolderMade()
    {
        // Fresh settings decode into "./archive/decode/", which a new
        // recorder does not have yet: the first ОК must not be refused.
        settingsArchive record;
        archiveSettings = &record;
        // Makes sure the folder is really missing; init created only "archive/data" and "decode".
        // Without this the test could pass without the dialog creating anything.
        QVERIFY(!QFileInfo::exists(QStringLiteral("./archive/decode/")));
        const QDateTime finish = QDateTime::currentDateTime().addSecs(-600);
        const QDateTime start = finish.addSecs(-3600);
        archiveSettingsDialog dialog;
        dialog.findChild<QTimeEdit*>("timeStart")->setTime(start.time());
        dialog.findChild<QDateEdit*>("dateStart")->setDate(start.date());
        dialog.findChild<QTimeEdit*>("timeFinish")->setTime(finish.time());
        dialog.findChild<QDateEdit*>("dateFinish")->setDate(finish.date());
        dialog.findChild<QLineEdit*>("pathViewPrint")->setText(QStringLiteral("./archive/"));
        dialog.findChild<QWidget*>("checkDecodeExcel")->setProperty("checked", true);
        QCOMPARE(dialog.findChild<QLineEdit*>("pathDecodeExcel")->text(),
            QStringLiteral("./archive/decode/"));
        dialog.show();
        const QStringList shown = messagesOf([&] { click(&dialog, "bContinueProcess"); });
        QCOMPARE(shown, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(QStringLiteral("./archive/decode/")).isDir());
        archiveSettings = nullptr;
    }

    void defaultsThenCancel()
    {
        settingsArchive record;
        archiveSettings = &record;
        // The start time is remembered because restoring the defaults has to leave the chosen
        // period alone.
        const QDateTime start = record.getStartTime();
        // Both values differ from the defaults, so the reset can be seen in the record.
        record.setNameAxisY(QStringLiteral("кПа"));
        record.setAutoScale(false);
        archiveSettingsDialog dialog;
        dialog.show();
        QCOMPARE(dialog.findChild<QLineEdit*>("nameAxisY")->text(), QStringLiteral("кПа"));
        // The defaults go into the record at once, and the cancel after them does not bring back
        // the earlier values. The checks below hold the dialog to both.
        click(&dialog, "bDefaultSettings");
        click(&dialog, "bCancelProcess");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(record.getNameAxisY(), QStringLiteral("гр.С"));
        QCOMPARE(record.getAutoScale(), true);
        QCOMPARE(record.getStartTime(), start);
        archiveSettings = nullptr;
    }

    void autoScaleClickTogglesAxes()
    {
        settingsArchive record;
        archiveSettings = &record;
        archiveSettingsDialog dialog;
        dialog.show();
        auto* axisX = dialog.findChild<QGroupBox*>("groupAxisX");
        auto* axisY = dialog.findChild<QGroupBox*>("groupAxisY");
        // Filling the form leaves the groups enabled.
        QVERIFY(axisX->isEnabled() && axisY->isEnabled());
        auto* box = dialog.findChild<QWidget*>("checkAutoScale");
        // The box is on the second tab, which is brought to the front so that the click reaches a
        // visible widget.
        dialog.findChild<QTabWidget*>("tabSettingsWidget")->setCurrentIndex(1);
        // The click goes to the left end, where the box itself is drawn. The widget can be wider
        // than its box and caption, and a click at its centre could then miss both.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(axisX->isEnabled() && axisY->isEnabled()); // now cleared
        // This click checks the box again, and with automatic scaling on both axis groups are
        // locked. The two clicks together show that the groups follow the box in either direction.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(!axisX->isEnabled() && !axisY->isEnabled());
        archiveSettings = nullptr;
    }

    void settingsFitThePanel()
    {
        // On the recorder the settings dialog is laid out for the touch
        // panel: every rule of the screen check holds, the captions stand
        // apart from their fields, and the whole form is on the panel
        // without scrolling.
        cPanelLook::apply();
        settingsArchive record;
        archiveSettings = &record;
        archiveSettingsDialog dialog;
        // The panel layout is a separate step, made before the dialog is shown so that the window
        // opens in its final size.
        dialog.fitPanel();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* tabs = dialog.findChild<QTabWidget*>("tabSettingsWidget");
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // The layout of a newly shown tab is finished by posted events. Measuring before they
            // have run would check stale positions.
            EventTurns::drain();
            QStringList found = ScreenCheck::lines(ScreenCheck::check(&dialog));
            // Captions end 16 px before their fields ("Диапазон на странице"
            // stood 7 px from its box).
            found += Pixels::captionsNearerThan(&dialog, 16);
            // The findings of a tab are reported together under its caption, so one failure names
            // everything that is wrong on it.
            QVERIFY2(found.isEmpty(),
                qPrintable(tabs->tabText(tab) + QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
        }
        // The loop leaves the last tab in front, so the tab with the scroll area is chosen again:
        // a scroll bar on a hidden tab would count as invisible whatever its state.
        tabs->setCurrentIndex(1);
        auto* area = dialog.findChild<QScrollArea*>("scrollArea");
        QVERIFY2(!area->verticalScrollBar()->isVisible(),
            qPrintable(QStringLiteral("%1 x %2").arg(dialog.width()).arg(dialog.height())));
        QVERIFY(dialog.width() <= 1024 && dialog.height() <= 768);

        // The date field's calendar: six weeks, and steps of at least 40 px.
        auto* date = dialog.findChild<QDateEdit*>("dateStart");
        QCalendarWidget* calendar = date->calendarWidget();
        // The popup's window is opened directly instead of through the field's arrow, so the check
        // depends on the calendar's size alone.
        calendar->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
        QVERIFY2(calendar->height() >= 320 && calendar->width() >= 280,
            qPrintable(QStringLiteral("%1 x %2").arg(calendar->width()).arg(calendar->height())));
        // The calendar may own buttons that it does not show, so only the visible ones have to
        // meet the size.
        for (QToolButton* step : calendar->findChildren<QToolButton*>())
            if (step->isVisible())
                QVERIFY2(step->width() >= 40 && step->height() >= 40,
                    qPrintable(QStringLiteral("%1 %2 x %3")
                                   .arg(step->objectName())
                                   .arg(step->width())
                                   .arg(step->height())));
        calendar->window()->close();
        archiveSettings = nullptr;
    }

    // What a finger hits on the recorder's settings, at least 40 px across:
    // each check box's box (on every tab) and each time field's two steps,
    // side by side.
    void settingsTouchParts()
    {
        cPanelLook::apply();
        settingsArchive record;
        archiveSettings = &record;
        // The guard clears the pointer on an early return from a failed check too. It stands
        // between record and dialog, so on leaving, the dialog goes first, then the pointer, then
        // the record.
        const auto unset = qScopeGuard([] { archiveSettings = nullptr; });
        archiveSettingsDialog dialog;
        dialog.fitPanel();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList small;
        // Collects parts that are too small instead of stopping at the first one. A part of 38 by
        // 40 is listed with its name as "38x40"; one of exactly 40 by 40 passes.
        const auto check = [&small](const QString& what, const QRect& part) {
            if (part.width() < 40 || part.height() < 40)
                small << QStringLiteral("%1 %2x%3").arg(what).arg(part.width()).arg(part.height());
        };
        const QList<QCheckBox*> boxes = dialog.findChildren<QCheckBox*>();
        // The fixed count shows that the search really found the boxes, since an empty list would
        // pass the loop unnoticed. A new check box in the form changes this number.
        QCOMPARE(boxes.size(), 10);
        for (QCheckBox* box : boxes) {
            // The style is asked for the rectangle of the indicator alone. The widget's own size
            // would include the caption and hide a box that is too small.
            QStyleOptionButton option;
            option.initFrom(box);
            check(box->objectName(),
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box));
        }
        for (QTimeEdit* time : dialog.findChildren<QTimeEdit*>()) {
            if (qobject_cast<QDateEdit*>(time))
                continue;
            // Filling the option from the widget sets only the general state, such as rectangle
            // and font. Frame and button kind are copied by hand, because the style places the two
            // steps according to them.
            QStyleOptionSpinBox option;
            option.initFrom(time);
            option.frame = time->hasFrame();
            option.buttonSymbols = time->buttonSymbols();
            option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown
                | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
            const QRect up = time->style()->subControlRect(
                QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, time);
            const QRect down = time->style()->subControlRect(
                QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, time);
            check(time->objectName() + QStringLiteral(" up"), up);
            check(time->objectName() + QStringLiteral(" down"), down);
            // Steps that overlapped could each be large enough and still leave it unclear which of
            // them a touch means.
            QVERIFY2(!up.intersects(down), qPrintable(time->objectName()));
        }
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QStringLiteral(", "))));
    }

    void settingsKeepTheirFormOnTheDesktop()
    {
        // The desktop program keeps the form's own size and its 400 px of tabs.
        settingsArchive record;
        archiveSettings = &record;
        archiveSettingsDialog dialog;
        // The dialog is measured without the panel fitting and without being shown, so this is the
        // size that building it gives.
        QCOMPARE(dialog.size(), QSize(819, 619));
        QCOMPARE(dialog.findChild<QTabWidget*>("tabSettingsWidget")->maximumHeight(), 400);
        archiveSettings = nullptr;
    }

    void folderPicker_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << "Путь к файлам настройки не указан.";
        QTest::newRow("missing") << "./nowhere/"
                                 << "В директории накопителе отсутствует указанная папка.";
        QTest::newRow("a file") << "./archive.txt"
                                << "В директории накопителе отсутствует указанная папка.";
        // A path without the closing separator is accepted and handed back as it was typed,
        // "./archive" and not "./archive/". An empty message column marks the row that must
        // succeed.
        QTest::newRow("typed without separator") << "./archive" << QString();
    }
    void folderPicker()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // The file has to exist for the row "a file", which shows that being present is not enough
        // and the path must name a folder.
        QVERIFY(m_root->write(QStringLiteral("archive.txt"), "x"));
        selectSettingsDirectory picker;
        picker.show();
        picker.findChild<QLineEdit*>("pathDirectory")->setText(path);
        const QStringList shown = messagesOf([&] { click(&picker, "bContinueProcess"); });
        if (message.isEmpty()) {
            QVERIFY(shown.isEmpty());
            QCOMPARE(picker.result(), int(QDialog::Accepted));
            QCOMPARE(picker.getPathSettings(), path);
        } else {
            QCOMPARE(shown, QStringList { message });
            // A refusal leaves the picker open for another try. Its result path stays empty, so
            // the rejected text cannot reach a caller.
            QVERIFY(picker.isVisible());
            QCOMPARE(picker.getPathSettings(), QString());
            click(&picker, "bCancelProcess");
            QCOMPARE(picker.result(), int(QDialog::Rejected));
        }
    }

    void desktopModeCancelledCloses()
    {
        // The timer is armed before the dialog is made, because the modal picker blocks the
        // calling code and nothing after it would run. It fires inside the picker's own event loop
        // and presses cancel there.
        QTimer::singleShot(50, [] {
            if (auto* picker
                = qobject_cast<selectSettingsDirectory*>(QApplication::activeModalWidget()))
                picker->findChild<QPushButton*>("bCancelProcess")->click();
        });
        archivePrintDialog dialog(nullptr, ModeDesktop);
        dialog.show();
        // The window is allowed to close a little later through the event loop, so the check is
        // repeated instead of made once.
        QTRY_VERIFY(!dialog.isVisible());
    }

    // Started alone with --recorder, the printout finds its recorder's
    // serial number and channels in the files of the working directory.
    void recorderModeReadsItsFolder()
    {
        {
            // This block plays the recorder that leaves its files behind. It ends before the
            // printout starts, so the channels seen afterwards can come only from the files and
            // not from lists still in memory.
            cRecorderCore core;
            core.createRelays();
            core.createAnalogInputs();
            cChannelLists::modify(
                TypeAnalog, 0, [](cParrentChannel& c) { c.setName(QStringLiteral("Печь")); });
            QCOMPARE(cChannelsSettingsFile::write(QStringLiteral("./options.txt")), 0);
            cSystemOptions recorder;
            recorder.SN = 1234;
            QCOMPARE(
                cFactoryParamsFile::write(QStringLiteral("./factoryparams.txt"), &recorder), 0);
            QCOMPARE(
                cSystemOptionsFile::write(QStringLiteral("./systemoptions.txt"), &recorder), 0);
        }
        QVERIFY(listAnalogIn.isEmpty());
        // Set to something other than the stored 1234, so the number found below must have been
        // read from a file. It appears padded to six digits, "001234".
        systemOptions.SN = 1;
        {
            archivePrintDialog dialog(nullptr, ModeRecorder);
            QVERIFY(archiveSettings);
            QCOMPARE(archiveSettings->getNumberDevice(), QStringLiteral("001234"));
            QCOMPARE(listAnalogIn.size(), 24);
            // The picker is built on the dialog's selection and filled from the channel lists. Its
            // entry 1 is the first analog input, so the stored name has to appear there.
            selectChannelDialog picker(&dialog.selection(), nullptr);
            auto* combo = picker.findChild<QComboBox*>("comboChannel1");
            QVERIFY(combo);
            QVERIFY2(
                combo->count() > 1 && combo->itemText(1).startsWith(QStringLiteral("Печь (AIn1")),
                qPrintable(combo->itemText(1)));
        }
        // Destroying the dialog has to take away the channels it loaded and leave no logger
        // behind, or a later test would start with them.
        QVERIFY(listAnalogIn.isEmpty());
        QVERIFY(!myLogger);
        systemOptions.SN = 1;
    }

    void pageGraph()
    {
        settingsArchive record;
        archiveSettings = &record;
        const qint32 start = qint32(QDateTime(QDate(2026, 5, 1), QTime(10, 0)).toSecsSinceEpoch());
        // The page takes its time span from the settings when it is built, so the pages have to be
        // set before that.
        record.setNumberOfPages({ { start, start + 3600 } });
        record.setArrowLegend(true);
        record.setAutoScale(false);
        graphArchiveWidget page(nullptr, 0);
        auto* plot = page.findChild<QCustomPlot*>("customPlot");
        QCOMPARE(plot->xAxis->range().lower, double(start));
        // The time axis runs 400 s past the end of the page: for an hour it covers 4000 s.
        QCOMPARE(plot->xAxis->range().upper, double(start + 3600 + 400));

        // Nothing chosen and no records: axes only, finished() all the same.
        selectedChannels none;
        QList<sTickCh> empty;
        page.SetTicks(&empty);
        page.SetRelayTicks(&empty);
        page.SetSelectChannels(&none);
        QSignalSpy done(&page, &graphArchiveWidget::finished);
        page.UpdateData();
        // No events are processed between the two lines, so the signal has to be sent from within
        // the update itself, and once.
        QCOMPARE(done.count(), 1);
        QCOMPARE(plot->graphCount(), 0);
        QVERIFY(!plot->yAxis2->visible());

        // Two channels and relay 10 (its bit 2 of byte 1).
        selectedChannels chosen;
        chosen.channels[0] = qMakePair(TypeAnalog, 0);
        chosen.channels[1] = qMakePair(TypeMath, 2);
        chosen.relays[0] = 10;
        const QDateTime base(QDate(2000, 1, 1), QTime(0, 0));
        // Records count seconds from the start of 2000, while the plot's axis counts them from
        // 1970. The page's start is converted here so that the records fall inside the page.
        const quint32 t0 = quint32(base.secsTo(QDateTime::fromSecsSinceEpoch(start)));
        QList<sTickCh> ticks;
        for (int k = 0; k < 10; ++k) {
            sTickCh t;
            t.time = t0 + quint32(k * 60);
            t.analogIn[0] = float(k);
            t.math[2] = float(2 * k);
            // The relay is on from the sixth record, so its curve has to read 0 at index 0 and 1
            // at index 9. Relay 10 lands in that byte and bit because 10 / 8 is 1 with 2 left
            // over.
            if (k >= 5)
                t.relayBits[1] = 0x04;
            ticks.append(t);
        }
        page.SetTicks(&ticks);
        page.SetRelayTicks(&ticks);
        page.SetSelectChannels(&chosen);
        page.UpdateData();
        // The curves follow the order of the choice, channels first and relays after them. Graph 2
        // is therefore the relay, and it is drawn against the second value axis.
        QCOMPARE(plot->graphCount(), 3);
        QCOMPARE(plot->graph(0)->data()->size(), 10);
        QCOMPARE(plot->graph(2)->valueAxis(), plot->yAxis2);
        QCOMPARE(plot->graph(2)->data()->at(9)->value, 1.0);
        QCOMPARE(plot->graph(2)->data()->at(0)->value, 0.0);
        QVERIFY(plot->yAxis2->visible());
        QCOMPARE(plot->itemCount(), 6); // three labels, three arrows
        // The caption counts outputs from 1, so relay index 10 is shown as 11.
        QCOMPARE(page.findChild<QLabel*>("nameChannel3")->text(), QStringLiteral("Выход 11"));
        // The page itself is never shown, and a child of a hidden window does not count as
        // visible. The test therefore asks whether the label was hidden explicitly.
        QVERIFY(!page.findChild<QLabel*>("nameChannel3")->isHidden());
        QVERIFY(page.findChild<QLabel*>("nameChannel4")->isHidden());
        archiveSettings = nullptr;
    }

    // With "Подписи каналов с указателем" each curve's label reads "Канал №"
    // and its number whole and lies inside the plot area its items are
    // clipped to: on a page drawn while hidden, as the print dialog draws
    // its pages, rendered as a sheet is, and again once the page is shown.
    void arrowLabelsWhole_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("relays");
        QTest::newRow("one channel") << 1 << 0;
        QTest::newRow("a channel and a relay") << 1 << 1;
        QTest::newRow("four channels and eight relays") << 4 << 8;
    }
    void arrowLabelsWhole()
    {
        QFETCH(int, channels);
        QFETCH(int, relays);
        settingsArchive record;
        archiveSettings = &record;
        const auto unset = qScopeGuard([] { archiveSettings = nullptr; });
        const qint32 start = qint32(QDateTime(QDate(2026, 5, 1), QTime(10, 0)).toSecsSinceEpoch());
        record.setNumberOfPages({ { start, start + 3600 } });
        record.setArrowLegend(true);
        record.setAutoScale(false);
        // The print dialog's stack: 1060 wide.
        QWidget stack;
        stack.resize(1060, 631);
        auto* layout = new QVBoxLayout(&stack);
        layout->setContentsMargins(0, 0, 0, 0);
        // The page belongs to the stack and is destroyed with it, so the test does not delete it.
        auto* page = new graphArchiveWidget(&stack, 0);
        layout->addWidget(page);

        selectedChannels chosen = firstPlaces(channels, relays);
        const quint32 t0 = recordTime(start);
        QList<sTickCh> ticks;
        for (int k = 0; k < 10; ++k) {
            sTickCh t;
            t.time = t0 + quint32(k * 60);
            // Channel i runs i above the first one, which keeps the curves apart.
            for (int i = 0; i < channels; ++i)
                t.analogIn[i] = float(k + i);
            // The whole byte is set because the chosen relays are the first ones, at most 0 to 7.
            // All of them switch on at the sixth record.
            t.relayBits[0] = k >= 5 ? 0xFF : 0x00;
            ticks.append(t);
        }
        page->SetTicks(&ticks);
        page->SetRelayTicks(&ticks);
        page->SetSelectChannels(&chosen);
        page->UpdateData();
        checkArrowLabels(page, channels + relays);
        // A failed check inside the helper returns from the helper only. Asking here stops the
        // test before the second half adds failures that follow from the first.
        if (QTest::currentTestFailed())
            return;

        stack.show();
        auto* plot = page->findChild<QCustomPlot*>("customPlot");
        // The plot takes its new size through events after the window is shown. Until its outer
        // rectangle matches the widget, the labels still have the places of the hidden page.
        QTRY_COMPARE(plot->axisRect()->outerRect().size(), plot->size());
        checkArrowLabels(page, channels + relays);
    }

    // A page of an hour as the printout on the panel (1024 x 768) draws it,
    // with "Подписи каналов с указателем" and the settings' 24 ticks a page:
    // its time labels stand apart, and no arrow label overlaps another
    // label or has an arrow through it.
    void pageReadsOnThePanel_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("relays");
        QTest::newRow("two channels and a relay") << 2 << 1;
        QTest::newRow("four channels and eight relays") << 4 << 8;
    }
    void pageReadsOnThePanel()
    {
        QFETCH(int, channels);
        QFETCH(int, relays);
        cPanelLook::apply();
        archivePrintDialog dialog(nullptr, ModeRecorder);
        // The dialog has made its settings by now and the global pointer leads to them. The test
        // changes that record and leaves its lifetime to the dialog.
        settingsArchive* record = archiveSettings;
        record->setArrowLegend(true);
        record->setAutoScale(false);
        record->setLowerLimitY(0.0);
        record->setUpperLimitY(100.0);
        record->setTickCountPage(24);
        const qint32 start = qint32(QDateTime(QDate(2026, 5, 1), QTime(10, 0)).toSecsSinceEpoch());
        record->setNumberOfPages({ { start, start + 3600 } });
        // The pages are built anew because the settings were changed after the dialog had been
        // made. The page is fetched only after this.
        dialog.rebuildPages();
        dialog.resize(1024, 768);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        graphArchiveWidget* page = dialog.pageAt(0);
        QVERIFY(page);

        selectedChannels chosen = firstPlaces(channels, relays);
        const quint32 t0 = recordTime(start);
        QList<sTickCh> ticks;
        // The 361 records lie 10 s apart and cover the hour with both ends, 0 to 3600 s.
        for (int k = 0; k <= 360; ++k) {
            sTickCh t;
            t.time = t0 + quint32(k * 10);
            // Channel i climbs by 360 / 36 = 10 over the hour from 10 + 25 x i. The fourth one
            // runs from 85 to 95, so the curves stay apart and within the limits 0 and 100.
            for (int i = 0; i < channels; ++i)
                t.analogIn[i] = float(10 + 25 * i + k / 36.0);
            // The pattern turns over every 60 records, which is ten minutes. 0x55 has relays 0, 2,
            // 4 and 6 on and 0xAA the other four, so neighbouring curves switch in opposite
            // directions.
            t.relayBits[0] = (k / 60) % 2 ? 0xAA : 0x55;
            ticks.append(t);
        }
        page->SetTicks(&ticks);
        page->SetRelayTicks(&ticks);
        page->SetSelectChannels(&chosen);
        page->UpdateData();
        auto* plot = page->findChild<QCustomPlot*>("customPlot");
        // The check is repeated because the plot may still be settling into the shown window. An
        // empty text means that the labels stand apart.
        QTRY_VERIFY2(timeLabelsApart(plot).isEmpty(), qPrintable(timeLabelsApart(plot)));
        // As many as fit, not a few.
        QVERIFY2(plot->xAxis->tickVector().size() >= 8,
            qPrintable(QString::number(plot->xAxis->tickVector().size())));
        QVERIFY2(arrowLabelsClear(plot).isEmpty(), qPrintable(arrowLabelsClear(plot)));
        checkArrowLabels(page, channels + relays);
    }

    // Without autoscale the value axis has the steps, limits and titles of
    // the settings, each from its own field.
    void fixedValueAxis()
    {
        settingsArchive record;
        archiveSettings = &record;
        const qint32 start = qint32(QDateTime(QDate(2026, 5, 1), QTime(10, 0)).toSecsSinceEpoch());
        record.setNumberOfPages({ { start, start + 3600 } });
        record.setAutoScale(false);
        // The steps of the two axes differ, 7 and 25, so a page that used the step of the time
        // axis for the values would fail below.
        record.setStepGridX(7);
        record.setStepGridY(25.0);
        record.setLowerLimitY(-50.0);
        record.setUpperLimitY(150.0);
        record.setNameAxisY(QStringLiteral("Давление, кПа"));
        graphArchiveWidget page(nullptr, 0);
        auto* plot = page.findChild<QCustomPlot*>("customPlot");
        // The cast gives null for any other kind of ticker, so it also checks that the value axis
        // uses fixed steps.
        auto fixed = plot->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
        QVERIFY(fixed);
        QCOMPARE(fixed->tickStep(), 25.0);
        QCOMPARE(plot->yAxis->range().lower, -50.0);
        QCOMPARE(plot->yAxis->range().upper, 150.0);
        QCOMPARE(plot->yAxis->label(), QStringLiteral("Давление, кПа"));
        QCOMPARE(plot->yAxis2->label(), QStringLiteral("Логический уровень"));
        archiveSettings = nullptr;
    }

    void loadPrintAndDecode()
    {
        cRecorderCore core;
        core.createRelays();
        core.createAnalogInputs();
        const QDateTime now = QDateTime::currentDateTime();
        // The start of the current hour is the end of the last finished one, so the hours counted
        // back from it are complete.
        const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
        ArchiveFixture::Counts counts;
        counts.analogIn = 4;
        counts.relay = 8;
        // Three finished hours inside the period, one far before it.
        for (int h = 1; h <= 3; ++h) {
            const QDateTime at = hour.addSecs(-3600 * h);
            const auto records = ArchiveFixture::series(
                ArchiveFixture::timeOf(at), 7200, counts, 500, [h](sTickCh& r, int k) {
                    // The value is a sawtooth with its own base for each hour: in hour 2 it runs
                    // from 20 to 69. The relay changes over every 600 records, so each page has
                    // both states to draw.
                    r.analogIn[0] = float(h * 10 + k % 50);
                    r.setRelay(0, (k / 600) % 2);
                });
            QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(at), records));
        }
        // Ten hours back lies well outside the three-hour period. This file has to be skipped,
        // which the missing .csv shows further down.
        const QDateTime old = hour.addSecs(-3600 * 10);
        QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(old),
            ArchiveFixture::series(ArchiveFixture::timeOf(old), 10, counts)));

        archivePrintDialog dialog(nullptr, ModeRecorder);
        dialog.show();
        // The selection is made before the settings are applied, since the curves of the pages are
        // drawn from it at the end of the load.
        dialog.selection().channels[0] = qMakePair(TypeAnalog, 0);
        dialog.selection().relays[0] = 0;
        settingsArchive* s = archiveSettings;
        QVERIFY(s);
        s->setStartTime(hour.addSecs(-3 * 3600));
        s->setFinishTime(hour);
        s->setAutoScale(false);
        s->setRangePageX(1);
        s->setStepGridX(1);
        s->setTypeUnitsX(UnitHour);
        s->setPathViewPrint(QStringLiteral("./archive/"));
        s->setPathDecodeExcel(QStringLiteral("./decode/"));
        s->setDecodeExcel(true);
        // The page list is set by hand, as the settings dialog is not opened here: three hours at
        // 3600 s a page make three pages.
        s->setNumberOfPages(cPrintPlan::pages(s->getStartTime(), s->getFinishTime(), false, 3600));
        // The spy is made before the load starts so that its end cannot be missed.
        QSignalSpy done(&dialog, &archivePrintDialog::loadFinished);
        dialog.applySettings();
        QVERIFY(dialog.isBusy());
        // During the load nothing can be printed, but the way out stays open.
        QVERIFY(!dialog.findChild<QPushButton*>("bPrint")->isEnabled());
        QVERIFY(dialog.findChild<QPushButton*>("bExitArchive")->isEnabled());
        QVERIFY(done.wait(60000));
        QVERIFY(!dialog.isBusy());

        QCOMPARE(dialog.pageCount(), 3);
        QCOMPARE(pageLabel(dialog, "currentPage")->text(), QStringLiteral("1"));
        QCOMPARE(pageLabel(dialog, "numberOfPages")->text(), QStringLiteral("3"));
        auto* info = dialog.findChild<QListWidget*>("listWidgetInfo");
        QStringList lines;
        for (int i = 0; i < info->count(); ++i)
            lines << info->item(i)->text();
        // The newest line stands at the top, so the steps read from the bottom up: unpacking,
        // unpacked, converting, converted. Only the first four are compared, whatever stands below
        // them.
        QCOMPARE(lines.mid(0, 4),
            QStringList({ "Преобразование завершено", "Преобразование в формат .csv",
                "Распаковка завершена", "Распаковка файлов .dat" }));
        // Each page has its own span and its curves.
        for (int p = 0; p < 3; ++p) {
            auto* plot = dialog.pageAt(p)->findChild<QCustomPlot*>("customPlot");
            QCOMPARE(plot->graphCount(), 2);
            QVERIFY(plot->graph(0)->data()->size() > 100);
            const double first = plot->graph(0)->data()->constBegin()->key;
            // The first point may lie up to one second before its page. The next check keeps it
            // before the page's end, so a page cannot show only the data of a later hour.
            QVERIFY(first >= s->getNumberOfPages().at(p).first - 1);
            QVERIFY(first < s->getNumberOfPages().at(p).second);
        }
        // Only the period's hours are decoded.
        for (int h = 1; h <= 3; ++h)
            QVERIFY(QFile::exists(QStringLiteral("./decode/")
                + hour.addSecs(-3600 * h).toString("yyyy_MM_dd-hh") + ".csv"));
        QVERIFY(
            !QFile::exists(QStringLiteral("./decode/") + old.toString("yyyy_MM_dd-hh") + ".csv"));

        // Navigation stops at both ends.
        click(&dialog, "prevButton");
        QCOMPARE(dialog.shownPage(), 0);
        // Two clicks lead from page 0 to page 2, and the third one has to change nothing.
        click(&dialog, "nextButton");
        click(&dialog, "nextButton");
        click(&dialog, "nextButton");
        QCOMPARE(dialog.shownPage(), 2);
        QCOMPARE(pageLabel(dialog, "currentPage")->text(), QStringLiteral("3"));

        QCOMPARE(printedPages(dialog, 0, 0), 3);
        QCOMPARE(printedPages(dialog, 2, 3), 2);
        // The range 4 to 9 lies wholly beyond the three pages, and then all of them are printed.
        // The range 2 to 3 above gives just its two.
        QCOMPARE(printedPages(dialog, 4, 9), 3);
        // Every printed sheet carries a drawing.
        QVERIFY(!blankPage(QStringLiteral("all.pdf"), 1));
        QVERIFY(!blankPage(QStringLiteral("all.pdf"), 3));
    }

    // A decode pass whose files cannot be written says so instead of
    // reporting the conversion done.
    void decodeFailureReported()
    {
        cRecorderCore core;
        core.createRelays();
        core.createAnalogInputs();
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
        ArchiveFixture::Counts counts;
        counts.analogIn = 4;
        const QDateTime at = hour.addSecs(-3600);
        QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(at),
            ArchiveFixture::series(ArchiveFixture::timeOf(at), 20, counts)));
        archivePrintDialog dialog(nullptr, ModeRecorder);
        settingsArchive* s = archiveSettings;
        s->setStartTime(at);
        // The period ends one second before the next hour begins, so it holds one archive file.
        // That is the 1 counted in the message.
        s->setFinishTime(hour.addSecs(-1));
        s->setPathViewPrint(QStringLiteral("./archive/"));
        // Nothing creates this folder, so the .csv file in it cannot be opened for writing.
        s->setPathDecodeExcel(QStringLiteral("./no-such-folder/"));
        // With the pages switched off the load consists of the decoding alone, and its outcome is
        // the last line written, which is the top one.
        s->setViewPrint(false);
        s->setDecodeExcel(true);
        QSignalSpy done(&dialog, &archivePrintDialog::loadFinished);
        dialog.applySettings();
        QVERIFY(done.wait(30000));
        const QString top = dialog.findChild<QListWidget*>("listWidgetInfo")->item(0)->text();
        QCOMPARE(top, QStringLiteral("Ошибка преобразования, не записано файлов: 1"));
    }

    void recorderFitsThePanel()
    {
        // On the recorder the printout is the panel's only window: every
        // control within its 1024 x 768, in the program's own font.
        cPanelLook::apply();
        archivePrintDialog dialog(nullptr, ModeRecorder);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect panel(0, 0, 1024, 768);
        // The failure text gives the smallest size the layout allows beside the actual one, since
        // a window cannot be made smaller than its contents need.
        QVERIFY2(dialog.width() <= panel.width() && dialog.height() <= panel.height(),
            qPrintable(QStringLiteral("%1 x %2, at least %3 x %4")
                           .arg(dialog.width())
                           .arg(dialog.height())
                           .arg(dialog.minimumSizeHint().width())
                           .arg(dialog.minimumSizeHint().height())));
        for (const char* name : { "bLegend", "bSettingsArchive", "prevButton", "nextButton",
                 "bPrint", "bExitArchive" }) {
            auto* control = dialog.findChild<QWidget*>(QLatin1String(name));
            QVERIFY(control);
            // A control's own position counts from its parent frame. It is mapped to the dialog so
            // that it can be compared with the panel's rectangle.
            const QRect at(control->mapTo(&dialog, QPoint()), control->size());
            QVERIFY2(panel.contains(at), name);
        }
    }

    // While the pages load, the page arrows and the print button are
    // disabled and their pictures drawn in rgb(128, 128, 128); they kept
    // their live colours (the white arrows read as enabled).
    void busyPictureButtonsGrey()
    {
        cPanelLook::apply();
        archivePrintDialog dialog(nullptr, ModeRecorder);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.isBusy());
        const QStringList parts { QStringLiteral("prevButton"), QStringLiteral("nextButton"),
            QStringLiteral("bPrint") };
        // The live pictures are taken first, as the measure for both the grey state and the
        // restored one.
        QHash<QString, QImage> enabled;
        for (const QString& name : parts)
            enabled.insert(name, dialog.findChild<QWidget*>(name)->grab().toImage());
        // The busy state is set directly instead of by a real load, so it cannot end while the
        // pictures are taken.
        dialog.DisableItems();
        QStringList live;
        for (const QString& name : parts) {
            auto* button = dialog.findChild<QAbstractButton*>(name);
            QVERIFY(!button->isEnabled());
            const QImage shown = button->grab().toImage();
            // The picture's own pixels, now grey: at least a tenth of what
            // the enabled picture drew unlike its ground.
            int drawn = 0;
            const QImage before = enabled.value(name);
            // A pixel at the left edge, halfway down, serves as the button's ground colour.
            const QRgb ground = before.pixel(1, before.height() / 2);
            for (int y = 0; y < before.height(); ++y)
                for (int x = 0; x < before.width(); ++x)
                    drawn += qAbs(qGray(before.pixel(x, y)) - qGray(ground)) > 60;
            const int grey = Pixels::near(shown, QColor(128, 128, 128), 12);
            // If the live picture drew 500 pixels, at least 50 have to be grey now. An unchanged
            // picture fails whatever its count, so one that was grey from the start would not
            // pass.
            if (shown == before || grey * 10 < drawn)
                live << QStringLiteral("%1: %2 grey of %3").arg(name).arg(grey).arg(drawn);
        }
        QVERIFY2(live.isEmpty(), qPrintable(live.join(QStringLiteral(", "))));
        // Enabling has to bring back the same pictures pixel for pixel, so no grey may remain in
        // them.
        dialog.EnableItems();
        for (const QString& name : parts)
            QCOMPARE(dialog.findChild<QWidget*>(name)->grab().toImage(), enabled.value(name));
    }

    void closeWhileLoading()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
        ArchiveFixture::Counts counts;
        counts.analogIn = 24;
        // Six hours with all 24 inputs give the reader enough work to be still running when the
        // dialog is deleted.
        for (int h = 1; h <= 6; ++h) {
            const QDateTime at = hour.addSecs(-3600 * h);
            QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(at),
                ArchiveFixture::series(ArchiveFixture::timeOf(at), 7200, counts)));
        }
        // Made on the heap so that it can be destroyed in the middle of the load.
        auto* dialog = new archivePrintDialog(nullptr, ModeRecorder);
        settingsArchive* s = archiveSettings;
        s->setStartTime(hour.addSecs(-6 * 3600));
        s->setFinishTime(hour);
        s->setDecodeExcel(false);
        s->setNumberOfPages(cPrintPlan::pages(s->getStartTime(), s->getFinishTime(), false, 3600));
        dialog->applySettings();
        QVERIFY(dialog->isBusy());
        // The running reader is waited for; nothing starts after it.
        delete dialog;
        // The dialog takes its settings with it and clears the global pointer, so a late user
        // finds null and not a freed record.
        QVERIFY(!archiveSettings);
        EventTurns::drain(); // what the reader posted finds nothing gone
    }

private:
    // Renders the page as printArch does and checks its arrow labels.
    static void checkArrowLabels(graphArchiveWidget* page, int count)
    {
        // The sheet starts white, and the widget is painted onto it without being shown. The
        // painter has to be ended before the pixels are read.
        QImage sheet(page->size(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        page->render(
            &painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        painter.end();

        auto* plot = page->findChild<QCustomPlot*>("customPlot");
        const QRect area = plot->axisRect()->rect();
        // The labels' places count from the plot and the sheet's pixels from the page. This offset
        // leads from one to the other when the ink is looked up.
        const QPoint origin = plot->mapTo(page, QPoint());
        QList<QCPItemText*> labels;
        for (int i = 0; i < plot->itemCount(); ++i)
            if (auto* text = qobject_cast<QCPItemText*>(plot->item(i)))
                labels << text;
        QCOMPARE(labels.size(), count);
        // An empty rectangle intersects nothing, so the first label passes the overlap check
        // without a case of its own.
        QRect previous;
        for (int n = 1; n <= count; ++n) {
            QCPItemText* label = labels.at(n - 1);
            QCOMPARE(label->text(), QStringLiteral("Канал №%1").arg(n));
            const QRect box
                = QRectF(label->topLeft->pixelPosition(), label->bottomRight->pixelPosition())
                      .toRect();
            const auto where = [&] {
                return QStringLiteral("label %1 at %2,%3 %4x%5 in %6,%7 %8x%9")
                    .arg(n)
                    .arg(box.x())
                    .arg(box.y())
                    .arg(box.width())
                    .arg(box.height())
                    .arg(area.x())
                    .arg(area.y())
                    .arg(area.width())
                    .arg(area.height());
            };
            QVERIFY2(area.contains(box), qPrintable(where()));
            QVERIFY2(!box.intersects(previous), qPrintable(where()));
            // In its slot (n x H / 13 + H / 13 - 70), moved only as far as it
            // takes to be whole and 2 px below the label before: the first and
            // last of twelve touch the area's top and bottom.
            const int h = plot->height();
            // For a plot 650 px high H / 13 is 50, so label 1 belongs at 50 + 50 - 70 = 30 and
            // label 12 at 600 + 50 - 70 = 580. The order of the whole-number divisions matters,
            // since another order can round to a different pixel.
            const int slot = n * h / 13 + h / 13 - 70;
            // The bottom of a QRect is its last row, not the one after it, hence the added 1. The
            // lower limit is applied first and the top last, so a label too tall for the area
            // starts at its top.
            int top = qMax(area.top(), qMin(slot, area.bottom() + 1 - box.height()));
            if (n > 1)
                top = qMax(top, previous.top() + previous.height() + 2);
            QVERIFY2(
                box.top() == top, qPrintable(where() + QStringLiteral(", not at %1").arg(top)));
            // The next label is measured against the place this one really has, so a shift is
            // passed on down the column.
            previous = box;
            // Ink of the label's colour in each quarter of its width, the
            // number's end included.
            const QColor colour = label->color();
            // Looking at quarters finds a label that is cut off: its box would still have the
            // right size, but the last quarter would hold no ink.
            for (int q = 0; q < 4; ++q) {
                int ink = 0;
                for (int x = box.left() + q * box.width() / 4;
                     x < box.left() + (q + 1) * box.width() / 4; ++x)
                    for (int y = box.top(); y <= box.bottom(); ++y) {
                        const QColor c = sheet.pixelColor(origin + QPoint(x, y));
                        // The comparison yields 0 or 1 and is added as a count. For a blue label a
                        // pixel of (20, 20, 255) differs by 40 and counts, while white differs by
                        // 510 and does not.
                        ink += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green())
                                + qAbs(c.blue() - colour.blue())
                            < 90;
                    }
                // Three pixels are enough for a quarter, as thin or smoothed strokes leave few in
                // the full colour.
                QVERIFY2(ink >= 3,
                    qPrintable(where() + QStringLiteral(": no ink in quarter %1").arg(q + 1)));
            }
        }
    }

    // The first analog inputs and relays chosen, as many of each.
    static selectedChannels firstPlaces(int channels, int relays)
    {
        // The channels fill the places from the first one on, and places beyond the asked number
        // keep their initial state. The relay indexes equal their places, which is why the tests
        // can set them all in byte 0.
        selectedChannels chosen;
        for (int i = 0; i < channels; ++i)
            chosen.channels[i] = qMakePair(TypeAnalog, i);
        for (int i = 0; i < relays; ++i)
            chosen.relays[i] = i;
        return chosen;
    }

    // An archive record's time of a moment in seconds since 1970.
    static quint32 recordTime(qint32 secs)
    {
        // Both moments are local times, so one minute after midnight on 1 January 2000 gives 60.
        return quint32(
            QDateTime(QDate(2000, 1, 1), QTime(0, 0)).secsTo(QDateTime::fromSecsSinceEpoch(secs)));
    }

    // Where two neighbouring time labels of the plot touch or overlap.
    static QString timeLabelsApart(QCustomPlot* plot)
    {
        // Returns the first place where the labels stand too close, as text for the failure
        // message, and an empty string when they are all apart.
        QCPAxis* axis = plot->xAxis;
        const QFontMetrics metrics(axis->tickLabelFont());
        const QVector<double> ticks = axis->tickVector();
        const QVector<QString> labels = axis->tickVectorLabels();
        const QRect area = plot->axisRect()->rect();
        // Starts well to the left of the area, so the first label may hang over its edge without
        // being taken for too close.
        int previousRight = area.left() - 100;
        for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
            const double x = axis->coordToPixel(ticks.at(i));
            // The axis can hold ticks beyond its visible range, and those have no label on the
            // page.
            if (x < area.left() || x > area.right())
                continue;
            int width = 0;
            // A label may have several lines, and the widest one decides how much room it takes.
            for (const QString& line : labels.at(i).split(QLatin1Char('\n')))
                width = qMax(width, metrics.horizontalAdvance(line));
            // The label is centred on its tick: at 200 px with a width of 60 it covers 170 to 230,
            // and the next one has to begin at 234 or later.
            const int left = qRound(x - width / 2.0);
            if (left - previousRight < 4)
                return QStringLiteral("\"%1\" %2 px after the label before, of %3")
                    .arg(labels.at(i))
                    .arg(left - previousRight)
                    .arg(ticks.size());
            previousRight = left + width;
        }
        return QString();
    }

    // Where an arrow label overlaps another or an arrow runs through one.
    static QString arrowLabelsClear(QCustomPlot* plot)
    {
        // Labels and arrows are told apart by their item class, since the plot keeps both in one
        // list.
        QList<QPair<QString, QRectF>> boxes;
        QList<QLineF> arrows;
        for (int i = 0; i < plot->itemCount(); ++i) {
            if (auto* text = qobject_cast<QCPItemText*>(plot->item(i)))
                boxes.append({ text->text(),
                    QRectF(text->topLeft->pixelPosition(), text->bottomRight->pixelPosition()) });
            else if (auto* line = qobject_cast<QCPItemLine*>(plot->item(i)))
                arrows.append(QLineF(line->start->pixelPosition(), line->end->pixelPosition()));
        }
        for (int a = 0; a < boxes.size(); ++a) {
            // Starting after a compares each pair once and never a label with itself.
            for (int b = a + 1; b < boxes.size(); ++b)
                if (boxes.at(a).second.intersects(boxes.at(b).second))
                    return boxes.at(a).first + QStringLiteral(" over ") + boxes.at(b).first;
            // Every arrow is held against every label, including the label it belongs to, so an
            // arrow has to start outside its own text.
            for (int n = 0; n < arrows.size(); ++n) {
                const QLineF& arrow = arrows.at(n);
                // The arrow is walked in steps of at most one pixel: a length of 100.4 gives 101
                // steps. The qMax below avoids a division by zero for an arrow without length.
                const int steps = qCeil(arrow.length());
                for (int k = 0; k <= steps; ++k)
                    if (boxes.at(a).second.contains(arrow.pointAt(double(k) / qMax(1, steps))))
                        return QStringLiteral("arrow %1 through %2")
                            .arg(n + 1)
                            .arg(boxes.at(a).first);
            }
        }
        return QString();
    }

    // The dialog's own page counter, not a page's footer of the same name.
    static QLabel* pageLabel(archivePrintDialog& dialog, const char* name)
    {
        return dialog.findChild<QWidget*>("framePageChange")->findChild<QLabel*>(name);
    }

    // Prints through the dialog into a PDF and returns the page count that pdfinfo reports, or -1
    // if the tool does not finish or names no count. A first page of 0 means no range.
    int printedPages(archivePrintDialog& dialog, int from, int to)
    {
        // Full and partial prints go to different files, so "all.pdf" still holds the full
        // printout when its sheets are examined later.
        const QString name = from == 0 ? QStringLiteral("all.pdf") : QStringLiteral("range.pdf");
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(name);
        printer.setPageOrientation(QPageLayout::Landscape);
        if (from != 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        dialog.printArch(&printer);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), { name });
        // This is also false when the tool could not be started, so a missing pdfinfo shows as -1
        // against the expected count.
        if (!info.waitForFinished(30000))
            return -1;
        for (const QByteArray& line : info.readAllStandardOutput().split('\n')) {
            if (line.startsWith("Pages:"))
                return line.mid(6).trimmed().toInt();
        }
        return -1;
    }

    // Turns one page into a small picture and counts its dark pixels. Each failure on the way
    // counts as a blank page, so a missing tool makes the test fail instead of letting it pass.
    bool blankPage(const QString& pdf, int page)
    {
        QProcess render;
        // First and last page are the same, and with -singlefile the picture is named "sheet.png"
        // without a page number. Each call overwrites the picture of the one before.
        render.start(QStringLiteral("pdftoppm"),
            { "-png", "-r", "30", "-f", QString::number(page), "-l", QString::number(page),
                "-singlefile", pdf, "sheet" });
        if (!render.waitForFinished(30000))
            return true;
        const QImage image(QStringLiteral("sheet.png"));
        if (image.isNull())
            return true;
        // A pixel darker than grey level 200 counts as drawn, and fewer than 50 of them make the
        // page blank, so a few stray dots do not pass for a drawing.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 200;
        return dark < 50;
    }

    // Holds the root of the running test and is empty between tests.
    QScopedPointer<TempRoot> m_root;
};

QTEST_MAIN(tst_archiveprint)
#include "tst_archiveprint.moc"
