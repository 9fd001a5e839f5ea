#pragma once

#include <QObject>

// Where a page that rewrote the system options says so, for the main window
// to apply them (re-open the slaves and the links) without the page knowing
// the main window. The pages pass their own updateSettings() on to it.
class cSystemOptionsNotifier : public QObject
{
    Q_OBJECT
public:
    static cSystemOptionsNotifier* instance();

signals:
    void systemOptionsChanged();

private:
    cSystemOptionsNotifier() = default;
};
