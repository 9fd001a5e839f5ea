#pragma once

#include "GUI/cSettingsPage.h"

#include <QList>

#include <memory>

namespace Ui {
class groupSettingsWidget;
}
class QCheckBox;
class MyComboBox;

// The menu page "ГРУППА n": one channel group of listGroup, its state, its
// name and its eight places, each a combo box over the flat channel list in
// the place's colour with a "СЧЁТЧИК" box for an analog input whose counter
// is on. Apply (right 4) stores the group, sends "GroupSettings", writes
// "./appoptions.txt" and closes; delete (right 4, no question) logs, frees
// the group, sends "DeleteGroup", writes the file and closes. Object name
// "groupSettingsWidget".
//
// The page keeps the group itself (its serial), not only its position: the
// PC link may add, change or delete groups while the page is open. Apply and
// delete act on the group wherever it now stands and send that position; a
// group deleted meanwhile (or a number with no group) gives the box
// "Внимание!" and the page closes without storing anything.
class groupSettingsWidget : public cSettingsPage
{
    Q_OBJECT
public:
    // n: the 1-based group number.
    explicit groupSettingsWidget(int n, QWidget* parent = nullptr);
    ~groupSettingsWidget() override;

    void setVisible(bool visible) override;

    static QString goneText();

public slots:
    // The apply body without the right check and without leaving.
    void save();
    // The counter box rule over the eight rows.
    void updateFrameVisibles();

private slots:
    void on_bApplayGroup_clicked();
    void on_bDelGroup_clicked();
    void on_bBackGroupSetting_clicked();

private:
    // The group's position in listGroup now; -1 when it is gone.
    int currentPosition() const;
    void buildRows(const class GroupChannels* group);

    std::unique_ptr<Ui::groupSettingsWidget> ui;
    int m_position = -1;
    quint64 m_serial = 0; // 0: no group at the number
    bool m_goneShown = false;
    QList<MyComboBox*> listComboChannels;
    QList<QCheckBox*> listCheckBoxCounters;
};
