#pragma once

#include <QObject>
#include <QString>

// One picture copy from the USB stick into "./mnemoDiagramm/", run on the
// global thread pool so the GUI thread never waits for the stick. finished()
// comes in the owner's thread; when the owner is gone by then, nothing is
// delivered (the copy itself still completes). One copy at a time.
class cMnemoPictureCopy : public QObject
{
    Q_OBJECT
public:
    explicit cMnemoPictureCopy(QObject* parent = nullptr);

    // Starts cMnemoPictures::copyFromStick(source, name); false (nothing
    // started) while a copy is under way.
    bool start(const QString& source, const QString& name);
    bool isRunning() const { return m_running; }

signals:
    // result: cMnemoPictures::CopyResult.
    void finished(int result);

private:
    void deliver(int result);

    bool m_running = false;
};
