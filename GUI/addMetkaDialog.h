#pragma once

#include <QDialog>
#include <QVector>

#include <memory>

namespace Ui {
class addMetkaDialog;
}
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class MyComboBox;

// The marker entry dialog "НАСТРОЙКА МЕТКИ № n": the time and date of the
// marker and one row per user field of listUserField, with the editor of the
// field's type (text, list or whole number within the field's limits). It
// adds a marker (mode 0 of metkaData) or replaces the stored one (any other
// mode), building the marker line (cMarkerRules::markerLine) and handing it
// with metkaData to the marker archive; a failed write is logged. Apply always
// ends Accepted, cancel Rejected with nothing written.
//
// Before construction metkaData must hold the screen's request and
// listUserField the four fields; the dialog only reads both. Touching an
// enabled text line opens the on-screen keyboard; a text keeps at most 23
// characters, a number box takes the typed text only when it is a whole
// number within its limits.
class addMetkaDialog : public QDialog
{
    Q_OBJECT
public:
    explicit addMetkaDialog(QWidget* parent = nullptr);
    ~addMetkaDialog() override;

    // The line the last apply handed to the archive (tests, logs).
    QString lastLine() const { return m_lastLine; }

protected:
    // Runs the on-screen keyboard on the text; the old text after cancel.
    virtual QString typeText(const QString& old);

private slots:
    void on_bApplyMetka_clicked();
    void on_bCancelMetka_clicked();
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    struct Row
    {
        QLabel* name = nullptr;
        QStackedWidget* stack = nullptr;
        QLineEdit* text = nullptr;
        MyComboBox* list = nullptr;
        QDoubleSpinBox* value = nullptr;
    };
    void fill(int n, const class Metka* field, bool replace, const QString& stored);

    std::unique_ptr<Ui::addMetkaDialog> ui;
    QVector<Row> m_rows;
    QString m_lastLine;
};
