/*
 * Turns one steel input's status into register writes for a display board, driven by a timer that
 * setEnable starts and stops. A tick copies the input's fields under the list mutex, releases it,
 * then picks a branch: input off, result, phase 0 or phase 1. write() packs the chosen run of
 * registers into one transaction and emits it. lastStatus and holdClock are the memory between
 * ticks that tells a new status from one due for repeating.
 */
#include "Channels/Tablo.h"

#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"

#include <cmath>

int Tablo::countTablo = 0;

namespace {

constexpr int tickMs = 500;
constexpr qint64 holdMs = 5000;
enum { TempValue = 0, OxValue, Status1Row, Status2Row, Status3Row, Status4Row };

} // namespace

Tablo::Tablo()
    : QObject(nullptr)
    , inputIndex(countTablo++)
    , registerNames { QStringLiteral("TempValue"), QStringLiteral("OxValue"),
        QStringLiteral("Status1Row"), QStringLiteral("Status2Row"), QStringLiteral("Status3Row"),
        QStringLiteral("Status4Row") }
{
    updateTimer.setInterval(tickMs);
    connect(&updateTimer, &cClockTimer::timeout, this, &Tablo::slotUpdate);
}

Tablo::~Tablo()
{
    updateTimer.stop();
    updateTimer.disconnect();
}

void Tablo::setEnable(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    if (on) {
        updateTimer.start();
        // The hold time counts from switch-on, so an unchanged status in phase 0 is first repeated
        // more than 5 s later.
        restartHold();
    } else {
        updateTimer.stop();
    }
}

qint64 Tablo::held() const
{
    // An unset clock reads as 0 ms, which never exceeds the hold time.
    return holdClock.isValid() ? holdClock.msecsTo(cClock::currentDateTime()) : 0;
}

void Tablo::restartHold()
{
    holdClock = cClock::currentDateTime();
}

void Tablo::write(int first, int last, const float* temp, const float* ox, const quint16* rows)
{
    const QString prefix = QStringLiteral("chan") + QString::number(boardChannel);
    Transaction tr(WRITE, static_cast<unsigned char>(moduleSlot),
        cRegistersMap::getOffsetByName(prefix + registerNames.at(first)));
    tr.count = 0;
    int word = 0;
    for (int r = first; r <= last; ++r) {
        const int size = cRegistersMap::getSizeByName(prefix + registerNames.at(r));
        // A run sums the sizes of its registers; a one-register write leaves count at 0.
        if (last > first)
            tr.count += size;
        // NaN is left out: the zeroed payload sends 0.0.
        if (r == TempValue && temp && !std::isnan(*temp))
            tr.setFloat(word, *temp);
        else if (r == OxValue && ox && !std::isnan(*ox))
            tr.setFloat(word, *ox);
        else if (r >= Status1Row && rows)
            tr.setWord(word, rows[r - Status1Row]);
        // Sizes are halved into payload words, so a 4-byte float moves on by two. This happens for
        // a skipped NaN as well, which keeps the later registers in their places.
        word += size / 2;
    }
    emit sendTransToWorker(tr);
}

void Tablo::slotUpdate()
{
    if (!enabled || moduleSlot == 0 || paused)
        return;
    bool inputOn = false;
    quint8 s = 0;
    int phase = 0;
    float temp = 0;
    float ox = 0;
    bool probe = false;
    {
        // The fields are copied out so that the mutex is already released when write() emits the
        // transaction.
        cRankedLocker locker(&mListSteel);
        if (inputIndex < 0 || inputIndex >= listSteel.size() || !listSteel.at(inputIndex))
            return;
        const cSteel* steel = listSteel.at(inputIndex);
        inputOn = steel->IsEnable();
        s = steel->steelStatus;
        phase = steel->phase;
        temp = steel->tempSquare;
        ox = steel->oxActivity;
        probe = steel->technology && steel->technology->SensorActivity != 0;
    }
    if (!inputOn) {
        // The off rows go out once. With lastStatus at 32, a status such as 1 counts as changed
        // when the input comes back on.
        if (lastStatus != offStatus) {
            const quint16 rows[4] = { offStatus, offStatus, offStatus, offStatus };
            write(Status1Row, Status4Row, nullptr, nullptr, rows);
            lastStatus = offStatus;
        }
        return;
    }
    const bool changed = s != lastStatus;
    // Statuses 3 to 8 send the block on every tick, 11 and 12 only on a change or after more than
    // 5 s. Between those repeats 11 and 12 fall through to the phase branches, where phase 1 still
    // refreshes the temperature.
    const bool result
        = (s >= 3 && s <= 8) || ((s == 11 || s == 12) && (changed || held() > holdMs));
    if (result) {
        // With the probe active and a numeric temperature, an unchanged 6 gives rows 7, 48, 0, 6;
        // a new 8 with a numeric ox gives 9, 48, 14, 64.
        quint16 rows[4] = { quint16(s + 1), 0, 0, 0 };
        rows[1] = !std::isnan(temp) && (s == 6 || s == 8) ? 48 : 0;
        rows[2] = changed ? 14 : 0;
        if (probe)
            rows[3] = s == 6 ? 6 : !std::isnan(ox) ? 64 : 0;
        write(TempValue, Status4Row, &temp, &ox, rows);
        lastStatus = s;
        restartHold();
        return;
    }
    if (phase == 0) {
        if (changed || held() > holdMs) {
            const quint16 rows[4] = { quint16(s + 1), 0, 0, 0 };
            write(Status1Row, Status4Row, nullptr, nullptr, rows);
            lastStatus = s;
            restartHold();
        }
    } else if (phase == 1) {
        // A new status writes the whole block with OxValue forced to 0; later ticks with the same
        // status send just the temperature.
        if (changed) {
            const float zero = 0;
            const quint16 rows[4] = { quint16(s + 1), 48, 0, 0 };
            write(TempValue, Status4Row, &temp, &zero, rows);
            lastStatus = s;
        } else {
            write(TempValue, TempValue, &temp, nullptr, nullptr);
        }
    }
}
