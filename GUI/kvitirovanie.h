#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class kvitirovanie;
}

// The small box in which the operator confirms an event: a header above a
// message and one OK button.
class kvitirovanie : public QDialog
{
    Q_OBJECT

public:
    explicit kvitirovanie(QWidget* parent = nullptr);
    ~kvitirovanie() override;

    void showInfo(QString message, QString header);
    QString message() const;
    QString header() const;

private:
    std::unique_ptr<Ui::kvitirovanie> ui;
};
