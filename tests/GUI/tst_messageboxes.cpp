// The panel's message boxes, opened by their own callers: the permission
// check's question and refusal, the archive repair's question and a settings
// page's box. Each is as wide as on the panel whatever the screen (Qt wraps
// at half the screen's width: 400 px here on the 800 px offscreen screen,
// 500 px on the panel), its buttons show their captions only, also under a
// platform style that puts icons on them, and are a finger high. They wrap
// at 520 px, a width Qt itself never gives a box.
#include "Access/cExpertAccess.h"
#include "GUI/cSettingsPage.h"
#include "GUI/cWidgetPrompt.h"
#include "GUI/dMenu.h"
#include "support/AccessRegistry.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A platform style whose dialog buttons carry icons (as on X).
class IconsOnButtons : public QProxyStyle
{
public:
    IconsOnButtons()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* data) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

struct Seen
{
    bool shown = false;
    QString text;
    QSize size;
    QStringList iconed;
    QStringList low;
};

QMessageBox* shownBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Looks at the first box that shows and closes it.
class BoxWatch : public QObject
{
public:
    Seen seen;
    BoxWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QMessageBox* box = shownBox();
            if (!box || seen.shown)
                return;
            seen.shown = true;
            seen.text = box->text();
            seen.size = box->size();
            for (QAbstractButton* b : box->buttons()) {
                if (!b->icon().isNull())
                    seen.iconed << b->text();
                if (b->height() < 40)
                    seen.low << QStringLiteral("%1 %2 px").arg(b->text()).arg(b->height());
            }
            box->done(0);
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

using Open = std::function<void(QWidget* window)>;

} // namespace

Q_DECLARE_METATYPE(Open)

class tst_messageboxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelBoxes_data();
    void panelBoxes();

private:
    std::unique_ptr<TempRoot> m_root;
};

void tst_messageboxes::initTestCase()
{
    QApplication::setStyle(new IconsOnButtons);
}

void tst_messageboxes::init()
{
    m_root = std::make_unique<TempRoot>();
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
}

void tst_messageboxes::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    deleteRegistryObjects();
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    m_root.reset();
}

void tst_messageboxes::panelBoxes_data()
{
    QTest::addColumn<Open>("open");
    QTest::addColumn<QString>("text");
    QTest::newRow("permission question")
        << Open([](QWidget*) { cWidgetPrompt::instance()->askForOtherUser(); })
        << QStringLiteral("У текущего пользователя нет доступа к изменению этих параметров.\n"
                          "Желаете ввести пароль от другого пользователя?");
    QTest::newRow("permission refused")
        << Open([](QWidget*) {
               cWidgetPrompt::instance()->showError(
                   QStringLiteral("У пользователя, соответствующего введенному паролю, нет "
                                  "доступа к изменению этих параметров!"));
           })
        << QStringLiteral("У пользователя, соответствующего введенному паролю, нет доступа к "
                          "изменению этих параметров!");
    QTest::newRow("archive repair") << Open([](QWidget*) {
        auto* menu = new dMenu;
        menu->show();
        for (const char* name : { "bSettings", "bSystem", "bFixArchive" })
            QTest::mouseClick(
                menu->findChild<QAbstractButton*>(QLatin1String(name)), Qt::LeftButton);
    }) << QStringLiteral("Исправить архивы, записанные прежними версиями прибора?");
    QTest::newRow("settings page") << Open([](QWidget* window) {
        std::unique_ptr<QMessageBox> box(
            cSettingsPage::makeBox(window, QMessageBox::Information, QStringLiteral("Ошибка"),
                QStringLiteral("Права пользователя \"ЭКСПЕРТ\" не могут быть изменены!"),
                QMessageBox::Ok));
        box->exec();
    }) << QStringLiteral("Права пользователя \"ЭКСПЕРТ\" не могут быть изменены!");
}

void tst_messageboxes::panelBoxes()
{
    QFETCH(Open, open);
    QFETCH(QString, text);
    auto* window = new QWidget;
    window->resize(1024, 768);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    BoxWatch watch;
    open(window);
    QTRY_VERIFY(watch.seen.shown);
    QCOMPARE(watch.seen.text, text);
    QVERIFY2(watch.seen.iconed.isEmpty(), qPrintable(watch.seen.iconed.join(", ")));
    QVERIFY2(watch.seen.low.isEmpty(), qPrintable(watch.seen.low.join(", ")));
    // Each text is longer than a line of the panel's box.
    QCOMPARE(watch.seen.size.width(), 520);
}

QTEST_MAIN(tst_messageboxes)
#include "tst_messageboxes.moc"
