#include "Channels/cHistoryRing.h"

#include <algorithm>
#include <cstring>

void cHistoryRing::append(double v, int capacity)
{
    if (m_count > 0 && m_count >= capacity) {
        // Full: the new entry takes the oldest one's place.
        m_data[m_head] = v;
        m_head = (m_head + 1) % m_data.size();
        return;
    }
    // Growing happens only while the capacity is above the length, so the
    // one-off linearize after a wrap is amortized over the growth.
    if (m_head != 0)
        linearize();
    m_data.append(v);
    ++m_count;
}

QVector<double> cHistoryRing::toVector() const
{
    return tail(m_count);
}

QVector<double> cHistoryRing::tail(int n) const
{
    n = std::clamp(n, 0, m_count);
    QVector<double> out(n);
    if (n == 0)
        return out;
    const int cap = m_data.size();
    const int start = (m_head + m_count - n) % cap;
    const int first = std::min(n, cap - start);
    std::memcpy(out.data(), m_data.constData() + start, size_t(first) * sizeof(double));
    if (first < n)
        std::memcpy(out.data() + first, m_data.constData(), size_t(n - first) * sizeof(double));
    return out;
}

void cHistoryRing::clear()
{
    m_data.clear();
    m_head = 0;
    m_count = 0;
}

void cHistoryRing::linearize()
{
    QVector<double> v = toVector();
    v.reserve(std::max(m_data.capacity(), m_count + 1));
    m_data = std::move(v);
    m_head = 0;
}
