#pragma once

#include <QList>
#include <QString>

#include <memory>

class cLogger;

// Installs a fresh event log as myLogger (writing "./Log.txt" of the current
// working directory, so create it inside a TempRoot) and reads entries back.
class LogCapture
{
public:
    struct Entry
    {
        QString text;
        int kind = 0;
        int category = 0;
        bool operator==(const Entry& o) const
        {
            return text == o.text && kind == o.kind && category == o.category;
        }
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every entry logged so far (flushes the queue to the file first).
    QList<Entry> entries();
    QStringList texts();
    bool contains(const QString& text, int kind, int category);

private:
    std::unique_ptr<cLogger> m_logger;
    cLogger* m_previous = nullptr;
};

char* toString(const LogCapture::Entry& entry);
