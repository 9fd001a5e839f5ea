#pragma once

#include "LookupTable/Transaction.h"

#include <QObject>
#include <QWidget>

#include <type_traits>

// What the menu hears of the page it hosts, whatever the page's class: the
// page's back() and, where the page has them, signalToParent(Transaction&)
// and updateEnd(). A child of the page, so it goes with it. cMenuPages
// attaches one to every page it makes.
class cMenuPageLink : public QObject
{
    Q_OBJECT
public:
    // Links a page of a known class; its signals are checked at build time.
    template <class Page> static cMenuPageLink* attach(Page* page);
    // Links a page made outside the table of page classes (a creator set by a
    // test), whose class is not known here: its signals found by signature.
    static cMenuPageLink* attachBySignature(QWidget* page);
    // The page's link, null when it has none.
    static cMenuPageLink* of(const QWidget* page);

signals:
    void back();
    void signalToParent(Transaction& t);
    void updateEnd();

private:
    explicit cMenuPageLink(QWidget* page);

    template <class Page, class = void> struct HasTransactions : std::false_type
    {
    };
    template <class Page>
    struct HasTransactions<Page, std::void_t<decltype(&Page::signalToParent)>> : std::true_type
    {
    };
    template <class Page, class = void> struct HasUpdateEnd : std::false_type
    {
    };
    template <class Page>
    struct HasUpdateEnd<Page, std::void_t<decltype(&Page::updateEnd)>> : std::true_type
    {
    };
};

template <class Page> cMenuPageLink* cMenuPageLink::attach(Page* page)
{
    auto* link = new cMenuPageLink(page);
    connect(page, &Page::back, link, &cMenuPageLink::back);
    if constexpr (HasTransactions<Page>::value)
        connect(page, &Page::signalToParent, link, &cMenuPageLink::signalToParent);
    if constexpr (HasUpdateEnd<Page>::value)
        connect(page, &Page::updateEnd, link, &cMenuPageLink::updateEnd);
    return link;
}
