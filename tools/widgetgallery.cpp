// Shows the touch widgets alone on the screen, with sample channels, for
// pictures of them (under Xvfb with tools/screenshot):
//     widgetgallery tiles|keyboard|math
// Runs in a temporary working directory that is also the platform root, with
// sample marker and backspace pictures drawn there; ends after 60 s.
#include "Channels/cParrentChannel.h"
#include "GUI/keyboard.h"
#include "GUI/mathKeyboard.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/ValueForm.h"
#include "Grafika/wButtonStyled.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// A setpoint that only reports what it is given.
class SampleSetpoint : public QObject
{
    Q_OBJECT
public:
    SampleSetpoint(int mode, double level, bool output)
        : look { mode, output, level }
    {
    }
    BaseValueWidget::SetpointLook look;
signals:
    void stateChanged(bool);
};

void drawMarker(const QString& file, bool high)
{
    QImage image(48, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(high ? QColor(28, 32, 154) : QColor(225, 115, 27));
    p.setPen(Qt::NoPen);
    const QPolygon arrow = high ? QPolygon({ QPoint(0, 2), QPoint(12, 8), QPoint(0, 14) })
                                : QPolygon({ QPoint(0, 8), QPoint(12, 2), QPoint(12, 14) });
    p.drawPolygon(arrow);
    p.fillRect(12, 7, 36, 2, p.brush());
    image.save(file);
}

void attach(BaseValueWidget* tile, SampleSetpoint* s)
{
    tile->addSetpoint(s, [s] { return s->look; });
    tile->ustStateChanged(true);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (what != "tiles" && what != "keyboard" && what != "math") {
        QTextStream(stderr) << "usage: widgetgallery tiles|keyboard|math\n";
        return 2;
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("RAVELSTOCK_ROOT", dir.path().toLocal8Bit());
    drawMarker("hilim.png", true);
    drawMarker("lowlim.png", false);
    QDir().mkpath("opt");
    {
        QImage back(40, 40, QImage::Format_ARGB32);
        back.fill(Qt::transparent);
        QPainter p(&back);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(8, 20, 34, 20);
        p.drawLine(8, 20, 18, 10);
        p.drawLine(8, 20, 18, 30);
        back.save("opt/backspace.png");
    }

    QWidget screen;
    screen.setStyleSheet("background-color: white;");
    screen.setGeometry(0, 0, 1024, 768);

    cParrentChannel furnace;
    furnace.enabled = true;
    furnace.name = QStringLiteral("Печь 1");
    furnace.units = QStringLiteral("°C");
    furnace.precision = 1;
    furnace.lowerMeasLimit = 0;
    furnace.higherMeasLimit = 1200;
    furnace.currentValue = 734.2;
    cParrentChannel pressure;
    pressure.enabled = true;
    pressure.name = QStringLiteral("Давление");
    pressure.units = QStringLiteral("МПа");
    pressure.precision = 2;
    pressure.currentValue = 62.5;
    SampleSetpoint above(0, 75, false);
    SampleSetpoint below(1, 25, false);

    std::unique_ptr<QDialog> dialog;
    if (what == "tiles") {
        auto* value = new wValue(&screen, true);
        value->setGeometry(40, 40, 300, 50);
        value->setColor(QColor(13, 163, 140));
        value->setChanType(TypeAnalog);
        value->setChannel(&furnace);
        auto* box = new ValueForm(&screen, true);
        box->setGeometry(40, 120, 200, 100);
        box->setColor(QColor(66, 66, 165));
        box->setChanType(TypeAnalog);
        box->setChannel(&pressure);
        auto* bar = new wValueBar(&screen, true);
        bar->setGeometry(400, 40, 120, 500);
        bar->setColor(QColor(232, 76, 61));
        bar->setChanType(TypeAnalog);
        attach(bar, &above);
        attach(bar, &below);
        bar->setChannel(&pressure);
        auto* button = new wButtonStyled(&screen);
        button->setText(QStringLiteral("Канал 1"));
        button->setAlignLeft();
        button->setGeometry(40, 260, 300, 60);
        auto* light = new wButtonStyled(&screen);
        light->setText(QStringLiteral("НАЗАД"));
        light->setColorText(QColor(14, 210, 226));
        light->setColorBg(QColor(240, 240, 240));
        light->setGeometry(40, 340, 300, 60);
        auto* combo = new MyComboBox(&screen);
        combo->addItems({ "Eng.", "Рус." });
        combo->setGeometry(40, 420, 200, 50);
    } else if (what == "keyboard") {
        keyboard::olderprop = QStringLiteral("Печь 1");
        auto* kb = new keyboard(&screen);
        kb->setWarning(QStringLiteral("Введите имя"), false);
        dialog.reset(kb);
    } else {
        mathKeyboard::olderprop = QStringLiteral("sqrt(x1)+x2*2");
        dialog.reset(new mathKeyboard(&screen));
    }
    screen.show();
    if (dialog) {
        dialog->move(108, 142);
        dialog->show();
    }
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}

#include "widgetgallery.moc"
