// Every screen of the recorder, reached as the operator reaches it on a
// seeded data folder with the slot-module simulator, judged by the screen
// rules (support/ScreenCheck.h): texts drawn, everything inside its parent
// and the window, no overlapping siblings, every picture loaded. The
// pictures of the same screens: tools/screens (scripts/screens.sh).
#include "support/ScreenTable.h"
#include "support/TempRoot.h"

#include <QTranslator>
#include <QtTest>

#include <memory>

class tst_screencheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void untranslatedBox();
    void screens_data();
    void screens();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<ScreenRig> m_rig;
};

void tst_screencheck::initTestCase()
{
    m_root = std::make_unique<TempRoot>();
    QVERIFY(m_root->isValid());
    m_rig = std::make_unique<ScreenRig>(m_root->file(QStringLiteral("data")));
}

void tst_screencheck::cleanupTestCase()
{
    m_rig.reset();
    m_root.reset();
}

void tst_screencheck::untranslatedBox()
{
    // Without Qt's Russian texts the archive repair's question asks in
    // English, and the rule says so.
    QList<QTranslator*> removed;
    for (QTranslator* t : qApp->findChildren<QTranslator*>())
        if (QCoreApplication::removeTranslator(t))
            removed << t;
    QVERIFY2(!removed.isEmpty(), "no translation was installed");
    ScreenCase box;
    for (const ScreenCase& c : ScreenTable::screens())
        if (c.name == QLatin1String("box-fix-archive"))
            box = c;
    QVERIFY(box.reach);
    if (m_rig->edition() != box.edition)
        QVERIFY2(m_rig->start(box.edition), qPrintable(m_rig->errorString()));
    QList<ScreenCheck::Finding> found;
    const bool reached = box.reach(*m_rig, [&](QWidget* screen) {
        found = ScreenTable::waitFilled(box, screen);
        found += ScreenTable::check(box, screen);
    });
    for (QTranslator* t : removed)
        QCoreApplication::installTranslator(t);
    QVERIFY(reached);
    QStringList english;
    for (const ScreenCheck::Finding& f : ScreenCheck::matching(found, "english button"))
        english << f.detail;
    english.sort();
    QCOMPARE(english, QStringList({ QStringLiteral("\"No\""), QStringLiteral("\"Yes\"") }));
}

void tst_screencheck::screens_data()
{
    QTest::addColumn<int>("index");
    const QList<ScreenCase> all = ScreenTable::screens();
    // The standard edition first, then the steel edition: one restart.
    for (int edition : { 0, 1 })
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i).edition == edition)
                QTest::newRow(qPrintable(all.at(i).name)) << i;
}

void tst_screencheck::screens()
{
    QFETCH(int, index);
    const ScreenCase c = ScreenTable::screens().at(index);
    if (m_rig->edition() != c.edition)
        QVERIFY2(m_rig->start(c.edition), qPrintable(m_rig->errorString()));

    QList<ScreenCheck::Finding> found;
    bool visited = false;
    const bool reached = c.reach(*m_rig, [&](QWidget* screen) {
        visited = true;
        found = ScreenTable::waitFilled(c, screen);
        found += ScreenTable::check(c, screen);
    });
    QVERIFY2(reached && visited, "the screen was not reached");

    // Faults known and left to their own fix are marked, one by one; the
    // rest must be none.
    QList<KnownFault> known;
    for (const KnownFault& k : ScreenTable::knownFaults())
        if (k.screen == c.name || k.screen == QLatin1String("*"))
            known << k;
    QStringList unexpected;
    for (const ScreenCheck::Finding& f : found) {
        bool isKnown = false;
        for (const KnownFault& k : known)
            isKnown = isKnown || (f.rule == k.rule && f.where.contains(k.where));
        if (!isKnown)
            unexpected << f.text();
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    for (const KnownFault& k : known) {
        const QList<ScreenCheck::Finding> still = ScreenCheck::matching(found, k.rule, k.where);
        if (k.intermittent && still.isEmpty())
            continue;
        QEXPECT_FAIL("", qPrintable(k.item), Continue);
        QVERIFY2(still.isEmpty(), qPrintable(ScreenCheck::lines(still).join(QLatin1Char('\n'))));
    }
}

QTEST_MAIN(tst_screencheck)
#include "tst_screencheck.moc"
