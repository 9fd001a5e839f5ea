#pragma once

#include "Core/Mnemoschema.h"
#include "Drivers/cClockTimer.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>

#include <memory>

namespace Ui {
class mnemoElementSettingsDialog;
}
class BaseValueWidget;
class MetkaUst;

// The full-screen editor of one mnemonic diagram's layout: the picture
// stretched over 1024 × 608 as on the main screen, value tile i ("Value" + i)
// and setpoint marker i ("Ust" + i) on it. "ДОБАВИТЬ ЭЛЕМЕНТ" adds a bar, a
// value box, a numeric tile (at most 8) or a marker (at most 16) at (50, 50);
// a finger drags an element with its centre under it, kept on the picture,
// and stretches a tile from its bottom-right 39 px corner; the geometry is
// stored on release, which also selects the element for "УДАЛИТЬ".
// "ПРИМЕНИТЬ" hands the layout to the given diagram (the settings page's
// working copy) and closes; "НАЗАД" closes leaving it as it was. Channels and
// setpoints are chosen on the page: new entries have none. The picture goes
// into the style sheet only through cMnemoPictures (a plain, quoted path).
class mnemoElementSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // The diagram must outlive the dialog; it is changed only by apply.
    explicit mnemoElementSettingsDialog(Mnemoschema* diagram, QWidget* parent = nullptr);
    ~mnemoElementSettingsDialog() override;

    // The editor's own copy of the diagram.
    const Mnemoschema& layout() const { return m_work; }
    const QList<BaseValueWidget*>& tiles() const { return m_tiles; }
    const QList<MetkaUst*>& markers() const { return m_markers; }
    QWidget* selected() const { return m_selected; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void addChannelValueBar();
    void addChannelValueForm();
    void addChannelValueWidget();
    void addUstElement();

private slots:
    void on_ApplyButton_clicked();
    void on_BackButton_clicked();
    void on_DeleteButton_clicked();
    void showClock();

private:
    void reinitChanLabels();
    void reinitUstLabels();
    // Tile i of the class its widget kind names.
    void createTile(int i);
    void addValueBar(int i);
    void addValueForm(int i);
    void addValueWidget(int i);
    void placeTile(BaseValueWidget* tile, int i);
    void addTileEntry(WidgetTypes kind);
    MetkaUst* makeMarker(int i);

    std::unique_ptr<Ui::mnemoElementSettingsDialog> ui;
    Mnemoschema* m_diagram = nullptr;
    Mnemoschema m_work;
    QList<BaseValueWidget*> m_tiles;
    QList<MetkaUst*> m_markers;
    bool m_pressed = false;
    bool m_resize = false;
    QPoint m_last;
    QPointer<QWidget> m_selected;
    cClockTimer m_clock;
};
