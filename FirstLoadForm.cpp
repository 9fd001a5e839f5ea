/*
 * Shows a splash with the product name, the versions and the memory while a timer moves the
 * progress bar. The bar follows the timer alone, not the start-up work, and its end is announced
 * by a signal. The memory label starts with the board's default text and changes only if "df"
 * succeeds and lists the partition.
 */
#include "FirstLoadForm.h"
#include "ui_FirstLoadForm.h"

#include "Core/Edition.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cCommandRunner.h"

// The resources live in the static core library; pull them in explicitly.
// (Outside any namespace: the macro declares the initialiser where it stands.)
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

FirstLoadForm::FirstLoadForm(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::FirstLoadForm)
{
    // Has to come before setupUi(), which may already ask for images from the resources.
    initResources();
    ui->setupUi(this);

    const bool steel = editions::isSteel(systemOptions.TypeRavelstock);
    const QString version = steel ? QStringLiteral("1.184S") : QStringLiteral("1.184");
    const QString name = steel ? QStringLiteral("РАВЕЛСТОК-СТАЛЬ") : QStringLiteral("РАВЕЛСТОК");
    ui->labelNameVersion->setText(name + QLatin1Char(' ') + version);
    ui->labelProtocol->setText(QStringLiteral("PROTOCOL VERSION: 13.0"));
    ui->labelRevision->setText(QStringLiteral("SOFTWARE REVISION: 0001"));
    ui->labelHardwareVer->setText(QStringLiteral("HARDWARE VERSION: 2.0"));

    const cBoardProfile& board = cBoardProfile::current();
    ui->labelMemory->setText(board.installedMemoryText);
    // "df -h" may take long on a busy card: the label is filled in when it
    // answers instead of holding the GUI thread.
    cCommandRunner::runAsync(QStringLiteral("df"), { QStringLiteral("-h") }, this,
        [this, board](const cCommandRunner::Result& r) {
            // After a timeout or an error the default memory text set above stays.
            if (r.timedOut || r.exitCode != 0)
                return;
            const QString size = partitionSize(QString::fromLocal8Bit(r.output), board.sdDfMarker);
            ui->labelMemory->setText(memoryText(board.installedMemoryText, size));
        });

    connect(&m_tick, &cClockTimer::timeout, this, &FirstLoadForm::tickLoadWidget);
    m_tick.start(100);
}

FirstLoadForm::~FirstLoadForm()
{
    m_tick.stop();
    m_tick.disconnect();
}

QString FirstLoadForm::partitionSize(const QString& dfOutput, const QString& partition)
{
    const int at = dfOutput.indexOf(partition);
    // An empty name is turned away separately, because indexOf() would find it at position 0.
    if (partition.isEmpty() || at < 0)
        return QString();
    // What follows the name, for example "   7.2G  3.1G  3.8G  45% /mnt", is cut at the first "%",
    // its runs of spaces shrink to one, and the first word, "7.2G", is the size.
    QString rest = dfOutput.mid(at + partition.size());
    const int percent = rest.indexOf(QLatin1Char('%'));
    if (percent >= 0)
        rest.truncate(percent);
    rest = rest.trimmed();
    while (rest.contains(QLatin1String("  ")))
        rest.replace(QLatin1String("  "), QLatin1String(" "));
    return rest.split(QLatin1Char(' ')).value(0);
}

QString FirstLoadForm::memoryText(const QString& defaultText, const QString& size)
{
    if (size.isEmpty())
        return defaultText;
    // "SD 8GB" with the size "7.2G" becomes "SD 7.2GB". In a default without a space lastIndexOf()
    // gives -1, nothing is kept, and the result is the size alone.
    return defaultText.left(defaultText.lastIndexOf(QLatin1Char(' ')) + 1) + size
        + QLatin1Char('B');
}

void FirstLoadForm::tickLoadWidget()
{
    // The values 0 to 100 take 21 ticks; the next one finds 105, stops the timer and emits
    // loadEnd(), so the full bar stays visible for one more interval.
    if (m_progress > 100) {
        m_tick.stop();
        emit loadEnd();
        return;
    }
    ui->progressBar->setValue(m_progress);
    m_progress += 5;
}
