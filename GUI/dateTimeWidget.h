#pragma once

#include "GUI/cSettingsPage.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

namespace Ui {
class dateTimeWidget;
}
class cClockSetter;

// The menu page "ДАТА/ВРЕМЯ": the clock, stepped field by field with twelve
// plus and minus buttons (calendar arithmetic, carried into the larger
// fields), and the date and time formats ("DateFormatIndex" into datestrings,
// "TimeFormatIndex" into timestrings). The edited value is local time and
// does not follow the running clock.
//
// Applying (right 8) sets the system and hardware clocks through cClockSetter
// (off the GUI thread's waits, exit codes checked, running time kept) only
// when the edited value differs from the one last set or shown at opening, so
// changing a format alone never moves the clock back; then it stores the
// formats, sends "DateTimeIndexes" and writes "./systemoptions.txt". A failed
// clock set is logged and shown. The page stays open. Object name
// "dateTimeWidget"; the menu returns to its system page.
class dateTimeWidget : public cSettingsPage
{
    Q_OBJECT
public:
    explicit dateTimeWidget(QWidget* parent = nullptr);
    ~dateTimeWidget() override;

    QDateTime editedDateTime() const { return m_edited; }
    // True while a clock set started by the page is running.
    bool isSettingClock() const { return !m_setter.isNull(); }

public slots:
    void updUiTimeDate();

private slots:
    void on_bDateTimeSet_clicked();
    void on_bBack_clicked();

    void on_dateEdit_d_up_clicked();
    void on_dateEdit_d_down_clicked();
    void on_dateEdit_m_up_clicked();
    void on_dateEdit_m_down_clicked();
    void on_dateEdit_y_up_clicked();
    void on_dateEdit_y_down_clicked();
    void on_timeEdit_h_up_clicked();
    void on_timeEdit_h_down_clicked();
    void on_timeEdit_m_up_clicked();
    void on_timeEdit_m_down_clicked();
    void on_timeEdit_s_up_clicked();
    void on_timeEdit_s_down_clicked();

private:
    void save();
    void step(const QDateTime& to);

    std::unique_ptr<Ui::dateTimeWidget> ui;
    QDateTime m_edited;
    // The value the clock was last set to from the page (at first the one
    // shown at opening).
    QDateTime m_unchanged;
    QPointer<cClockSetter> m_setter;
};
