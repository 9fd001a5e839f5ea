#pragma once

#include <QDialog>

#include <functional>

// Where the main screen gets the dialogs of subsystems that are built apart:
// the settings dialog of one channel, the archive viewer (standard and steel
// edition) and the event messages window. Each subsystem registers its
// creator once; without one, the button or tile that would open it does
// nothing. The main window runs the dialog modally and deletes it.
class cMainScreenDialogs
{
public:
    // kind and index as in a group place (kind 6: the counter of analog input
    // index); null when there is no dialog for that channel.
    using ChannelDialog = std::function<QDialog*(int kind, int index, QWidget* parent)>;
    using Dialog = std::function<QDialog*(QWidget* parent)>;

    static void setChannelDialog(ChannelDialog make);
    static void setArchiveDialog(Dialog make);
    static void setSteelArchiveDialog(Dialog make);
    static void setMessagesDialog(Dialog make);
    // The program's own dialogs for all four.
    static void useStandardDialogs();

    static QDialog* channelDialog(int kind, int index, QWidget* parent);
    static QDialog* archiveDialog(QWidget* parent);
    static QDialog* steelArchiveDialog(QWidget* parent);
    static QDialog* messagesDialog(QWidget* parent);
};
