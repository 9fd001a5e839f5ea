#pragma once

#include "Drivers/cClockTimer.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FirstLoadForm;
}

// The splash form shown in the central area while the main window initialises:
// product name and versions, installed memory and a progress bar that fills in
// steps of 5 every 100 ms; then emits loadEnd() once.
//
// FirstLoadForm (FirstLoadForm.ui): splash; "df -h" runs asynchronously and
// fills the memory label when it answers.
class FirstLoadForm : public QWidget
{
    Q_OBJECT
public:
    explicit FirstLoadForm(QWidget* parent = nullptr);
    ~FirstLoadForm() override;

    // The size column of the "df -h" line of the partition, such as "7.2G";
    // empty when the partition is not listed.
    static QString partitionSize(const QString& dfOutput, const QString& partition);
    // The memory label text: the default text with its last word replaced by
    // the partition size + "B"; the default itself without a size.
    static QString memoryText(const QString& defaultText, const QString& size);

signals:
    void loadEnd();

private slots:
    void tickLoadWidget();

private:
    std::unique_ptr<Ui::FirstLoadForm> ui;
    cClockTimer m_tick;
    int m_progress = 0;
};
