#pragma once

#include "Channels/cAcknowledger.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class kvitirovanie;

// Shows setpoint acknowledgements in kvitirovanie boxes: at most one box per
// setpoint, shown application-modal without a nested event loop, so a setpoint
// that switches again while its box is open only refreshes that box. OK in a
// box confirms the setpoint's last switching. GUI thread only.
class cAcknowledgeBoxes : public QObject, public cAcknowledger
{
    Q_OBJECT

public:
    explicit cAcknowledgeBoxes(QObject* parent = nullptr);
    ~cAcknowledgeBoxes() override;

    void requestAcknowledgement(
        Ustavka* setpoint, const QString& header, const QString& message) override;
    void forget(Ustavka* setpoint) override;

    // The open box of a setpoint, or null.
    kvitirovanie* boxOf(const Ustavka* setpoint) const;
    int openBoxes() const;

private:
    QHash<const Ustavka*, QPointer<kvitirovanie>> m_boxes;
};
