#include "CommunicatePC/FtpFolderWalk.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace {

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether an entry that the folder gives as a link, or without its type, is
// listed: a file, a folder or a link to something that exists.
bool listedType(const QByteArray& path, unsigned char type)
{
    struct stat st;
    switch (type) {
    case DT_LNK:
        return ::stat(path.constData(), &st) == 0;
    case DT_UNKNOWN:
        if (::lstat(path.constData(), &st) != 0)
            return false;
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
            return true;
        return S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) == 0;
    default:
        return false;
    }
}

bool isHidden(const char* name)
{
    return name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0');
}

} // namespace

FtpFolderWalk::FtpFolderWalk(const QString& folder, int window)
    : m_folder(QFile::encodeName(folder))
    , m_window(qMax(1, window))
{
    if (!m_folder.endsWith('/'))
        m_folder += '/';
}

FtpFolderWalk::~FtpFolderWalk()
{
    if (m_dir)
        ::closedir(m_dir);
}

bool FtpFolderWalk::before(const QByteArray& a, const QByteArray& b)
{
    // QDir's order: the names lowered, compared as UTF-16; two names alike
    // but for case by their own text, so that the order is one. Up to their
    // first difference in ASCII the bytes tell it at once.
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const char x = a.at(i);
        const char y = b.at(i);
        if (uchar(x) >= 0x80 || uchar(y) >= 0x80)
            return beforeAsText(a, b);
        if (lowered(x) != lowered(y))
            return uchar(lowered(x)) < uchar(lowered(y));
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool FtpFolderWalk::beforeAsText(const QByteArray& a, const QByteArray& b)
{
    const QString x = QFile::decodeName(a);
    const QString y = QFile::decodeName(b);
    const int lower = x.toLower().compare(y.toLower());
    if (lower != 0)
        return lower < 0;
    const int exact = x.compare(y);
    if (exact != 0)
        return exact < 0;
    return a < b;
}

bool FtpFolderWalk::isListed(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    const int slash = local.lastIndexOf('/');
    if (isHidden(local.constData() + slash + 1))
        return false;
    return listedType(local, DT_UNKNOWN);
}

bool FtpFolderWalk::advance(int entries)
{
    if (hasName() || m_ended)
        return true;
    if (!m_dir) {
        m_dir = ::opendir(m_folder.constData());
        if (!m_dir) {
            m_ended = true;
            return true;
        }
        m_more = false;
    }
    for (int i = 0; i < entries; ++i) {
        const dirent* entry = ::readdir(m_dir);
        if (!entry) {
            endPass();
            return true;
        }
        consider(entry->d_name, entry->d_type);
    }
    return false;
}

void FtpFolderWalk::consider(const char* name, unsigned char type)
{
    if (isHidden(name))
        return;
    const QByteArray entry = QByteArray::fromRawData(name, int(std::strlen(name)));
    // Handed out in an earlier pass.
    if (m_hasCursor && !before(m_cursor, entry))
        return;
    const bool full = int(m_heap.size()) >= m_window;
    if (full && !before(entry, m_heap.front())) {
        // Beyond this pass's window: a later pass lists it (or finds it
        // gone, or not listed).
        m_more = true;
        return;
    }
    if (type != DT_REG && type != DT_DIR && !listedType(m_folder + entry, type))
        return;
    if (full) {
        std::pop_heap(m_heap.begin(), m_heap.end(), before);
        m_heap.pop_back();
        m_more = true;
    }
    m_heap.push_back(QByteArray(name));
    std::push_heap(m_heap.begin(), m_heap.end(), before);
}

void FtpFolderWalk::endPass()
{
    ::closedir(m_dir);
    m_dir = nullptr;
    std::sort_heap(m_heap.begin(), m_heap.end(), before);
    m_ready.swap(m_heap);
    m_heap.clear();
    m_heap.shrink_to_fit();
    m_next = 0;
    if (m_ready.empty() || !m_more) {
        m_lastPass = true;
        m_ended = m_ready.empty();
        return;
    }
    m_cursor = m_ready.back();
    m_hasCursor = true;
}

QByteArray FtpFolderWalk::takeName()
{
    QByteArray name = std::move(m_ready[m_next++]);
    if (m_next >= m_ready.size()) {
        m_ready.clear();
        m_ready.shrink_to_fit();
        m_next = 0;
        m_ended = m_lastPass;
    }
    return name;
}
