#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLineEdit;

// Acts on the first visible top-level widget of class T once it appears
// (the modal dialogs a click opens run their own loop).
template <class T> void whenShown(std::function<void(T*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(t);
                return;
            }
        }
    });
    poll->start();
}

// Types into the on-screen keyboard that a tap on `field` opens, then OK.
void typeInto(QLineEdit* field, const QString& text);
// typeInto for the field named so inside `window`: a line edit, or the
// editing field of a number box.
void typeIntoField(QWidget* window, const char* name, const QString& text);
