#include "Grafika/cShadowFrame.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QtTest>

// The cached shadow against the graphics effect it stands in for.
class tst_shadowframe : public QObject
{
    Q_OBJECT
private slots:
    void looksLikeTheEffect_data();
    void looksLikeTheEffect();
    void followsAndCaches();
    void followsThePanelsTiles();
};

namespace {

// How a shadow looks: blur, offset, and the colour (invalid: the effect's
// own default colour, which the frame is then given explicitly).
struct Look
{
    qreal blur = 5;
    QPointF offset { 2, 2 };
    QColor color = Qt::black;
};

QImage scene(bool effect, const QString& style, const QRect& place, const Look& look)
{
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("QWidget#parent { background: white; }"));
    parent.setObjectName(QStringLiteral("parent"));
    parent.resize(240, 160);
    QWidget* label = nullptr;
    if (style.isEmpty()) {
        label = new QWidget(&parent);
        for (int i = 0; i < 3; ++i) {
            auto* tile = new QLabel(QString::number(i), label);
            tile->setStyleSheet(QStringLiteral("background: rgb(21,159,133);"));
            tile->setGeometry(i * 40, 0, 32, place.height());
        }
    } else {
        label = new QLabel(QStringLiteral("12.5"), &parent);
        label->setStyleSheet(style);
    }
    label->setGeometry(place);
    if (effect) {
        auto* shadow = new QGraphicsDropShadowEffect(label);
        shadow->setBlurRadius(look.blur);
        if (look.color.isValid())
            shadow->setColor(look.color);
        shadow->setOffset(look.offset);
        label->setGraphicsEffect(shadow);
    } else {
        // The effect's default colour as Qt documents it.
        cShadowFrame::attach(label, look.blur, look.offset,
            look.color.isValid() ? look.color : QColor(63, 63, 63, 180));
    }
    parent.show();
    return parent.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void tst_shadowframe::looksLikeTheEffect_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QColor>("color");
    const QColor black(Qt::black);
    QTest::newRow("opaque tile") << QStringLiteral("background: rgb(21,159,133); color: white;")
                                 << 5.0 << QPointF(2, 2) << black;
    QTest::newRow("rounded corners")
        << QStringLiteral("background: rgb(0,0,255); border-radius: 8px; color: white;") << 5.0
        << QPointF(2, 2) << black;
    // The panel: a clear area whose tiles cast the shadow.
    QTest::newRow("clear panel of tiles") << QString() << 5.0 << QPointF(2, 2) << black;
    // The menu's left panel: blur 6 to the right only, in the effect's
    // default translucent grey.
    QTest::newRow("menu panel, default colour")
        << QStringLiteral("background: rgb(14, 210, 226);") << 6.0 << QPointF(2, 0) << QColor();
}

void tst_shadowframe::looksLikeTheEffect()
{
    QFETCH(QString, style);
    QFETCH(qreal, blur);
    QFETCH(QPointF, offset);
    QFETCH(QColor, color);
    const Look look { blur, offset, color };
    const QRect place(30, 40, 120, 50);
    const QImage effect = scene(true, style, place, look);
    const QImage cached = scene(false, style, place, look);
    QCOMPARE(cached.size(), effect.size());
    if (qEnvironmentVariableIsSet("SHADOW_DUMP")) {
        effect.save(QStringLiteral("/tmp/i31-effect-%1.png").arg(QTest::currentDataTag()));
        cached.save(QStringLiteral("/tmp/i31-cached-%1.png").arg(QTest::currentDataTag()));
    }
    int worst = 0;
    int differing = 0;
    for (int y = 0; y < effect.height(); ++y)
        for (int x = 0; x < effect.width(); ++x) {
            const QRgb a = effect.pixel(x, y), b = cached.pixel(x, y);
            const int d = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                qAbs(qBlue(a) - qBlue(b)));
            worst = qMax(worst, d);
            differing += d > 2;
        }
    // The shadow is there (darker than white beside the tile's lower right
    // corner) and the same as the effect's up to rounding.
    const QPoint beside = offset.y() > 0 ? QPoint(place.left() + 12, place.bottom() + 3)
                                         : QPoint(place.right() + 3, place.top() + 20);
    QVERIFY(qRed(cached.pixel(beside)) < 250);
    QVERIFY2(differing == 0,
        qPrintable(QStringLiteral("%1 pixels differ, at most by %2").arg(differing).arg(worst)));
}

void tst_shadowframe::followsAndCaches()
{
    QWidget parent;
    parent.resize(300, 200);
    auto* tile = new QLabel(QStringLiteral("1.0"), &parent);
    tile->setStyleSheet(QStringLiteral("background: gray;"));
    tile->setGeometry(10, 10, 100, 40);
    cShadowFrame* frame = cShadowFrame::attach(tile);
    QCOMPARE(cShadowFrame::attach(tile), frame);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTRY_COMPARE(frame->rebuildCount(), 1);
    QVERIFY(frame->isVisible());
    QVERIFY(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(frame->geometry().contains(tile->geometry()));

    // Value changes repaint the tile, not the shadow image.
    for (int i = 0; i < 20; ++i) {
        tile->setText(QString::number(i));
        tile->repaint();
    }
    QCOMPARE(frame->rebuildCount(), 1);

    tile->move(50, 60);
    QVERIFY(frame->geometry().contains(tile->geometry()));
    tile->resize(120, 40);
    frame->repaint();
    QCOMPARE(frame->rebuildCount(), 2);
    frame->invalidate();
    frame->repaint();
    QCOMPARE(frame->rebuildCount(), 3);

    tile->hide();
    QVERIFY(!frame->isVisible());
    tile->show();
    QVERIFY(frame->isVisible());

    QPointer<cShadowFrame> watch(frame);
    delete tile;
    QTRY_VERIFY(watch.isNull());
}

void tst_shadowframe::followsThePanelsTiles()
{
    // A clear panel casts the shadow of its tiles: when the layout moves or
    // hides a tile, the shadow must not stay where the tile was.
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("QWidget#parent { background: white; }"));
    parent.setObjectName(QStringLiteral("parent"));
    parent.resize(300, 240);
    auto* panel = new QWidget(&parent);
    panel->setGeometry(20, 20, 200, 200);
    auto* upper = new QLabel(QStringLiteral("1"), panel);
    upper->setStyleSheet(QStringLiteral("background: gray;"));
    upper->setGeometry(0, 0, 200, 60);
    auto* lower = new QLabel(QStringLiteral("2"), panel);
    lower->setStyleSheet(QStringLiteral("background: gray;"));
    lower->setGeometry(0, 120, 200, 60);
    cShadowFrame* frame = cShadowFrame::attach(panel);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTRY_COMPARE(frame->rebuildCount(), 1);
    const auto shadeBelowLowerTile = [&] {
        parent.repaint();
        const QImage shown = parent.grab().toImage();
        // Just below where the lower tile was.
        return QColor(shown.pixel(120, 20 + 183)).lightness() < 250;
    };
    QVERIFY(shadeBelowLowerTile());
    lower->hide();
    QVERIFY(!shadeBelowLowerTile());
    lower->show();
    lower->move(0, 70);
    QVERIFY(!shadeBelowLowerTile());
    // A tile added later casts its shadow too.
    auto* third = new QLabel(QStringLiteral("3"), panel);
    third->setStyleSheet(QStringLiteral("background: gray;"));
    third->setGeometry(0, 120, 200, 60);
    third->show();
    QVERIFY(shadeBelowLowerTile());
}

QTEST_MAIN(tst_shadowframe)
#include "tst_shadowframe.moc"
