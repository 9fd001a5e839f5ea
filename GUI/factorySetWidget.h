#pragma once

#include "GUI/cSettingsPage.h"

#include <memory>

namespace Ui {
class factorySetWidget;
}

// The menu page "ЗАВ. ПАРАМ." (factory level only): edition, serial number,
// manufacture date and RS-485 role of systemOptions. Applying checks the
// factory level again (the login may have changed since the menu showed the
// button), stores the four values, writes "./factoryparams.txt" and closes;
// the menu applies the role and the edition when it is left. Object name
// "factorySettingsWidget"; the keyboard opens on a press of any text field.
class factorySetWidget : public cSettingsPage
{
    Q_OBJECT
public:
    explicit factorySetWidget(QWidget* parent = nullptr);
    ~factorySetWidget() override;

public slots:
    // Stores the fields and writes the file, without the level check.
    void save();

private slots:
    void on_bApply_clicked();
    void on_bBack_clicked();
    void on_comboModbusMaster_currentIndexChanged(int index);

private:
    std::unique_ptr<Ui::factorySetWidget> ui;
};
