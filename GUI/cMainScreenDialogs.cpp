#include "cMainScreenDialogs.h"

#include "GUI/archiveDialog.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/dSettings.h"
#include "GUI/steelArchiveDialog.h"

namespace {

cMainScreenDialogs::ChannelDialog& channelMaker()
{
    static cMainScreenDialogs::ChannelDialog make;
    return make;
}

cMainScreenDialogs::Dialog& maker(int which)
{
    static cMainScreenDialogs::Dialog makers[3];
    return makers[which];
}

enum { Archive, SteelArchive, Messages };

QDialog* run(const cMainScreenDialogs::Dialog& make, QWidget* parent)
{
    return make ? make(parent) : nullptr;
}

} // namespace

void cMainScreenDialogs::setChannelDialog(ChannelDialog make)
{
    channelMaker() = std::move(make);
}

void cMainScreenDialogs::setArchiveDialog(Dialog make)
{
    maker(Archive) = std::move(make);
}

void cMainScreenDialogs::setSteelArchiveDialog(Dialog make)
{
    maker(SteelArchive) = std::move(make);
}

void cMainScreenDialogs::setMessagesDialog(Dialog make)
{
    maker(Messages) = std::move(make);
}

QDialog* cMainScreenDialogs::channelDialog(int kind, int index, QWidget* parent)
{
    return channelMaker() ? channelMaker()(kind, index, parent) : nullptr;
}

QDialog* cMainScreenDialogs::archiveDialog(QWidget* parent)
{
    return run(maker(Archive), parent);
}

QDialog* cMainScreenDialogs::steelArchiveDialog(QWidget* parent)
{
    return run(maker(SteelArchive), parent);
}

QDialog* cMainScreenDialogs::messagesDialog(QWidget* parent)
{
    return run(maker(Messages), parent);
}

void cMainScreenDialogs::useStandardDialogs()
{
    // A touched value tile opens its channel's settings dialog.
    setChannelDialog([](int kind, int index, QWidget* parent) {
        return cChannelDialogs::make(kind, index, parent);
    });
    // The archive button of the main screen opens the archive viewer; in the
    // steel edition the measurement archive.
    setArchiveDialog([](QWidget* parent) { return new ::archiveDialog(parent); });
    setSteelArchiveDialog([](QWidget* parent) { return new ::steelArchiveDialog(parent); });
    // The messages button and the menu's diagnostics page open the messages window.
    setMessagesDialog([](QWidget* parent) { return new dSettings(parent); });
}
