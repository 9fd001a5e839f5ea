#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QWidget;
class wButtonStyled;

// The marker user fields of the menu (page 29 and the marker screen): the
// fields of listUserField live only while the page or the screen is shown,
// made with their defaults and then read from the marker settings file.
class cMenuUserFields : public QObject
{
    Q_OBJECT

public:
    // fields holds the page's bUserField buttons; the menu is the marker
    // screen's parent.
    cMenuUserFields(QWidget* fields, QWidget* menu);

    void openUserFields();
    void closeUserFields();
    void captionUserFieldButtons();
    void deleteUserFields();
    // The marker screen, with four fresh fields while it is open.
    void openMarkerScreen();

public slots:
    void openFunctionMarkerSettings(int n);

signals:
    void hostRequested(const QString& objectName, const QString& title, int number);
    void accessMayHaveChanged();

private:
    QList<wButtonStyled*> userFieldButtons() const;
    // Fresh user fields with their defaults, then the marker settings file.
    void makeUserFields(int count);
    void connectUserFieldButtons(bool on);

    QWidget* m_fields;
    QWidget* m_menu;
};
