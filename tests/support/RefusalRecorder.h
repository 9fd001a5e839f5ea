#pragma once

#include <QString>
#include <QStringList>

// A settings dialog whose refusal boxes are recorded ("title|text") instead
// of shown, so a refused save does not wait for a click.
template <class Dialog> class RefusalRecorder : public Dialog
{
public:
    using Dialog::Dialog;
    QStringList refusals;

protected:
    void showRefusal(const QString& title, const QString& text) override
    {
        refusals << title + QLatin1Char('|') + text;
    }
};
