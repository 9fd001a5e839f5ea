#pragma once

#include "CommunicatePC/cPcLinkFramer.h"

#include <QByteArray>
#include <QList>

// The messages in bytes the recorder sent to the PC, decoded as the PC's side
// reads them (stops at the first incomplete or unknown one).
QList<cPcLinkMessage> decodePcMessages(const QByteArray& bytes);
