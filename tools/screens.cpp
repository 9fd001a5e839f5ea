// Renders every screen of the recorder into a folder of PNG files named after
// the screen, as the operator reaches it: the main window on a data folder
// seeded from scripts/desktop-seed, with the slot-module simulator as its
// bus. The table of screens is the screen test's (tests/support/ScreenTable).
//
//     screens OUTDIR [NAME...]
//     screens --compare DIR1 DIR2
//
// NAME limits the run to screens whose name contains it. OUTDIR/findings.txt
// lists what the screen rules found on each screen; OUTDIR/steady/ holds each
// picture without its clocks and live values (ScreenTable::steadyPicture).
// --compare lists the screens whose steady pictures differ between two runs
// and exits 1 when there are any.
#include "support/ScreenTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <QWidget>

namespace {

int compare(const QString& first, const QString& second)
{
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    const QDir a(first + QStringLiteral("/steady"));
    const QDir b(second + QStringLiteral("/steady"));
    QStringList names = a.entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name);
    for (const QString& name : b.entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name))
        if (!names.contains(name))
            names << name;
    names.sort();
    int differ = 0;
    for (const QString& name : names) {
        const QString screen = QString(name).chopped(4);
        const QImage one(a.filePath(name));
        const QImage two(b.filePath(name));
        if (one.isNull() || two.isNull()) {
            out << screen << ": only in " << (one.isNull() ? second : first) << "\n";
            ++differ;
            continue;
        }
        const QRect unlike = ScreenCheck::difference(one, two);
        if (unlike.isEmpty())
            continue;
        out << screen << ": differs at " << unlike.x() << "," << unlike.y() << " " << unlike.width()
            << "x" << unlike.height() << "\n";
        ++differ;
    }
    out << differ << " of " << names.size() << " screens differ\n";
    return differ ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures only: no window system.
    if (argc == 4 && QByteArray(argv[1]) == "--compare")
        return compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        QTextStream(stderr) << "usage: screens OUTDIR [NAME...] | screens --compare DIR1 DIR2\n";
        return 2;
    }
    const QString out = QDir(args.first()).absolutePath();
    const QStringList only = args.mid(1);
    QDir().mkpath(out + QStringLiteral("/steady"));
    QFile report(out + QStringLiteral("/findings.txt"));
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream(stderr) << "screens: cannot write " << report.fileName() << "\n";
        return 1;
    }
    QTextStream lines(&report);
    lines.setCodec("UTF-8");
    QTextStream err(stderr);
    err.setCodec("UTF-8");

    int failed = 0;
    int shot = 0;
    {
        ScreenRig rig(out + QStringLiteral("/data"));
        const QList<ScreenCase> all = ScreenTable::screens();
        for (int edition : { 0, 1 }) {
            for (const ScreenCase& c : all) {
                if (c.edition != edition)
                    continue;
                bool wanted = only.isEmpty();
                for (const QString& part : only)
                    wanted = wanted || c.name.contains(part);
                if (!wanted)
                    continue;
                if (rig.edition() != edition && !rig.start(edition)) {
                    err << "screens: " << rig.errorString() << "\n";
                    return 1;
                }
                bool saved = false;
                const bool reached = c.reach(rig, [&](QWidget* screen) {
                    for (const ScreenCheck::Finding& f : ScreenTable::waitFilled(c, screen))
                        lines << c.name << ": " << f.text() << "\n";
                    saved = ScreenCheck::picture(screen).save(
                                out + QLatin1Char('/') + c.name + QStringLiteral(".png"))
                        && ScreenTable::steadyPicture(screen).save(
                            out + QStringLiteral("/steady/") + c.name + QStringLiteral(".png"));
                    for (const QString& line : ScreenCheck::lines(ScreenTable::check(c, screen)))
                        lines << c.name << ": " << line << "\n";
                });
                if (!reached || !saved) {
                    ++failed;
                    lines << c.name << ": not reached\n";
                    err << "screens: " << c.name << " not reached\n";
                } else {
                    ++shot;
                }
                lines.flush();
            }
        }
    }
    err << "screens: " << shot << " pictures in " << out << (failed ? ", " : "")
        << (failed ? QString::number(failed) + QStringLiteral(" not reached") : QString()) << "\n";
    return failed ? 1 : 0;
}
