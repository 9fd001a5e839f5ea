// Renders every screen of the recorder into a folder of PNG files named after
// the screen, as the operator reaches it: the main window on a data folder
// seeded from scripts/desktop-seed, with the slot-module simulator as its
// bus. The table of screens is the screen test's (tests/support/ScreenTable).
//
//     screens OUTDIR [NAME...]
//
// NAME limits the run to screens whose name contains it. OUTDIR/findings.txt
// lists what the screen rules found on each screen.
#include "support/ScreenTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        QTextStream(stderr) << "usage: screens OUTDIR [NAME...]\n";
        return 2;
    }
    const QString out = QDir(args.first()).absolutePath();
    const QStringList only = args.mid(1);
    QDir().mkpath(out);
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
                        out + QLatin1Char('/') + c.name + QStringLiteral(".png"));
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
