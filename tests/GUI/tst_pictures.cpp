// The program's own pictures, installed by scripts/install-pictures.sh into a
// working directory that is also the platform root, reach every screen that
// reads them.
#include "GUI/MnemoSchemWidget.h"
#include "GUI/groupViewWidget.h"
#include "GUI/mathKeyboard.h"
#include "Grafika/cMarker.h"
#include "support/TempRoot.h"

#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

// Gives the script's exit code, or -1 when it did not start, ran over 30 seconds or crashed, so
// such an end can't pass for an expected 0 or 2.
int installPictures(const QStringList& arguments)
{
    QProcess script;
    script.start(QStringLiteral("bash"),
        QStringList { QStringLiteral(RAVELSTOCK_SOURCE_DIR "/scripts/install-pictures.sh") }
            + arguments);
    if (!script.waitForFinished(30000))
        return -1;
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

// False for a missing button as well as for an empty icon.
bool arrowsDrawn(QWidget& screen)
{
    for (const char* name : { "prevButton", "nextButton" }) {
        auto* arrow = screen.findChild<QPushButton*>(name);
        if (!arrow || arrow->icon().isNull())
            return false;
    }
    return true;
}

} // namespace

class tst_pictures : public QObject
{
    Q_OBJECT

private slots:
    void everyReaderGetsItsPicture();
    void scriptRefusesBadArguments();
};

void tst_pictures::everyReaderGetsItsPicture()
{
    TempRoot root;
    QVERIFY(root.isValid());
    // Runs before any screen is built, so the pictures are in place when the constructors look for
    // them.
    QCOMPARE(installPictures({ root.path(), root.path() }), 0);

    groupViewWidget panel;
    QVERIFY(arrowsDrawn(panel));
    MnemoSchemWidget diagram;
    QVERIFY(arrowsDrawn(diagram));

    mathKeyboard keys;
    auto* backspace = keys.findChild<QPushButton*>("pushButton_backspace");
    QVERIFY(backspace && !backspace->icon().isNull());

    QWidget tile;
    for (bool high : { true, false }) {
        // The marker lives for one turn of the loop and so goes before its parent tile.
        cMarker marker(50, high, &tile);
        QVERIFY(marker.label());
        QVERIFY(!marker.label()->pixmap(Qt::ReturnByValue).isNull());
        // 16 pixels high: the marker label's height.
        QCOMPARE(marker.label()->pixmap(Qt::ReturnByValue).height(), 16);
    }

    // A relative path: it is found only while the working directory is the folder the script
    // filled.
    QMovie busy(QStringLiteral("./load2.gif"));
    QVERIFY(busy.isValid());
    QVERIFY(busy.frameCount() > 1);
    // Every frame decodes, up to the last.
    QVERIFY(busy.jumpToFrame(0));
    // Checks n images with n - 1 jumps; a jump after the last frame has no next frame to reach.
    for (int frame = 0; frame < busy.frameCount(); ++frame) {
        QVERIFY2(!busy.currentImage().isNull(), qPrintable(QString::number(frame)));
        if (frame + 1 < busy.frameCount())
            QVERIFY(busy.jumpToNextFrame());
    }
}

void tst_pictures::scriptRefusesBadArguments()
{
    QCOMPARE(installPictures({}), 2);
    // An empty argument is refused like a missing one, with the same code 2.
    QCOMPARE(installPictures({ QString() }), 2);
}

QTEST_MAIN(tst_pictures)
#include "tst_pictures.moc"
