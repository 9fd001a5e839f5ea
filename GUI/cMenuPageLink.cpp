/*
 * Joins a page's signals to the link's own through Qt's run-time meta-object when the page's class
 * is unknown, and finds the link again among the page's direct children.
 */
#include "GUI/cMenuPageLink.h"

#include <QMetaMethod>

cMenuPageLink::cMenuPageLink(QWidget* page)
    : QObject(page)
{
}

cMenuPageLink* cMenuPageLink::attachBySignature(QWidget* page)
{
    auto* link = new cMenuPageLink(page);
    const QMetaObject* meta = page->metaObject();
    const auto pass = [&](const char* signature, const QMetaMethod& to) {
        // A signal the page lacks gives -1 and is left unconnected, so no signal is obligatory
        // here.
        const int index = meta->indexOfSignal(signature);
        if (index >= 0)
            connect(page, meta->method(index), link, to);
    };
    pass("back()", QMetaMethod::fromSignal(&cMenuPageLink::back));
    pass("signalToParent(Transaction&)", QMetaMethod::fromSignal(&cMenuPageLink::signalToParent));
    pass("updateEnd()", QMetaMethod::fromSignal(&cMenuPageLink::updateEnd));
    return link;
}

cMenuPageLink* cMenuPageLink::of(const QWidget* page)
{
    return page ? page->findChild<cMenuPageLink*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
