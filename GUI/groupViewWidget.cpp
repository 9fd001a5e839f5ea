/*
 * Shows the enabled groups as tiles, one or several groups at a time depending on the display
 * mode, with arrows and a timer to move between them. reinitViewWidget() is the centre: it clears
 * the grid and builds names, tiles, stretches, arrows and rotation anew from the options and
 * listGroup. Buttons and the rotation timer go through step(), and setGroup() jumps directly; both
 * end in showGroupChanged(), which rebuilds and then emits curGroupChanged. m_currentGroup is an
 * index into listGroup, so it is checked against the list on each rebuild.
 */
#include "groupViewWidget.h"
#include "ui_groupViewWidget.h"

#include "Channels/Ustavka.h"
#include "Channels/cChannelNumbering.h"
#include "Core/Edition.h"
#include "Core/registry.h"
#include "Grafika/Models/cDisplayRules.h"
#include "Grafika/cShadowFrame.h"
#include "Grafika/guiFunctions.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"

#include <QGridLayout>
#include <QIcon>
#include <QMutexLocker>

namespace {

// A layout notices a changed spacer only after invalidate(), so callers must invalidate the row
// that holds it.
void collapse(QSpacerItem* spacer)
{
    spacer->changeSize(0, 0, QSizePolicy::Preferred, QSizePolicy::Minimum);
}

} // namespace

groupViewWidget::groupViewWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::groupViewWidget)
{
    ui->setupUi(this);
    m_grid = ui->viewWidget->layout();
    ui->prevButton->setIcon(QIcon(QStringLiteral("./left.png")));
    ui->nextButton->setIcon(QIcon(QStringLiteral("./right.png")));
    // Drawn once per outline, not re-blurred on every tile refresh.
    m_shadow = cShadowFrame::attach(ui->viewWidget);
    resetViewWidget();
    reinitViewWidget();
    // The rotation takes the same path as a press on the next button.
    connect(&m_rotation, &cClockTimer::timeout, this, &groupViewWidget::on_nextButton_clicked);
}

groupViewWidget::~groupViewWidget()
{
    m_rotation.stop();
    m_rotation.disconnect();
}

// One flag per entry of listGroup, false for a null entry, so that an index found in the flags is
// also an index into listGroup.
QList<bool> groupViewWidget::enabledFlags()
{
    QList<bool> flags;
    for (const GroupChannels* g : qAsConst(listGroup))
        flags << (g && g->enabled);
    return flags;
}

int groupViewWidget::getEnabledGroupsCount() const
{
    return cDisplayRules::enabledCount(enabledFlags());
}

// Brings the panel back to empty. The tiles are unhooked from the shadow and dropped from m_tiles
// before clearLayout() deletes them, so no list keeps a dead pointer.
void groupViewWidget::resetViewWidget()
{
    for (QLabel* name : { ui->curGroupName, ui->curGroupName_2, ui->curGroupName_3 })
        name->hide();
    collapse(ui->spacerName2);
    collapse(ui->spacerName3);
    ui->horizontalLayout_11->invalidate();
    ui->prevButton->hide();
    ui->nextButton->hide();
    for (BaseValueWidget* tile : qAsConst(m_tiles))
        disconnect(tile, &BaseValueWidget::updateRender, m_shadow, nullptr);
    m_tiles.clear();
    clearLayout(m_grid);
}

// takeAt() hands the item to the caller, so it has to be deleted here, and its widget separately,
// as a layout does not own its widgets. For a nested layout the item is the layout itself: it is
// emptied first and then deleted once, as the item.
void groupViewWidget::clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// Does nothing while the widget is hidden, so the owner has to call it again after showing it, as
// graphViewWidget::updateVisibleComponents() does.
void groupViewWidget::reinitViewWidget()
{
    if (!isVisible())
        return;
    resetViewWidget();
    auto* grid = static_cast<QGridLayout*>(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Stretches of an earlier rebuild must not linger.
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, 0);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);

    int display = 0;
    int edition = EditionStandard;
    int cycle = 0;
    QList<QColor> palette;
    {
        // The options are copied in a block of their own, so mSysOpt is released before the tiles
        // are built and before mListUstvok is locked.
        cRankedLocker locker(&mSysOpt);
        display = systemOptions.Display;
        edition = systemOptions.TypeRavelstock;
        cycle = systemOptions.GroupChangeCycle;
        palette = systemOptions.channelColors;
    }
    if (editions::isSteel(edition) || listGroup.isEmpty())
        return;
    // The current group may have been deleted since the last rebuild.
    if (m_currentGroup >= listGroup.size() || m_currentGroup < 0)
        m_currentGroup = 0;
    const cDisplayRules::TileMode mode = cDisplayRules::tileMode(display);
    if (!mode.tiles)
        return;
    const QList<bool> flags = enabledFlags();
    const int enabled = cDisplayRules::enabledCount(flags);
    if (enabled == 0)
        return;
    QWidget* mainWindow = getMainWindow();

    // There are three labels, so groupsShown must not exceed 3. The first name has no spacer
    // before it, hence the null.
    QLabel* names[] = { ui->curGroupName, ui->curGroupName_2, ui->curGroupName_3 };
    QSpacerItem* spacers[] = { nullptr, ui->spacerName2, ui->spacerName3 };
    int next = m_currentGroup;
    // Ends when the enabled groups run out: with 2 enabled and 3 to be shown, two are drawn.
    for (int j = 0; j < mode.groupsShown && j < enabled; ++j) {
        const int g = cDisplayRules::findEnabled(flags, next, 1);
        // The search may have skipped disabled groups, so the group really shown first becomes the
        // current one.
        if (j == 0)
            m_currentGroup = g;
        next = g + 1;
        const GroupChannels* group = listGroup.at(g);
        names[j]->setText(group->name);
        names[j]->show();
        if (spacers[j])
            spacers[j]->changeSize(40, 20, QSizePolicy::Maximum, QSizePolicy::Minimum);
        for (int k = 0; k < GroupChannels::placeCount && k < group->channels.size(); ++k) {
            const QPair<InputTypes, int> place = group->channels.at(k);
            if (place.first == TypeNone || place.second == -1)
                continue;
            BaseValueWidget* tile = mode.bars
                ? static_cast<BaseValueWidget*>(new wValueBar(ui->viewWidget))
                : static_cast<BaseValueWidget*>(new wValue(ui->viewWidget));
            if (mainWindow)
                tile->installEventFilter(mainWindow);
            // Coloured by place number, the same index the trend uses for its curves, so a tile
            // matches its curve even when places before it are empty.
            if (k < palette.size())
                tile->setColor(palette.at(k));
            // An unknown channel gives null; the tile is still made, only without any Ustavka.
            cParrentChannel* channel = cChannelNumbering::getChannelFromChannelIndex(place);
            if (channel) {
                cRankedLocker locker(&mListUstvok);
                for (Ustavka* u : qAsConst(listUstavok))
                    if (u && u->getChannel() == channel)
                        tile->addUst(u);
            }
            tile->setChanType(place.first);
            tile->setChannel(channel);
            tile->ustStateChanged(true);
            m_tiles.append(tile);
            const QPoint cell = cDisplayRules::tileCell(mode.bars, j, k);
            grid->addWidget(tile, cell.y(), cell.x());
            // Connected before refresh(), so that a render signal from this first refresh reaches
            // the shadow too.
            connect(tile, &BaseValueWidget::updateRender, m_shadow, &cShadowFrame::invalidate);
            tile->refresh();
        }
    }
    ui->horizontalLayout_11->invalidate();

    if (!mode.bars) {
        // rowCount() grows by one with each spacer, so the loop ends at 9 rows: a grid of 4 rows
        // gets spacers in rows 4 to 8. Equal stretches then keep a tile's height from depending on
        // how many there are.
        while (grid->rowCount() <= 8)
            grid->addItem(new QSpacerItem(0, 10, QSizePolicy::Maximum, QSizePolicy::Minimum),
                grid->rowCount(), 0);
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->setRowStretch(r, 1);
        for (int c = 0; c < grid->columnCount(); c += 2)
            grid->setColumnStretch(c, 1);
    } else {
        for (int c = 0; c < grid->columnCount(); ++c)
            if (c % 5 != 4)
                grid->setColumnStretch(c, 1);
    }

    // Arrows appear only if there are groups beyond those shown: from 2 enabled groups when one is
    // shown, from 4 when three are.
    const bool arrows
        = (mode.groupsShown == 1 && enabled > 1) || (mode.groupsShown == 3 && enabled > 3);
    ui->prevButton->setVisible(arrows);
    ui->nextButton->setVisible(arrows);

    const int period = cDisplayRules::groupCycleMs(cycle);
    if (period != 0) {
        // A running timer with the same period is left alone, or each rebuild would start its
        // countdown again. A period of 0 stops the rotation.
        if (!m_rotation.isActive() || m_rotation.interval() != period)
            m_rotation.start(period);
    } else if (m_rotation.isActive()) {
        m_rotation.stop();
    }
}

void groupViewWidget::updateElements()
{
    for (BaseValueWidget* tile : qAsConst(m_tiles))
        tile->updateForm();
}

// Starts the search one past the current group in the given direction, 1 or -1. With fewer than
// two enabled groups there is nowhere to go, and with Display 0 or 4 it takes more than three.
void groupViewWidget::step(int direction)
{
    const QList<bool> flags = enabledFlags();
    const int enabled = cDisplayRules::enabledCount(flags);
    if (enabled < 2)
        return;
    if ((systemOptions.Display & ~4) == 0 && enabled <= 3)
        return;
    m_currentGroup = cDisplayRules::findEnabled(flags, m_currentGroup + direction, direction);
    QPushButton* arrow = direction > 0 ? ui->nextButton : ui->prevButton;
    arrow->unsetCursor();
    showGroupChanged();
}

// Painting is off during the rebuild so that the half-filled grid is not seen. The signal comes
// last because reinitViewWidget() may still move m_currentGroup to an enabled group, and listeners
// need the final index.
void groupViewWidget::showGroupChanged()
{
    setUpdatesEnabled(false);
    reinitViewWidget();
    setUpdatesEnabled(true);
    emit curGroupChanged(m_currentGroup);
}

void groupViewWidget::on_nextButton_clicked()
{
    step(1);
}

void groupViewWidget::on_prevButton_clicked()
{
    step(-1);
}

// A bad index or a null or disabled group is ignored, and the current group stays. Choosing the
// group already shown still rebuilds and emits.
void groupViewWidget::setGroup(int num)
{
    if (num < 0 || num >= listGroup.size() || !listGroup.at(num) || !listGroup.at(num)->enabled)
        return;
    m_currentGroup = num;
    showGroupChanged();
}
