/*
 * Lets the operator arrange the tiles and markers of a diagram over its picture by touch. All
 * edits go to the copy m_work: applying assigns it to the diagram, while the back button drops it.
 * Tiles are described by four parallel lists and markers by two; a widget is tied to its entry by
 * the number in its object name. The event filter therefore writes a moved or stretched widget
 * back under that number, and a deletion rebuilds the widgets so that names and list positions
 * agree again. The widgets are children of frameMain, so stored positions are relative to it.
 */
#include "GUI/mnemoElementSettingsDialog.h"

#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Grafika/MetkaUst.h"
#include "Grafika/Models/cMnemoLayout.h"
#include "Grafika/ValueForm.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"
#include "Usb/cMnemoPictures.h"
#include "ui_mnemoElementSettingsDialog.h"

#include <QIcon>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Both prefixes are written into object names and read back by the event filter and the delete
// button, so a widget named otherwise loses the link to its entry.
const QString tilePrefix = QStringLiteral("Value");
const QString markerPrefix = QStringLiteral("Ust");

// The number after the prefix of a widget's object name; -1 without one.
int widgetNumber(const QString& name, const QString& prefix)
{
    const int at = name.indexOf(prefix);
    if (at < 0)
        return -1;
    bool ok = false;
    // For "Value12" the prefix ends at 5 and the rest reads as 12; a bare "Value" or trailing
    // letters leave ok false.
    const int k = name.mid(at + prefix.size()).toInt(&ok);
    return ok ? k : -1;
}

} // namespace

mnemoElementSettingsDialog::mnemoElementSettingsDialog(Mnemoschema* diagram, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::mnemoElementSettingsDialog)
    , m_diagram(diagram)
{
    ui->setupUi(this);
    if (m_diagram)
        m_work = *m_diagram;

    const QString picture = cMnemoPictures::existingPicture(m_work.fileName);
    ui->frameMain->setStyleSheet(picture.isEmpty()
            ? QString()
            : cMnemoPictures::borderImageSheet(QStringLiteral("frameMain"), picture));
    ui->label->setText(m_work.name);
    ui->prevButton->setIcon(QIcon(QStringLiteral("./left.png")));
    ui->nextButton->setIcon(QIcon(QStringLiteral("./right.png")));

    auto* menu = new QMenu(QStringLiteral("Menu"), this);
    menu->setFont(QFont(QStringLiteral("Open Sans"), 14));
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(91, 119, 143); margin: 1px; border: 1px solid "
        "rgb(24,41,57); }\nQMenu::item { height: 40px; color: white; font-family: \"Open Sans\"; "
        "}\nQMenu::item:selected { background-color: rgb(24,41,57); }"));
    menu->addAction(
        QStringLiteral("Барграф"), this, &mnemoElementSettingsDialog::addChannelValueBar);
    menu->addAction(
        QStringLiteral("Значение 1"), this, &mnemoElementSettingsDialog::addChannelValueForm);
    menu->addAction(
        QStringLiteral("Значение 2"), this, &mnemoElementSettingsDialog::addChannelValueWidget);
    menu->addAction(QStringLiteral("Уставка"), this, &mnemoElementSettingsDialog::addUstElement);
    ui->AddButton->setMenu(menu);

    reinitChanLabels();
    reinitUstLabels();

    // The header's date and time tick as on the screen it stands for, not
    // the form's "Date" and "Time".
    connect(&m_clock, &cClockTimer::timeout, this, &mnemoElementSettingsDialog::showClock);
    m_clock.start(1000);
    showClock();
}

mnemoElementSettingsDialog::~mnemoElementSettingsDialog()
{
    m_clock.stop();
}

void mnemoElementSettingsDialog::showClock()
{
    const QDateTime now = cClock::currentDateTime();
    int date = 0;
    int time = 0;
    {
        // Only the two format numbers are read under the lock; it is released before the labels
        // are touched.
        cRankedLocker lock(&mSysOpt);
        date = systemOptions.DateFormatIndex;
        time = systemOptions.TimeFormatIndex;
    }
    ui->date_label->setText(now.toString(dateFormat(date)));
    ui->time_label->setText(now.toString(timeFormat(time)));
}

// ---------------------------------------------------------------------------
// Tiles and markers

void mnemoElementSettingsDialog::reinitChanLabels()
{
    for (BaseValueWidget* tile : qAsConst(m_tiles)) {
        tile->close();
        delete tile;
    }
    // The list must be empty before the loop, since placeTile takes each tile's colour from the
    // number of tiles already in it.
    m_tiles.clear();
    for (int i = 0; i < m_work.widgetTypes.size(); ++i)
        createTile(i);
}

void mnemoElementSettingsDialog::createTile(int i)
{
    switch (m_work.widgetTypes.value(i, WidgetTypes(-1))) {
    case WidgetValueForm:
        addValueForm(i);
        break;
    case WidgetValue:
        addValueWidget(i);
        break;
    case WidgetValueBar:
        addValueBar(i);
        break;
    }
    // Any other kind draws nothing.
}

void mnemoElementSettingsDialog::addValueBar(int i)
{
    placeTile(new wValueBar(ui->frameMain, false), i);
}

void mnemoElementSettingsDialog::addValueForm(int i)
{
    placeTile(new ValueForm(ui->frameMain, false), i);
}

void mnemoElementSettingsDialog::addValueWidget(int i)
{
    placeTile(new wValue(ui->frameMain, false), i);
}

void mnemoElementSettingsDialog::placeTile(BaseValueWidget* tile, int i)
{
    tile->setGeometry(m_work.channelsRect.value(i));
    tile->setText(QStringLiteral("Эл ") + QString::number(i), QStringLiteral("MW/h"));
    tile->setObjectName(tilePrefix + QString::number(i));
    tile->installEventFilter(this);
    tile->setStyleSheet(QStringLiteral("QWidget:focus {color: red;}"));
    tile->setFocusPolicy(Qt::ClickFocus);
    const QList<QColor>& palette = systemOptions.channelColors;
    // Colours repeat in the order of drawing: with 8 colours the tenth tile finds 9 tiles in the
    // list and takes colour 1. Kinds that draw nothing use up no colour. The test also keeps the
    // remainder from dividing by zero.
    if (!palette.isEmpty())
        tile->setColor(palette.at(m_tiles.size() % palette.size()));
    tile->setIgnoreConditions(true);
    m_tiles.append(tile);
    // A child added while the dialog is already on screen stays hidden until it is shown.
    tile->show();
}

MetkaUst* mnemoElementSettingsDialog::makeMarker(int i)
{
    auto* marker = new MetkaUst(ui->frameMain);
    marker->setObjectName(markerPrefix + QString::number(i));
    marker->setIdentificator(QStringLiteral("Уставка ") + QString::number(i));
    return marker;
}

void mnemoElementSettingsDialog::reinitUstLabels()
{
    for (MetkaUst* marker : qAsConst(m_markers)) {
        marker->hide();
        delete marker;
    }
    m_markers.clear();
    for (int i = 0; i < m_work.ustavki.size(); ++i) {
        MetkaUst* marker = makeMarker(i);
        marker->setStyleSheet(QStringLiteral(
            "QWidget {background-color: rgba(0,0,0,0);} QWidget:focus {color: red;}"));
        marker->setFocusPolicy(Qt::ClickFocus);
        const QPoint at = m_work.ustavkiPos.value(i);
        // Only a marker's position is stored; its size stays the one it was built with.
        marker->setGeometry(at.x(), at.y(), marker->width(), marker->height());
        marker->installEventFilter(this);
        m_markers.append(marker);
        marker->show();
    }
}

// ---------------------------------------------------------------------------
// The add menu

void mnemoElementSettingsDialog::addTileEntry(WidgetTypes kind)
{
    if (m_work.channels.size() >= cMnemoLayout::maxTiles)
        return;
    // Taken before the appends, this is the new entry's index: after three tiles it is 3 and the
    // widget becomes "Value3". Each of the four lists must grow by one, or later tiles would read
    // a neighbour's values.
    const int n = m_work.channels.size();
    m_work.channels.append(-1);
    m_work.types.append(TypeNone);
    m_work.channelsRect.append(cMnemoLayout::newTileRect());
    m_work.widgetTypes.append(kind);
    createTile(n);
}

void mnemoElementSettingsDialog::addChannelValueBar()
{
    addTileEntry(WidgetValueBar);
}

void mnemoElementSettingsDialog::addChannelValueForm()
{
    addTileEntry(WidgetValueForm);
}

void mnemoElementSettingsDialog::addChannelValueWidget()
{
    addTileEntry(WidgetValue);
}

void mnemoElementSettingsDialog::addUstElement()
{
    if (m_work.ustavki.size() >= cMnemoLayout::maxMarkers)
        return;
    const int n = m_work.ustavki.size();
    m_work.ustavki.append(-1);
    m_work.ustavkiPos.append(cMnemoLayout::newPosition());
    MetkaUst* marker = makeMarker(n);
    marker->setStyleSheet(QStringLiteral(
        "QWidget {background-color: rgba(0,0,0,0);} QLabel:focus #Identificator{ color: red;}"));
    const QPoint at = cMnemoLayout::newPosition();
    marker->setGeometry(at.x(), at.y(), marker->width(), marker->height());
    marker->installEventFilter(this);
    m_markers.append(marker);
    marker->show();
}

// ---------------------------------------------------------------------------
// Touch

bool mnemoElementSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QString name = watched->objectName();
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool marker = name.contains(markerPrefix);
    if (!widget || !(name.contains(tilePrefix) || marker))
        return QDialog::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressed = true;
        // Only tiles can be stretched; a marker is just moved, wherever it is pressed. The choice
        // is made at the press and holds until the release.
        m_resize = !marker
            && cMnemoLayout::inStretchCorner(
                widget->mapFromGlobal(mouse->globalPos()), widget->size());
        // Global coordinates are used because the widget moves under the finger, and a point in
        // its own coordinates would shift with it.
        m_last = mouse->globalPos();
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint touch = mouse->globalPos();
        if (!m_pressed || touch == m_last)
            break;
        if (m_resize) {
            widget->resize(cMnemoLayout::stretched(
                widget->size(), touch - m_last, widget->minimumSize(), widget->maximumSize()));
        } else {
            // The new position depends on the touch point and the widget's size alone, not on
            // where the widget was grabbed.
            widget->move(
                cMnemoLayout::centredAt(ui->frameMain->mapFromGlobal(touch), widget->size()));
        }
        // The reference point follows every step, so each change counts once: touches 10 and then
        // 12 pixels away from the press pass 10 and then 2 to stretched().
        m_last = touch;
        break;
    }
    case QEvent::MouseButtonRelease: {
        m_pressed = false;
        m_resize = false;
        if (marker) {
            const int k = widgetNumber(name, markerPrefix);
            // The copy is updated once, at the end of the drag. A number without an entry, or -1,
            // is ignored.
            if (k >= 0 && k < m_work.ustavkiPos.size())
                m_work.ustavkiPos[k] = widget->pos();
        } else {
            const int k = widgetNumber(name, tilePrefix);
            if (k >= 0 && k < m_work.channelsRect.size())
                m_work.channelsRect[k] = widget->geometry();
        }
        // Selection happens on release and stays until another widget is released or the delete
        // button clears it.
        m_selected = widget;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Buttons

void mnemoElementSettingsDialog::on_DeleteButton_clicked()
{
    if (!m_selected)
        return;
    const QString name = m_selected->objectName();
    if (name.startsWith(markerPrefix)) {
        const int k = widgetNumber(name, markerPrefix);
        if (k >= 0) {
            // Later entries move up: without entry 1 the old 2 and 3 become 1 and 2, while their
            // widgets carry the old names until the rebuild. Each list is checked by itself, so a
            // shorter one is not indexed past its end.
            if (k < m_work.ustavki.size())
                m_work.ustavki.removeAt(k);
            if (k < m_work.ustavkiPos.size())
                m_work.ustavkiPos.removeAt(k);
            m_selected = nullptr;
            reinitUstLabels();
        }
    } else {
        const int k = widgetNumber(name, tilePrefix);
        if (k >= 0) {
            if (k < m_work.channels.size())
                m_work.channels.removeAt(k);
            if (k < m_work.types.size())
                m_work.types.removeAt(k);
            if (k < m_work.channelsRect.size())
                m_work.channelsRect.removeAt(k);
            if (k < m_work.widgetTypes.size())
                m_work.widgetTypes.removeAt(k);
            // Cleared first, because the rebuild deletes the widget it points to.
            m_selected = nullptr;
            reinitChanLabels();
        }
    }
    m_selected = nullptr;
}

void mnemoElementSettingsDialog::on_ApplyButton_clicked()
{
    // The diagram is written only here, so closing the dialog any other way leaves it as it was.
    if (m_diagram)
        m_diagram->assignContent(m_work);
    accept();
}

void mnemoElementSettingsDialog::on_BackButton_clicked()
{
    reject();
}
