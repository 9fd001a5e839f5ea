/*
 * Feeds all the bytes to one framer in connected mode and collects messages until it reports
 * anything but Complete.
 */
#include "support/PcMessages.h"

QList<cPcLinkMessage> decodePcMessages(const QByteArray& bytes)
{
    cPcLinkFramer framer;
    framer.append(bytes);
    QList<cPcLinkMessage> out;
    cPcLinkMessage m;
    while (framer.next(cPcLinkFramer::Mode::Connected, &m) == cPcLinkFramer::Complete)
        out << m;
    return out;
}
