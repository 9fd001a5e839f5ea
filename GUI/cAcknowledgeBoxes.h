#pragma once

#include "Channels/cAcknowledger.h"

#include <QList>
#include <QObject>
#include <QPointer>

class kvitirovanie;

// Shows setpoint acknowledgements in kvitirovanie boxes: one box per
// switching, shown application-modal without a nested event loop, so a
// setpoint that switches again while its box is open opens a second box on
// top. OK (or Escape) in a box confirms the switching it shows. GUI thread
// only.
class cAcknowledgeBoxes : public QObject, public cAcknowledger
{
    Q_OBJECT

public:
    explicit cAcknowledgeBoxes(QObject* parent = nullptr);
    ~cAcknowledgeBoxes() override;

    void requestAcknowledgement(
        Ustavka* setpoint, const QString& header, const QString& message) override;
    void forget(Ustavka* setpoint) override;

    // The open boxes of a setpoint, the oldest first; boxOf is the newest, or
    // null.
    QList<kvitirovanie*> boxesOf(const Ustavka* setpoint) const;
    kvitirovanie* boxOf(const Ustavka* setpoint) const;
    int openBoxes() const;

private:
    struct Request
    {
        const Ustavka* setpoint;
        QPointer<kvitirovanie> box;
    };
    QList<Request> m_requests; // the open ones, in the order they were opened
};
