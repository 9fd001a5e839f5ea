/*
 * Walks a comma-separated list of object names, pressing each button in turn.
 */
#include "support/TouchSteps.h"

#include <QAbstractButton>
#include <QDebug>
#include <QtTest>

bool TouchSteps::press(QWidget* root, const QString& steps, const std::function<void()>& afterEach)
{
    for (const QString& name : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Searched only when its turn comes, so a step may name a button that an earlier press
        // created.
        auto* button = root->findChild<QAbstractButton*>(name);
        if (!button) {
            qWarning() << "no entry" << name;
            return false;
        }
        if (button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
        else
            button->click();
        if (afterEach)
            afterEach();
    }
    return true;
}
