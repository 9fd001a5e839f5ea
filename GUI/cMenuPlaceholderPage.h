#pragma once

#include <QWidget>

// Stands on the menu's host page for a page whose class is not in the
// program: only a back button, which emits back() like every hosted page.
class cMenuPlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    cMenuPlaceholderPage(const QString& objectName, QWidget* parent = nullptr);

signals:
    void back();
};
