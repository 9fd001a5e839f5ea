#pragma once

#include <QString>

#include <functional>

class QWidget;

// Presses buttons of root by object name, one after another ("bWork,bMetka").
// A shown button gets a real touch (the list and module buttons answer the
// release); a hidden one its clicked(), since which entry is hidden is the
// screen's own decision, not the walk's. afterEach runs after every press.
// False, with a warning, at the first name root has no button of.
namespace TouchSteps {
bool press(QWidget* root, const QString& steps, const std::function<void()>& afterEach = {});
}
