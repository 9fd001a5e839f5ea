#pragma once

#include "Drivers/cClockTimer.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class groupViewWidget;
}
class BaseValueWidget;
class QLayout;

// The value tiles of the channel groups: one group beside the trend or polar
// diagram, or three side by side for the group view alone. Rebuilt whole on
// every change of group or settings; steps through the enabled groups by the
// arrows, the rotation timer or the main window's discrete-input slots.
//
// groupViewWidget: tiles of one or three groups, rebuilt whole (only while
// visible); the main window is the tiles' event filter. graphViewWidget: view
// slot (QCustomPlot trend, polarDiagramm or empty) plus the panel; refresh
// timer, touch pan/zoom on the plot. MnemoSchemWidget with MetkaUst lamps
// (Grafika/); a diagram's picture is taken only when its file name names a file
// inside "./mnemoDiagramm/" (it goes into a style sheet), the lamps watch their
// setpoint through a QPointer.
class groupViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit groupViewWidget(QWidget* parent = nullptr);
    ~groupViewWidget() override;

    // Rebuilds the tiles from the groups and the display setting; does nothing
    // while the panel is hidden.
    void reinitViewWidget();
    void resetViewWidget();
    void updateElements();
    int getEnabledGroupsCount() const;
    static void clearLayout(QLayout* layout);

    int currentGroup() const { return m_currentGroup; }
    const QList<BaseValueWidget*>& tiles() const { return m_tiles; }
    bool isRotating() const { return m_rotation.isActive(); }
    int rotationPeriod() const { return m_rotation.interval(); }

signals:
    void curGroupChanged(int group);

public slots:
    void on_prevButton_clicked();
    void on_nextButton_clicked();
    void setGroup(int num);

private:
    // The enabled flags of listGroup (a missing entry counts as disabled).
    static QList<bool> enabledFlags();
    void step(int direction);
    void showGroupChanged();

    std::unique_ptr<Ui::groupViewWidget> ui;
    QLayout* m_grid = nullptr;
    int m_currentGroup = 0;
    QList<BaseValueWidget*> m_tiles;
    cClockTimer m_rotation;
    class cShadowFrame* m_shadow = nullptr; // of the tile area; a child of this view
};
