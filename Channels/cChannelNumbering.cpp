/*
 * Builds the texts of the channel pickers and resolves a kind and index to a live channel. The
 * list is one line for no choice followed by blocks of fixed size in a set order, so a text's
 * place in the list is its position number. Both jobs reach the channels through cChannelLists.
 */
#include "Channels/cChannelNumbering.h"

#include "Channels/cChannelLists.h"
#include "Channels/cParrentChannel.h"
#include "Core/cSystemOptions.h"

namespace {

QString placeholderText()
{
    return QStringLiteral("ОТСУТСТВУЕТ");
}

// Appends the block of one kind: a text per channel, then placeholders up to
// the block's size, so that every later position stays where it is whatever
// the list holds.
void appendBlock(QStringList& out, InputTypes kind, int blockSize, const QString& tag,
    const QString& separator, bool withState)
{
    // Shared by the callback and the padding loop: an analog block with 20 channels gets 4
    // placeholders, and channels beyond blockSize are left out.
    int added = 0;
    cChannelLists::forEachChannel(kind, [&](int index, cParrentChannel& channel) {
        if (added >= blockSize)
            return;
        QString text = channel.name + QStringLiteral(" (") + tag + QString::number(index + 1);
        // The bracket opened above is closed by the separator in one form, "Name (AIn1) | ВКЛ.",
        // and by the lone bracket in the other, "Name (Math1)".
        if (withState) {
            text
                += separator + (channel.enabled ? QStringLiteral("ВКЛ.") : QStringLiteral("ОТКЛ."));
        } else {
            text += QLatin1Char(')');
        }
        out << text;
        ++added;
    });
    for (; added < blockSize; ++added)
        out << placeholderText();
}

} // namespace

QStringList cChannelNumbering::formChannelsList(const cSystemOptions& options, bool withoutOutputs)
{
    QStringList out;
    // Takes position 0, which makes the first analog input position 1.
    out << QStringLiteral("НЕ ВЫБРАН");
    const QString bar = QStringLiteral(") | ");
    appendBlock(out, TypeAnalog, cSystemOptions::analogBlock, QStringLiteral("AIn"), bar, true);
    appendBlock(out, TypeFreq, cSystemOptions::freqBlock, QStringLiteral("Freq"), bar, true);
    // Without outputs all later blocks move down by 24: the first Modbus place is 85 with them and
    // 61 without.
    if (!withoutOutputs)
        appendBlock(
            out, TypeAnalogOut, cSystemOptions::outputBlock, QStringLiteral("AOut"), bar, true);
    if (options.TypeModbusRTU == 2) {
        appendBlock(
            out, TypeModbus, cSystemOptions::modbusBlock, QStringLiteral("Modbus"), bar, true);
    } else {
        for (int i = 0; i < cSystemOptions::modbusBlock; ++i)
            out << placeholderText();
    }
    appendBlock(out, TypeMath, cSystemOptions::mathBlock, QStringLiteral("Math"), QString(), false);
    return out;
}

cParrentChannel* cChannelNumbering::getChannelFromChannelIndex(InputTypes kind, int index)
{
    cParrentChannel* found = nullptr;
    // found stays null unless the callback runs.
    cChannelLists::withChannel(kind, index, [&](cParrentChannel& channel) { found = &channel; });
    return found;
}

cParrentChannel* cChannelNumbering::getChannelFromChannelIndex(QPair<InputTypes, int> channel)
{
    return getChannelFromChannelIndex(channel.first, channel.second);
}
