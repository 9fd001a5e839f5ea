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
    const QList<Request> requests = m_requests;
    m_requests.clear();
    for (const Request& request : requests)
        delete request.box.data();
}

void cAcknowledgeBoxes::requestAcknowledgement(
    Ustavka* setpoint, const QString& header, const QString& message)
{
    // No parent: a top-level box above whatever screen is shown.
    auto* box = new kvitirovanie(nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    m_requests.append({ setpoint, box });
    const QPointer<Ustavka> watched(setpoint);
    // Closed by OK or by Escape: either way the operator has seen it.
    connect(box, &QDialog::finished, this, [this, box, watched](int) {
        for (int i = 0; i < m_requests.size(); ++i) {
            if (m_requests.at(i).box != box)
                continue;
            m_requests.removeAt(i);
            if (watched)
                watched->operatorAcknowledged();
            return;
        }
    });
    box->showInfo(message, header);
    // show(), not exec(): the caller is a timer slot and must return at once.
    box->show();
    box->raise();
    box->activateWindow();
}

void cAcknowledgeBoxes::forget(Ustavka* setpoint)
{
    // The boxes stay for the operator to read; they confirm nothing any more.
    for (int i = m_requests.size() - 1; i >= 0; --i)
        if (m_requests.at(i).setpoint == setpoint)
            m_requests.removeAt(i);
}

QList<kvitirovanie*> cAcknowledgeBoxes::boxesOf(const Ustavka* setpoint) const
{
    QList<kvitirovanie*> boxes;
    for (const Request& request : m_requests)
        if (request.setpoint == setpoint && request.box)
            boxes.append(request.box.data());
    return boxes;
}

kvitirovanie* cAcknowledgeBoxes::boxOf(const Ustavka* setpoint) const
{
    const QList<kvitirovanie*> boxes = boxesOf(setpoint);
    return boxes.isEmpty() ? nullptr : boxes.last();
}

int cAcknowledgeBoxes::openBoxes() const
{
    int n = 0;
    for (const Request& request : m_requests)
        n += request.box ? 1 : 0;
    return n;
}
