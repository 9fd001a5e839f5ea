#pragma once

#include "Channels/cSpanFit.h"
#include "GUI/cSettingsPage.h"

#include <memory>

namespace Ui {
class GraphSettingsWidget;
}

// The menu page "ОТОБРАЖЕНИЕ": the main view and tile kind ("Display"), the
// trend span ("XRange", 180..86400 s), autoscale, arrows and the group change
// cycle (0..3600 s). Applying (right 4) checks every enabled channel's period
// against the new span (cSpanFit); when some would be too fast the operator
// is asked, and only Yes stores anything: the options, the new periods and
// capacities, "./options.txt" and "./appoptions.txt", the "GraphSettings"
// message, "./systemoptions.txt". The page closes after apply whatever the
// answer. Object name "graphSettingsWidget"; the menu returns to its work
// page.
class graphSettingsWidget : public cSettingsPage
{
    Q_OBJECT
public:
    explicit graphSettingsWidget(QWidget* parent = nullptr);
    ~graphSettingsWidget() override;

    // The question text for the kinds with too-fast channels (cSpanFit).
    static QString tooFastQuestion(const cSpanFit::Check& kinds);

private slots:
    void on_bApply_clicked();
    void on_bBack_clicked();
    void on_modeGraf_currentIndexChanged(int index);

private:
    void save();

    std::unique_ptr<Ui::GraphSettingsWidget> ui;
};
