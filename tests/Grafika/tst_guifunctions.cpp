#include "Grafika/guiFunctions.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QtTest>

class tst_guifunctions : public QObject
{
    Q_OBJECT

private slots:
    void widthScaling_data();
    void widthScaling();
    void heightOnlyShrinks();
    void emptyTextOnlyHeight();
    void referenceCells();
    void pixelSizedFont();
    void mainWindowLookup();
};

namespace {
QLabel* makeLabel(const QString& text, int width, int height, qreal points = 12)
{
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    label->setGeometry(0, 0, width, height);
    return label;
}
qreal textWidth(QWidget* w, const QString& text)
{
    return QFontMetricsF(w->font()).horizontalAdvance(text);
}
} // namespace

void tst_guifunctions::widthScaling_data()
{
    QTest::addColumn<qreal>("ratio"); // widget width / text width
    QTest::addColumn<bool>("changes");
    QTest::newRow("twice as wide grows") << 2.0 << true;
    QTest::newRow("1.11 keeps") << 1.11 << false;
    QTest::newRow("1.2 keeps") << 1.2 << false;
    QTest::newRow("narrower shrinks") << 0.5 << true;
}

void tst_guifunctions::widthScaling()
{
    QFETCH(qreal, ratio);
    QFETCH(bool, changes);
    const QString text = QStringLiteral("Температура");
    QScopedPointer<QLabel> probe(makeLabel(text, 100, 1000));
    const int width = qRound(textWidth(probe.data(), text) * ratio);
    QScopedPointer<QLabel> label(makeLabel(text, width, 1000));
    const float r = float(width / textWidth(label.data(), text));
    adjustText(label.data(), 0);
    if (changes)
        QCOMPARE(label->font().pointSizeF(), qreal(r * 12.0));
    else
        QCOMPARE(label->font().pointSizeF(), 12.0);
}

void tst_guifunctions::heightOnlyShrinks()
{
    const QString text = QStringLiteral("12.5");
    QScopedPointer<QLabel> label(makeLabel(text, 10, 10));
    const qreal twice = 2 * textWidth(label.data(), text);
    label->setGeometry(0, 0, int(twice), QFontMetricsF(label->font()).height());
    adjustText(label.data(), 0);
    // Doubled for the width, then cut back so that one line fits the height.
    QVERIFY(label->font().pointSizeF() < 24.0);
    QVERIFY(QFontMetricsF(label->font()).height() <= label->height() + 1);

    QScopedPointer<QLabel> tall(makeLabel(text, 10, 500));
    tall->setGeometry(0, 0, int(textWidth(tall.data(), text) * 1.1), 500);
    adjustText(tall.data(), 0);
    QCOMPARE(tall->font().pointSizeF(), 12.0);
}

void tst_guifunctions::emptyTextOnlyHeight()
{
    QScopedPointer<QLabel> label(makeLabel(QString(), 300, 4));
    adjustText(label.data(), 0);
    QVERIFY(label->font().pointSizeF() < 12.0);
    QScopedPointer<QLabel> roomy(makeLabel(QString(), 300, 400));
    adjustText(roomy.data(), 0);
    QCOMPARE(roomy->font().pointSizeF(), 12.0);
}

void tst_guifunctions::referenceCells()
{
    QScopedPointer<QLabel> label(makeLabel(QString(), 10, 1000));
    const QString cells(8, QChar(0xD09C));
    label->setGeometry(0, 0, int(2 * textWidth(label.data(), cells)), 1000);
    adjustText(label.data(), 8);
    QVERIFY(label->font().pointSizeF() > 20.0);
}

void tst_guifunctions::pixelSizedFont()
{
    QScopedPointer<QLabel> label(new QLabel(QStringLiteral("value")));
    QFont f = label->font();
    f.setPixelSize(20);
    label->setFont(f);
    label->setGeometry(0, 0, 1000, 1000);
    adjustText(label.data(), 0);
    QVERIFY(label->font().pixelSize() > 20);
}

void tst_guifunctions::mainWindowLookup()
{
    QCOMPARE(getMainWindow(), nullptr);
    QWidget other;
    other.setObjectName(QStringLiteral("NotMain"));
    QCOMPARE(getMainWindow(), nullptr);
    QWidget main;
    main.setObjectName(QStringLiteral("MainWindow"));
    QCOMPARE(getMainWindow(), &main);
}

QTEST_MAIN(tst_guifunctions)
#include "tst_guifunctions.moc"
