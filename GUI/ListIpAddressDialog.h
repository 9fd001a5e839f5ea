#pragma once

#include <QDialog>

#include <memory>

class IpAddress;

namespace Ui {
class ListIpAddressDialog;
}

// Edits a device address list owned by the caller: add (through the list's
// rules), delete, move rows, then apply (the table becomes the list and the
// file "./listipaddresses.txt"; accepted) or cancel (the list is read back
// from the file; rejected). An empty list is read from the file on opening.
class ListIpAddressDialog : public QDialog
{
    Q_OBJECT
public:
    ListIpAddressDialog(QWidget* parent, IpAddress* list);
    ~ListIpAddressDialog() override;

    // Exchanges the cells of two rows and selects the second; the list is
    // left alone.
    void SwapRowIp(int first, int second);
    void ReadListIp();
    void WriteListIp();

public slots:
    void FillingListIp();

protected:
    // An information box "ОШИБКА!"; a test records it.
    virtual void showError(const QString& text);

private slots:
    void on_bAdd_clicked();
    void on_bDelete_clicked();
    void on_bShiftUp_clicked();
    void on_bShiftDown_clicked();
    void on_bApply_clicked();
    void on_bCancel_clicked();

private:
    void appendRow(const QString& ip, const QString& serial, const QString& name);
    QString cellText(int row, int column) const;

    std::unique_ptr<Ui::ListIpAddressDialog> ui;
    IpAddress* m_list = nullptr; // not owned
};
