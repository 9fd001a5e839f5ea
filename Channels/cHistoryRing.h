#pragma once

#include <QVector>

// One channel history as a ring: appending costs O(1) whatever the capacity.
// The trimming rule is the channels' own: a full history (length >= capacity)
// drops its oldest entry for each new one, so lowering the capacity keeps the
// length instead of shrinking it. Not locked; the owner holds its mutex.
class cHistoryRing
{
public:
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    void append(double v, int capacity);
    // Entry i, 0 = oldest; i must be in [0, size()).
    double at(int i) const { return m_data[(m_head + i) % m_data.size()]; }
    double last() const { return at(m_count - 1); }
    // All entries, oldest first.
    QVector<double> toVector() const;
    // The newest n entries (fewer when the history is shorter), oldest first.
    QVector<double> tail(int n) const;
    void clear();

private:
    void linearize();

    QVector<double> m_data; // always m_count entries
    int m_head = 0; // index of the oldest entry in m_data
    int m_count = 0;
};
