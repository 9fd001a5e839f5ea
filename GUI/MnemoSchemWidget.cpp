/*
 * Builds the view of one diagram from the shared list listMnemoChemas. reinit() is the way in: it
 * drops the old widgets, picks the diagram under the list's lock, sets picture and name, then has
 * the tiles and lamps created as children of the picture widget. m_current, a pointer into the
 * list that is not owned here, and m_currentIndex carry the choice between calls. updateLabels()
 * only refreshes the widgets that exist, so a changed diagram needs a new reinit().
 */
#include "MnemoSchemWidget.h"
#include "ui_MnemoSchemWidget.h"

#include "Channels/cChannelNumbering.h"
#include "Core/registry.h"
#include "Grafika/MetkaUst.h"
#include "Grafika/Models/cDisplayRules.h"
#include "Grafika/ValueForm.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"
#include "Usb/cMnemoPictures.h"

#include <QIcon>

MnemoSchemWidget::MnemoSchemWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::MnemoSchemWidget)
{
    ui->setupUi(this);
    ui->frame->raise();
    ui->prevButton->setIcon(QIcon(QStringLiteral("./left.png")));
    ui->nextButton->setIcon(QIcon(QStringLiteral("./right.png")));
    // Comes after setupUi(), since it fills the form's widgets; m_currentIndex is still 0 here.
    reinit(-2);
}

MnemoSchemWidget::~MnemoSchemWidget() = default;

QString MnemoSchemWidget::shownName() const
{
    return ui->Name->text();
}

QString MnemoSchemWidget::picturePathFor(const QString& fileName)
{
    // The name comes from the settings file or the PC link and goes into a
    // style sheet: only a plain file of the pictures folder is taken.
    return cMnemoPictures::existingPicture(fileName);
}

void MnemoSchemWidget::clearTiles()
{
    // The tiles are deleted at once, not through deleteLater(), so a pointer taken from tiles() is
    // dead after a rebuild.
    for (BaseValueWidget* tile : qAsConst(m_tiles)) {
        tile->close();
        delete tile;
    }
    m_tiles.clear();
}

void MnemoSchemWidget::clearLamps()
{
    for (MetkaUst* lamp : qAsConst(m_lamps)) {
        lamp->close();
        delete lamp;
    }
    m_lamps.clear();
}

void MnemoSchemWidget::reinit(int d)
{
    ui->Name->clear();
    clearTiles();
    clearLamps();
    int count = 0;
    {
        // The lock covers only the choice of index and pointer; the widgets are built after it is
        // released.
        cRankedLocker locker(&mListMnemoChemas);
        count = listMnemoChemas.size();
        if (count == 0) {
            m_current = nullptr;
            return;
        }
        m_currentIndex = cDisplayRules::mnemoIndex(d, m_currentIndex, count);
        m_current = listMnemoChemas.at(m_currentIndex);
    }
    if (!m_current)
        return;
    m_picture = picturePathFor(m_current->fileName);
    if (m_picture.isEmpty())
        ui->mnemoSchema->setStyleSheet(QStringLiteral("background-color:white;"));
    else
        ui->mnemoSchema->setStyleSheet(
            cMnemoPictures::borderImageSheet(QStringLiteral("mnemoSchema"), m_picture));
    ui->Name->setText(m_current->name);
    reinitChanLabels();
    reinitUstLabels();
    // Tiles are new after each rebuild, so the filter is installed again. The walk goes up the
    // parents to the object named "MainWindow"; with no such ancestor the tiles get no filter.
    for (QObject* o = parent(); o; o = o->parent()) {
        if (o->objectName() == QLatin1String("MainWindow")) {
            for (BaseValueWidget* tile : qAsConst(m_tiles))
                tile->installEventFilter(o);
            break;
        }
    }
}

void MnemoSchemWidget::reinitChanLabels()
{
    clearTiles();
    if (!m_current)
        return;
    const QList<QColor> palette = systemOptions.channelColors;
    const Mnemoschema& m = *m_current;
    for (int i = 0; i < m.channels.size(); ++i) {
        BaseValueWidget* tile = nullptr;
        // The lists beside m.channels may be shorter than it: value() then falls back to a
        // ValueForm tile, an empty rectangle or TypeNone instead of reading past the end.
        switch (m.widgetTypes.value(i, WidgetValueForm)) {
        case WidgetValueForm:
            tile = new ValueForm(ui->mnemoSchema, true);
            break;
        case WidgetValue:
            tile = new wValue(ui->mnemoSchema, true);
            break;
        case WidgetValueBar:
            tile = new wValueBar(ui->mnemoSchema, true);
            break;
        }
        // Kinds the diagram editor never makes get no tile.
        if (!tile)
            continue;
        tile->setGeometry(m.channelsRect.value(i));
        // Colours repeat when there are more elements than colours: with 10 colours, element 12
        // takes colour 2. The empty check also keeps the modulo from dividing by zero.
        if (!palette.isEmpty())
            tile->setColor(palette.at(i % palette.size()));
        const InputTypes kind = m.types.value(i, TypeNone);
        tile->setChanType(kind);
        tile->setChannel(cChannelNumbering::getChannelFromChannelIndex(kind, m.channels.at(i)));
        m_tiles.append(tile);
        tile->show();
    }
}

void MnemoSchemWidget::reinitUstLabels()
{
    clearLamps();
    if (!m_current)
        return;
    const Mnemoschema& m = *m_current;
    for (int i = 0; i < m.ustavki.size(); ++i) {
        auto* lamp = new MetkaUst(ui->mnemoSchema);
        lamp->setObjectName(QStringLiteral("Ust") + QString::number(i));
        const QPoint pos = m.ustavkiPos.value(i);
        // A diagram stores only a lamp's position; the size stays the lamp's own.
        lamp->setGeometry(pos.x(), pos.y(), lamp->width(), lamp->height());
        const int index = m.ustavki.at(i);
        Ustavka* ust = nullptr;
        {
            cRankedLocker locker(&mListUstvok);
            // An index of -1 or one past the list leaves ust null: the lamp is still shown, but
            // without a setpoint.
            if (index >= 0 && index < listUstavok.size())
                ust = listUstavok.at(index);
        }
        if (ust)
            lamp->setUstavka(ust);
        m_lamps.append(lamp);
        lamp->show();
    }
}

void MnemoSchemWidget::updateLabels()
{
    for (BaseValueWidget* tile : qAsConst(m_tiles))
        tile->updateForm();
    for (MetkaUst* lamp : qAsConst(m_lamps))
        lamp->updateForm();
}

bool MnemoSchemWidget::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

void MnemoSchemWidget::on_prevButton_clicked()
{
    reinit(m_currentIndex - 1);
}

void MnemoSchemWidget::on_nextButton_clicked()
{
    reinit(m_currentIndex + 1);
}
