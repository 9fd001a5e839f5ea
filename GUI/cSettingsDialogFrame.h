#pragma once

#include "Core/InputTypes.h"
#include "Drivers/cClockTimer.h"
#include "Settings/cSettingsSave.h"

#include <QDialog>
#include <QJsonObject>
#include <QMovie>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class cSettingsDialogFrame;
}
class QDataStream;
class QLabel;
class QLineEdit;
class cParrentChannel;
class wButtonStyled;

// The frame every channel settings dialog is built on: the 1024 x 768 modal
// shell (header with product and version, title, clock, busy animation, save
// and exit buttons), the binding of the edited object, the on-screen keyboard
// for text and number fields and the save protocol.
//
// A dialog of one kind derives from it and composes its own Designer form
// (a QWidget form named after the dialog class, holding the kind's controls,
// usually a scroll area and whatever sits beside it):
//
//     analogInputSettingsDialog::analogInputSettingsDialog(int index, QWidget* parent, int group)
//         : cSettingsDialogFrame(kindDescription(), index, parent, group)
//         , ui(new Ui::analogInputSettingsDialog)
//     {
//         setUpForm(ui.get()); // form into the frame, on_* slots, keyboard, scrolling
//         if (!isBound())
//             return; // exec() returns 0 without showing anything
//         withBound([&](cParrentChannel& c) { /* fill the form */ });
//     }
//     void analogInputSettingsDialog::applyForm(cParrentChannel& c, QDataStream& before)
//     { /* the form into c, then c's module settings; "ResetCounter" into before */ }
//
// The keyboard filter goes on the line edits inside the form's scroll areas,
// or on every line edit of the form when it has no scroll area.
//
// setUpForm must be called exactly once, in the derived constructor: it binds
// every on_<object>_<signal> slot of the whole dialog (the frame's too) by
// name. The Kind says the registry kind, the title texts, the pack/unpack of
// one object (run under the list's mutex) and the settings file.
//
// Save (on_saveButton_clicked), in this order: the right (checkPermission(1)
// while ChannelSettingsLock is on), the kind's kindCheck(), applyForm() under
// the list's mutex (through cChannelLists), busy state with the close timer,
// one "ChannelSettings" message to the PC (kind code, index, compact JSON of
// the pack; the kind's own messages first), at level 127 the bulk copies by
// the save button's caption (each target keeps its name; copies are not
// announced), the settings file, a kind 8 / category 0 log line when the file
// was not written, and the close after closeDelayMs.
//
// The object is reached by (kind, index) through cChannelLists every time,
// never kept as a pointer: a list may change under the open dialog, whose
// modal loop keeps the program running. GUI thread only.
class cSettingsDialogFrame : public QDialog
{
    Q_OBJECT

public:
    struct Kind
    {
        InputTypes kind = TypeNone; // registry list and the kind code sent to the PC
        QString titlePrefix; // followed by the object's number
        QString allTitle; // the title while all objects of the kind are edited
        QString settingsFile; // path handed to writeFile and named in the log line
        std::function<int(const QString& path)> writeFile; // 0 written
        std::function<QJsonObject(cParrentChannel&)> pack;
        std::function<bool(cParrentChannel&, const QJsonObject&)> unpack;
        // Keys besides "Name" a bulk copy takes from its target (optional).
        std::function<void(QJsonObject& record, int target)> retarget;
        int closeDelayMs = 2000;
        // False: no save for all channels or a group; index -2 binds nothing.
        bool bulk = true;
        // True: a switched-off object is bound too.
        bool bindsDisabled = false;
        // True: the bound object is found again by identity at every use, so
        // it is followed when its position moves and counts as gone when it
        // has left its list (the PC link adds and deletes channels of kinds
        // whose lists grow and shrink).
        bool followsObject = false;
        // The log line of a failed file write; empty: the default with the path.
        QString failureText;
    };

    // What a save reaches outside the dialog; tests replace them.
    struct Services
    {
        std::function<int()> level; // the panel user's access level
        std::function<bool()> settingsLocked; // ChannelSettingsLock
        std::function<bool(int rights)> permission;
        std::function<void(QByteArray& message)> sendToPc;
        std::function<void(const QString& text, int kind, int category)> log;
        // checkPermission, remoteServer, myLogger and the live options.
        static Services standard();
    };

    ~cSettingsDialogFrame() override;

    // The modal loop's result when an object is bound; 0 at once otherwise.
    int exec() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool isBound() const { return m_binding.index >= 0; }
    int boundIndex() const { return m_binding.index; }
    int groupIndex() const { return m_binding.group; }
    InputTypes kind() const { return m_kind.kind; }
    bool isClosing() const { return m_closeTimer.isActive(); }

    void setServices(Services services) { m_services = std::move(services); }

public slots:
    void DateUpdate();
    void timeoutLoad();
    void on_exitButton_clicked();
    void on_saveButton_clicked();

protected:
    cSettingsDialogFrame(Kind kind, int index, QWidget* parent, int group);
    // A dialog for something that is not a channel (a setpoint): the shell,
    // header, clock and busy animation only. It is always shown, binds and
    // saves in its own way (saveObject) and its exit closes at once.
    cSettingsDialogFrame(const QString& windowTitle, QWidget* parent);

    template <class Form> void setUpForm(Form* form)
    {
        form->setupUi(contentsHost());
        finishForm();
    }

    // Runs fn on the bound object under its list's mutex; false when it is gone.
    bool withBound(const std::function<void(cParrentChannel&)>& fn) const;
    // True while the bound object is still in its list.
    bool boundExists() const;
    // Delete (followsObject kinds): the right as for a save, then takes the
    // bound object out of its list, tells the PC ("DeleteChannel", kind, the
    // position it had), rewrites the settings file and closes at once, also
    // during the close delay. False, with nothing changed, when the right was
    // refused or the object had already gone (boundGone() has then run).
    bool deleteBound();
    // A followed object left its list while the dialog was open (found by a
    // save or a delete): a notice, then the dialog closes.
    virtual void boundGone();
    // The box of a refused check or a notice (a test replaces it).
    virtual void showRefusal(const QString& title, const QString& text);

    // The kind's own checks before anything is applied; a refusal shows its
    // own message and returns false.
    virtual bool kindCheck() { return true; }
    // The form into the object (its list's mutex is held), then the object's
    // module settings. Messages the PC gets before "ChannelSettings" go to
    // `before`.
    virtual void applyForm(cParrentChannel& object, QDataStream& before) = 0;
    // The save of a dialog made with the stand-alone constructor.
    virtual void saveObject() { }
    // Captions beside their fields in the grids of a form keep the frame's
    // distance from them (setUpForm does it for the kind's form; a page made
    // later asks for it itself).
    static void spaceCaptions(QWidget* form);
    // Busy animation and the close after ms, restarted by every call; the
    // buttons stay usable (the stand-alone dialogs' close).
    void startCloseDelay(int ms);
    const Services& services() const { return m_services; }

    // The panel user's level now, and the bulk save the caption stands for.
    int currentLevel() const { return m_services.level(); }
    cSettingsSave::Bulk captionBulk() const;

    wButtonStyled* saveButton() const;
    wButtonStyled* exitButton() const;
    QLabel* titleLabel() const;
    QLabel* sideCaption() const;

public:
    // The number or text typed for a field of a number box, applied the way
    // the box reads numbers whatever its locale (also the keyboard rule of
    // pages that a dialog hosts).
    static void applyToSpinBox(QLineEdit* field);

private:
    void buildShell();
    void finishShell();
    bool showable() const { return isBound() || m_standalone; }
    QWidget* contentsHost();
    void finishForm();
    void enterClosing();
    void copyToOthers(const QJsonObject& record);
    void writeSettingsFile();

    std::unique_ptr<Ui::cSettingsDialogFrame> m_frame;
    QWidget* m_contents = nullptr;
    Kind m_kind;
    mutable cSettingsSave::Binding m_binding; // a followed object's position moves
    QPointer<QObject> m_identity; // the bound object of a followsObject kind
    Services m_services;
    QMovie m_movie;
    cClockTimer m_clockTimer;
    cClockTimer m_closeTimer;
    bool m_formSet = false;
    bool m_standalone = false;
};
