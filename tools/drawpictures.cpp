// Draws the pictures the recorder reads from its working directory and from
// /opt, in the panel's colours:
//     drawpictures OUTDIR
// writes OUTDIR/workdir/{left,right,hilim,lowlim}.png, OUTDIR/workdir/load2.gif
// and OUTDIR/opt/backspace.png. The results are kept in Images/ and installed
// by scripts/install-pictures.sh; run this only to change them.
// Qt writes no GIF, so the busy animation has its own small encoder below.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QVector>

#include <cmath>

namespace {

const QColor slate(44, 61, 77); // the panel's dark text and key colour
const QColor alarmHigh(255, 255, 255);
const QColor alarmLow(241, 196, 15);

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A dark round button face with a white chevron; readable on the white
// panels and on the turquoise dialog frames alike.
QImage arrow(bool right)
{
    const int s = 80; // shown at 40 and 60 pixels; drawn larger for a clean downscale
    QImage image = canvas(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(slate);
    p.drawEllipse(QRectF(2, 2, s - 4, s - 4));
    QPen pen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal c = s / 2.0, k = right ? 1 : -1;
    QPainterPath path;
    path.moveTo(c - k * 7, c - 17);
    path.lineTo(c + k * 9, c);
    path.lineTo(c - k * 7, c + 17);
    p.drawPath(path);
    return image;
}

// A setpoint marker: 16 pixels high (its label's height), a pointer at the
// left edge and a short line; as wide as the narrowest bar area (45 px), so
// the label, which spans its bar, always shows it whole. Light fills with a
// dark edge stand out on the grey bar area and on every channel colour.
QImage marker(const QColor& colour)
{
    const int w = 45;
    QImage image = canvas(w, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(slate, 1));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({ QPointF(0.5, 1.5), QPointF(13, 8), QPointF(0.5, 14.5) }));
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(13, 6.5, w - 13, 3), colour);
    p.fillRect(QRectF(13, 5.5, w - 13, 1), slate);
    p.fillRect(QRectF(13, 9.5, w - 13, 1), slate);
    return image;
}

QImage backspace()
{
    QImage image = canvas(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF(
        { QPointF(3, 20), QPointF(13, 9), QPointF(36, 9), QPointF(36, 31), QPointF(13, 31) }));
    p.drawLine(QPointF(18, 14), QPointF(30, 26));
    p.drawLine(QPointF(30, 14), QPointF(18, 26));
    return image;
}

// Busy animation: twelve dots on a ring, the leading one dark and the tail
// fading. Palette index 0 is transparent, 1..12 the dot shades.
constexpr int gifSize = 64;
constexpr int dots = 12;

QVector<QColor> dotShades()
{
    QVector<QColor> shades;
    const QColor light(178, 190, 201);
    for (int i = 0; i < dots; ++i) {
        const qreal t = qreal(i) / (dots - 1);
        shades.append(QColor(int(slate.red() + (light.red() - slate.red()) * t),
            int(slate.green() + (light.green() - slate.green()) * t),
            int(slate.blue() + (light.blue() - slate.blue()) * t)));
    }
    return shades;
}

// One frame as palette indexes; GIF transparency is all or nothing, so the
// dots are drawn antialiased and cut at half coverage.
QByteArray busyFrame(int lead)
{
    const QVector<QColor> shades = dotShades();
    QByteArray indexes(gifSize * gifSize, 0);
    for (int k = 0; k < dots; ++k) {
        QImage cover = canvas(gifSize, gifSize);
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal angle = 2 * M_PI * k / dots - M_PI / 2;
        const qreal r = 24, c = gifSize / 2.0, dot = 5.5;
        p.drawEllipse(QPointF(c + r * std::cos(angle), c + r * std::sin(angle)), dot, dot);
        p.end();
        const int shade = (lead - k + dots) % dots;
        for (int y = 0; y < gifSize; ++y)
            for (int x = 0; x < gifSize; ++x)
                if (qAlpha(cover.pixel(x, y)) >= 128)
                    indexes[y * gifSize + x] = char(1 + shade);
    }
    return indexes;
}

void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// LZW data of one frame without compression: a clear code before every few
// literals keeps the code width at its starting size, which every decoder
// reads alike.
QByteArray lzwLiterals(const QByteArray& indexes, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    const int width = minCodeSize + 1;
    const int run = (1 << width) - clear - 4; // literals before the table would need a wider code
    QByteArray bytes;
    quint32 acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < indexes.size(); ++i) {
        if (i % run == 0)
            put(clear);
        put(quint8(indexes.at(i)));
    }
    put(end);
    if (bits > 0)
        bytes.append(char(acc & 0xff));
    QByteArray blocks;
    for (int i = 0; i < bytes.size(); i += 255) {
        const QByteArray part = bytes.mid(i, 255);
        blocks.append(char(part.size()));
        blocks.append(part);
    }
    blocks.append(char(0));
    return blocks;
}

QByteArray busyGif()
{
    const QVector<QColor> shades = dotShades();
    const int tableBits = 4; // 16 entries: transparent, 12 shades, 3 unused
    QByteArray gif("GIF89a");
    put16(gif, gifSize);
    put16(gif, gifSize);
    gif.append(char(0x80 | ((tableBits - 1) << 4) | (tableBits - 1)));
    gif.append(char(0)); // background index
    gif.append(char(0)); // no aspect ratio
    for (int i = 0; i < (1 << tableBits); ++i) {
        const QColor c = i >= 1 && i <= dots ? shades.at(i - 1) : QColor(255, 255, 255);
        gif.append(char(c.red()));
        gif.append(char(c.green()));
        gif.append(char(c.blue()));
    }
    // Loop for ever.
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    put16(gif, 0);
    gif.append(char(0));
    for (int f = 0; f < dots; ++f) {
        gif.append("\x21\xf9\x04", 3);
        gif.append(char((2 << 2) | 1)); // restore to background, transparent index given
        put16(gif, 8); // 80 ms
        gif.append(char(0)); // transparent index
        gif.append(char(0));
        gif.append(char(0x2c));
        put16(gif, 0);
        put16(gif, 0);
        put16(gif, gifSize);
        put16(gif, gifSize);
        gif.append(char(0));
        gif.append(char(tableBits));
        gif.append(lzwLiterals(busyFrame(f), tableBits));
    }
    gif.append(char(0x3b));
    return gif;
}

bool savePng(const QImage& image, const QString& file)
{
    if (image.save(file, "PNG"))
        return true;
    QTextStream(stderr) << "drawpictures: cannot write " << file << "\n";
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: drawpictures OUTDIR\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath("workdir") || !out.mkpath("opt")) {
        QTextStream(stderr) << "drawpictures: cannot make the folders in " << out.path() << "\n";
        return 1;
    }
    bool ok = savePng(arrow(false), out.filePath("workdir/left.png"));
    ok = savePng(arrow(true), out.filePath("workdir/right.png")) && ok;
    ok = savePng(marker(alarmHigh), out.filePath("workdir/hilim.png")) && ok;
    ok = savePng(marker(alarmLow), out.filePath("workdir/lowlim.png")) && ok;
    ok = savePng(backspace(), out.filePath("opt/backspace.png")) && ok;
    QFile gif(out.filePath("workdir/load2.gif"));
    if (!gif.open(QIODevice::WriteOnly) || gif.write(busyGif()) < 0 || !gif.flush()) {
        QTextStream(stderr) << "drawpictures: cannot write " << gif.fileName() << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
