#include "cAcknowledgeBoxes.h"

#include "Channels/Ustavka.h"
#include "kvitirovanie.h"

cAcknowledgeBoxes::cAcknowledgeBoxes(QObject* parent)
    : QObject(parent)
{
}

cAcknowledgeBoxes::~cAcknowledgeBoxes()
{
    if (Ustavka::acknowledger() == this)
        Ustavka::setAcknowledger(nullptr);
    for (const QPointer<kvitirovanie>& box : qAsConst(m_boxes))
        delete box.data();
}

void cAcknowledgeBoxes::requestAcknowledgement(
    Ustavka* setpoint, const QString& header, const QString& message)
{
    kvitirovanie* box = boxOf(setpoint);
    if (!box) {
        // No parent: a top-level box above whatever screen is shown.
        box = new kvitirovanie(nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        m_boxes.insert(setpoint, box);
        const QPointer<Ustavka> watched(setpoint);
        // Closed by OK or by Escape: either way the operator has seen it.
        connect(box, &QDialog::finished, this, [this, box, setpoint, watched](int) {
            if (m_boxes.value(setpoint) == box)
                m_boxes.remove(setpoint);
            if (watched)
                watched->operatorAcknowledged();
        });
    }
    box->showInfo(message, header);
    // show(), not exec(): the caller is a timer slot and must return at once.
    box->show();
    box->raise();
    box->activateWindow();
}

void cAcknowledgeBoxes::forget(Ustavka* setpoint)
{
    // The box stays for the operator to read; it confirms nothing any more.
    m_boxes.remove(setpoint);
}

kvitirovanie* cAcknowledgeBoxes::boxOf(const Ustavka* setpoint) const
{
    return m_boxes.value(setpoint).data();
}

int cAcknowledgeBoxes::openBoxes() const
{
    int n = 0;
    for (const QPointer<kvitirovanie>& box : m_boxes)
        n += box ? 1 : 0;
    return n;
}
