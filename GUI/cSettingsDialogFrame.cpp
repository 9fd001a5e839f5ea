/*
 * Runs a settings dialog from binding an object to saving it. The constructor binds a channel and
 * dresses the shell, finishForm() then joins the derived class's form to it, and exec() shows the
 * result only when something is bound or the dialog is stand-alone. A save locks the object
 * through withBound(), applies the form and packs a record, and that same record feeds the PC
 * message and the bulk copies before the file is written. The close timer doubles as the closing
 * state: while it runs, isClosing() holds back a second save.
 */
#include "GUI/cSettingsDialogFrame.h"
#include "ui_cSettingsDialogFrame.h"

#include "Access/cExpertAccess.h"
#include "Access/checkPermission.h"
#include "Channels/cChannelLists.h"
#include "Channels/cListChanges.h"
#include "Channels/cParrentChannel.h"
#include "CommunicatePC/cPcLinkCodec.h"
#include "CommunicatePC/cPcLinkMessages.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/GroupChannels.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/keyboard.h"
#include "Grafika/guiFunctions.h"
#include "Grafika/wButtonStyled.h"

#include "Grafika/cMessageBox.h"
#include <QDataStream>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The same colour as the background in buildShell()'s style sheet; the button captions match the
// frame only while both agree.
const QColor frameColour(14, 210, 226);

} // namespace

// Each function looks at its global when it is called, not here, so a dialog made before the
// server, logger or access object exists uses them once they do. Without an access object the
// level is 0.
cSettingsDialogFrame::Services cSettingsDialogFrame::Services::standard()
{
    Services s;
    s.level = [] { return expertAccess ? int(expertAccess->panelLogin().second) : 0; };
    s.settingsLocked = [] {
        cRankedLocker lock(&mSysOpt);
        return systemOptions.ChannelSettingsLock;
    };
    s.permission = [](int rights) { return checkPermission(rights); };
    s.sendToPc = [](QByteArray& message) {
        if (remoteServer)
            remoteServer->writeSocketTCP(message);
    };
    s.log = [](const QString& text, int kind, int category) {
        if (myLogger)
            myLogger->addMess(text, kind, category);
    };
    return s;
}

cSettingsDialogFrame::cSettingsDialogFrame(Kind kind, int index, QWidget* parent, int group)
    : QDialog(parent)
    , m_frame(new Ui::cSettingsDialogFrame)
    , m_kind(std::move(kind))
    , m_services(Services::standard())
{
    buildShell();
    m_frame->labelNumChannel->setText(m_kind.allTitle);

    // A kind without bulk saves is bound with level 0 and group -1, so neither the user's level
    // nor the group can turn its save into one for several channels.
    const int level = m_kind.bulk ? m_services.level() : 0;
    const int size = cChannelLists::channelCount(m_kind.kind);
    // The callback answers whether the object at a position may be edited and, for followed kinds,
    // also notes its identity while the list is locked.
    m_binding
        = cSettingsSave::bind(level, index, m_kind.bulk ? group : -1, size, [this](int position) {
              bool on = false;
              cChannelLists::withChannel(m_kind.kind, position, [&](cParrentChannel& c) {
                  on = c.enabled || m_kind.bindsDisabled;
                  if (m_kind.followsObject)
                      m_identity = dynamic_cast<QObject*>(&c);
              });
              return on;
          });
    // A followed object that is no QObject, or is already destroyed, leaves the identity null and
    // could not be found again, so the binding is dropped.
    if (isBound() && m_kind.followsObject && !m_identity)
        m_binding = cSettingsSave::Binding();
    // An unbound dialog stops here with no timers started; exec() will return 0.
    if (!isBound())
        return;
    m_frame->saveButton->setText(cSettingsSave::caption(m_binding.bulk));
    // Titles count from 1: index 0 is shown as number 1.
    if (m_binding.numbered)
        m_frame->labelNumChannel->setText(m_kind.titlePrefix + QString::number(index + 1));
    finishShell();
}

cSettingsDialogFrame::cSettingsDialogFrame(const QString& windowTitle, QWidget* parent)
    : QDialog(parent)
    , m_frame(new Ui::cSettingsDialogFrame)
    , m_services(Services::standard())
    , m_standalone(true)
{
    buildShell();
    setWindowTitle(windowTitle);
    finishShell();
}

void cSettingsDialogFrame::buildShell()
{
    // The shell is set up on an inner widget, so the generated set-up binds
    // no slot yet: setUpForm binds every slot of the dialog once.
    auto* shell = new QWidget(this);
    m_frame->setupUi(shell);
    // Set after setupUi, and equal to the #frameShell selector in the style sheet below, which
    // would otherwise not colour the shell.
    shell->setObjectName(QStringLiteral("frameShell"));
    shell->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    setMinimumSize(1024, 768);
    setMaximumSize(1024, 768);
    setWindowTitle(QStringLiteral("НАСТРОЙКИ КАНАЛА"));
    setStyleSheet(
        QStringLiteral("QDialog, QWidget#frameShell {background-color: rgb(14, 210, 226);}"));
    m_frame->load->hide();
}

void cSettingsDialogFrame::finishShell()
{
    m_frame->name->setText(QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));
    m_frame->saveButton->setColorText(frameColour);
    m_frame->saveButton->setColorBg(Qt::white);
    m_frame->exitButton->setColorText(frameColour);
    m_frame->exitButton->setColorBg(Qt::white);
    m_movie.setFileName(QStringLiteral("./load2.gif"));
    m_frame->load->setMovie(&m_movie);
    // One shot, so the close comes once per start and isActive() means that a close is pending.
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &cClockTimer::timeout, this, &cSettingsDialogFrame::timeoutLoad);
    connect(&m_clockTimer, &cClockTimer::timeout, this, &cSettingsDialogFrame::DateUpdate);
    m_clockTimer.start(1000);
    // The clock from the start, not the form's sample time for a second.
    DateUpdate();
}

// The timers are stopped and cut off before the members go, so no tick reaches a dialog that is
// partly destroyed. The destructor is defined here because unique_ptr needs the complete Ui type
// to delete it.
cSettingsDialogFrame::~cSettingsDialogFrame()
{
    m_closeTimer.stop();
    m_clockTimer.stop();
    disconnect(&m_closeTimer, nullptr, this, nullptr);
    disconnect(&m_clockTimer, nullptr, this, nullptr);
}

// Makes the empty widget the kind's form is set up on. Qt's parent owns it, and it may be made
// once per dialog.
QWidget* cSettingsDialogFrame::contentsHost()
{
    Q_ASSERT(!m_contents);
    m_contents = new QWidget(m_frame->frameContents);
    m_frame->frameContents->layout()->addWidget(m_contents);
    return m_contents;
}

void cSettingsDialogFrame::finishForm()
{
    // A second run would connect the named slots again, and one click on save would then run the
    // save twice.
    Q_ASSERT(!m_formSet);
    m_formSet = true;
    // The kind's form named its top widget after the dialog class; that name
    // belongs to the dialog.
    setObjectName(m_contents->objectName());
    m_contents->setObjectName(QStringLiteral("kindForm"));
    // Slots are matched by the object names of child widgets, so this must follow the set-up of
    // both the shell and the form.
    QMetaObject::connectSlotsByName(this);
    if (!showable())
        return;
    spaceCaptions(m_contents);
    const QList<QScrollArea*> areas = m_contents->findChildren<QScrollArea*>();
    for (QScrollArea* area : areas) {
        // Dragging with the left button, which a touch also produces, scrolls the list.
        QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
        setTouchScrollBar(area->verticalScrollBar());
        fitListToItsRows(area);
        // The search goes through all levels, so it also finds the line edits inside number boxes.
        // A field found twice through nested scroll areas still has the filter once.
        const QList<QLineEdit*> fields = area->findChildren<QLineEdit*>();
        for (QLineEdit* field : fields)
            field->installEventFilter(this);
    }
    if (areas.isEmpty()) {
        const QList<QLineEdit*> fields = m_contents->findChildren<QLineEdit*>();
        for (QLineEdit* field : fields)
            field->installEventFilter(this);
    }
}

void cSettingsDialogFrame::spaceCaptions(QWidget* form)
{
    // Between a caption and its field: the style's 6 px left a long caption's
    // last letter 7 px from the field's edge.
    const QList<QGridLayout*> grids = form->findChildren<QGridLayout*>();
    // The gap is only ever widened; a grid already spaced further apart keeps its own value.
    for (QGridLayout* grid : grids)
        if (grid->horizontalSpacing() < captionGap)
            grid->setHorizontalSpacing(captionGap);
}

cSettingsSave::Bulk cSettingsDialogFrame::captionBulk() const
{
    // The button's text is the stored choice: the constructor writes it with caption() and it is
    // read back here, so changing the text changes which channels a save reaches.
    return cSettingsSave::bulkOf(m_frame->saveButton->text());
}

int cSettingsDialogFrame::exec()
{
    if (!showable())
        return 0;
    return QDialog::exec();
}

// Kinds with fixed lists are reached by position, followed ones by identity. A false result means
// fn did not run.
bool cSettingsDialogFrame::withBound(const std::function<void(cParrentChannel&)>& fn) const
{
    if (!isBound())
        return false;
    if (!m_kind.followsObject)
        return cChannelLists::withChannel(m_kind.kind, m_binding.index, fn);
    return cChannelLists::withObject(
        m_kind.kind, m_identity.data(), [&](int position, cParrentChannel& object) {
            // The position is refreshed before fn runs, so later users of the index, such as the
            // PC message, name the present place. An object bound at 5 is found at 4 after the
            // channel at 2 was deleted, and the index becomes 4.
            m_binding.index = position;
            fn(object);
        });
}

bool cSettingsDialogFrame::boundExists() const
{
    // For a followed object this also brings the stored position up to date.
    return withBound([](cParrentChannel&) {});
}

void cSettingsDialogFrame::boundGone()
{
    // The notice runs its own event loop, in which a pending close timer could close the dialog
    // underneath it.
    m_closeTimer.stop();
    showRefusal(QStringLiteral("Канал удалён"),
        QStringLiteral("Канал был удалён, пока были открыты его настройки. "
                       "Настройки не были применены."));
    close();
}

void cSettingsDialogFrame::showRefusal(const QString& title, const QString& text)
{
    cMessageBox::information(this, title, text, QMessageBox::Ok);
}

bool cSettingsDialogFrame::deleteBound()
{
    Q_ASSERT(m_kind.followsObject);
    if (m_services.settingsLocked() && !m_services.permission(cExpertAccess::RightChannels))
        return false;
    // Removal and the search for the position are one call, so the position reported below is the
    // one the object really had.
    const int position
        = isBound() ? cChannelLists::removeObject(m_kind.kind, m_identity.data()) : -1;
    if (position < 0) {
        boundGone();
        return false;
    }
    cListChanges::channelRemoved(m_kind.kind, position);
    // The index keeps the last position, while the cleared identity marks that no object stands
    // behind it any more.
    m_binding.index = position;
    m_identity.clear();
    QByteArray message
        = cPcLinkCodec::message("DeleteChannel", qint32(m_kind.kind), qint32(position));
    m_services.sendToPc(message);
    // Written after the removal, so the file no longer holds the object.
    writeSettingsFile();
    m_closeTimer.stop();
    close();
    return true;
}

void cSettingsDialogFrame::writeSettingsFile()
{
    // A kind without a writer skips the file; any result but 0 counts as a failure and is logged.
    if (m_kind.writeFile && m_kind.writeFile(m_kind.settingsFile) != 0) {
        m_services.log(m_kind.failureText.isEmpty()
                ? cSettingsSave::fileFailureText(m_kind.settingsFile)
                : m_kind.failureText,
            cLogger::KindError, cLogger::CategoryFailure);
    }
}

wButtonStyled* cSettingsDialogFrame::saveButton() const
{
    return m_frame->saveButton;
}

wButtonStyled* cSettingsDialogFrame::exitButton() const
{
    return m_frame->exitButton;
}

QLabel* cSettingsDialogFrame::titleLabel() const
{
    return m_frame->labelNumChannel;
}

QLabel* cSettingsDialogFrame::sideCaption() const
{
    return m_frame->nameSubMenu;
}

void cSettingsDialogFrame::DateUpdate()
{
    m_frame->date_time->setText(clockText(cClock::currentDateTime()));
}

void cSettingsDialogFrame::timeoutLoad()
{
    close();
}

void cSettingsDialogFrame::on_exitButton_clicked()
{
    // A channel dialog ignores the exit once its delayed close is running; a stand-alone one may
    // be closed during the delay.
    if (m_standalone || !isClosing())
        close();
}

bool cSettingsDialogFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The class name is compared exactly, so classes derived from QLineEdit do not open the
    // keyboard, and a disabled field does not either.
    if (event->type() == QEvent::MouseButtonRelease
        && qstrcmp(watched->metaObject()->className(), "QLineEdit") == 0
        && watched->property("enabled").toString() == QLatin1String("true")) {
        auto* field = static_cast<QLineEdit*>(watched);
        keyboard::editField(field, this);
        // The field may be the inner editor of a number box, whose value has to follow the typed
        // text.
        applyToSpinBox(field);
    }
    return QDialog::eventFilter(watched, event);
}

void cSettingsDialogFrame::applyToSpinBox(QLineEdit* field)
{
    // The panel runs with the Russian locale, whose number boxes read only
    // "," as the decimal sign; the keyboard types ".". Both are taken, and a
    // text that is no number leaves the box's value as it was.
    QString text = field->text().trimmed();
    // Both signs become "." for the C locale: "2,5" is read as 2.5, and a box with one decimal and
    // a Russian locale shows "2,5" again.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    if (auto* box = qobject_cast<QDoubleSpinBox*>(field->parent())) {
        const double v = QLocale::c().toDouble(text, &ok);
        if (ok)
            box->setValue(v); // bounded by the box
        // The field is rewritten from the box even when the text was refused, so what is shown is
        // what the box holds: 12 typed into a box limited to 10 reads 10.
        field->setText(box->locale().toString(box->value(), 'f', box->decimals()));
    } else if (auto* box = qobject_cast<QSpinBox*>(field->parent())) {
        // Whole numbers only: "2,5" arrives as "2.5", fails here and leaves the box unchanged.
        const int v = QLocale::c().toInt(text, &ok);
        if (ok)
            box->setValue(v);
        field->setText(QString::number(box->value()));
    }
}

void cSettingsDialogFrame::on_saveButton_clicked()
{
    if (m_standalone) {
        saveObject();
        return;
    }
    // Refuses a click that arrives while the close of an earlier save is pending.
    if (!isBound() || isClosing())
        return;
    // 1. The right, asked only while the channel settings are locked.
    if (m_services.settingsLocked() && !m_services.permission(cExpertAccess::RightChannels))
        return;
    // 2. The kind's checks.
    if (!kindCheck())
        return;
    // 3-4. The form into the live object and its module; the record of what
    // was applied is packed under the same lock.
    QByteArray before;
    QJsonObject record;
    QDataStream stream(&before, QIODevice::WriteOnly);
    // Fixed to the link's stream version, so the bytes do not depend on the default of the Qt in
    // use.
    stream.setVersion(cPcLinkCodec::streamVersion);
    // Packing follows applyForm(), so the record holds what the object took from the form, not
    // what the form asked for.
    const bool applied = withBound([&](cParrentChannel& object) {
        applyForm(object, stream);
        record = m_kind.pack(object);
    });
    if (!applied) {
        // The object left its list while the dialog was open.
        if (m_kind.followsObject)
            boundGone();
        // Nothing has been sent or written at this point, and the buttons stay usable.
        return;
    }
    // 5. Busy until the close.
    enterClosing();
    // 6. One message to the PC.
    QByteArray message = cPcLinkMessages::channelSettings(
        before, "ChannelSettings", int(m_kind.kind), m_binding.index, record);
    // withBound() has just refreshed the index, so a followed object is announced at its present
    // position.
    m_services.sendToPc(message);
    // 7. Copies for all channels or a group, only at the quality-control level.
    if (m_services.level() == cSettingsSave::qualityLevel)
        copyToOthers(record);
    // 8. The settings file; the list mutexes are all released here.
    writeSettingsFile();
}

void cSettingsDialogFrame::enterClosing()
{
    // Both buttons are shut before the message, the copies and the file, so the save cannot be
    // started again from the dialog.
    m_frame->saveButton->setEnabled(false);
    m_frame->exitButton->setEnabled(false);
    startCloseDelay(m_kind.closeDelayMs);
}

void cSettingsDialogFrame::startCloseDelay(int ms)
{
    m_movie.start();
    m_frame->load->show();
    m_closeTimer.start(ms);
}

void cSettingsDialogFrame::copyToOthers(const QJsonObject& record)
{
    const cSettingsSave::Bulk bulk = captionBulk();
    const GroupChannels* group = nullptr;
    if (bulk == cSettingsSave::Bulk::Group) {
        // The group list is checked now because the group number was taken when the dialog was
        // built.
        if (m_binding.group < 0 || m_binding.group >= listGroup.size())
            return;
        group = listGroup.at(m_binding.group);
    }
    const QVector<int> targets = cSettingsSave::bulkTargets(
        bulk, m_kind.kind, cChannelLists::channelCount(m_kind.kind), m_binding.index, group);
    for (int target : targets) {
        // Each target is locked by its own call, so the list is free between two copies; a target
        // that cannot be reached is passed over.
        cChannelLists::withChannel(m_kind.kind, target, [&](cParrentChannel& object) {
            QJsonObject copy = cSettingsSave::withName(record, object.name);
            // Runs on this target's copy, so its changes do not carry over to the next target or
            // to the record.
            if (m_kind.retarget)
                m_kind.retarget(copy, target);
            m_kind.unpack(object, copy);
        });
    }
}
