#pragma once

#include "Access/cPermissionPrompt.h"
#include "support/DecliningPrompt.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A settings page whose PC messages and message boxes ("title|text") are
// recorded instead of sent and shown.
template <class Page> class PageRecorder : public Page
{
public:
    using Page::Page;
    QList<QByteArray> sent;
    QStringList infos;

protected:
    void sendToPc(const QByteArray& message) override { sent << message; }
    void showInformation(const QString& title, const QString& text) override
    {
        infos << title + QLatin1Char('|') + text;
    }
};
