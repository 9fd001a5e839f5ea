#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include <dirent.h>

// The entries of one folder in the order of its FTP listing, QDir's default
// (files and folders with "." and "..", no hidden entries, no broken links
// nor other special files; by name with case ignored), read in passes of
// bounded memory: each pass over the folder keeps only the next `window`
// names after the last one handed out, so a folder of any size costs at most
// `window` names, and advance() reads at most the entries it is given per
// call. An entry that comes or goes during the walk is listed or not by where
// it sorts. Names are the system's bytes (QFile::decodeName gives the text).
// No sockets here.
class FtpFolderWalk
{
public:
    explicit FtpFolderWalk(const QString& folder, int window = defaultWindow);
    ~FtpFolderWalk();
    FtpFolderWalk(const FtpFolderWalk&) = delete;
    FtpFolderWalk& operator=(const FtpFolderWalk&) = delete;

    static constexpr int defaultWindow = 2048;

    // Reads on, at most `entries` entries of the folder; true once a name is
    // ready or the walk has ended.
    bool advance(int entries);
    bool hasName() const { return m_next < m_ready.size(); }
    // The next name in order; hasName() must be true.
    QByteArray takeName();
    bool atEnd() const { return m_ended && !hasName(); }
    // Names held now: at most the window.
    int held() const { return int(m_heap.size() + m_ready.size() - m_next); }

    // Whether the folder's listing has an entry at path (of any folder).
    static bool isListed(const QString& path);
    // The listing's order: true when name a comes before name b.
    static bool before(const QByteArray& a, const QByteArray& b);

private:
    static bool beforeAsText(const QByteArray& a, const QByteArray& b);
    void consider(const char* name, unsigned char type);
    void endPass();

    QByteArray m_folder; // with a trailing "/"
    int m_window;
    DIR* m_dir = nullptr;
    std::vector<QByteArray> m_heap; // this pass's names, the greatest first
    std::vector<QByteArray> m_ready; // the last pass's, in order
    size_t m_next = 0;
    QByteArray m_cursor; // the last name of the last pass
    bool m_hasCursor = false;
    bool m_more = false; // this pass passed over names beyond its window
    bool m_lastPass = false;
    bool m_ended = false;
};
