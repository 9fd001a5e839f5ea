#pragma once

#include <QtGlobal>

// Bytes of the heap this process has in use now, from the allocator itself:
// the sanitizers' count in their builds (what their quarantine keeps aside
// is not in use), glibc's otherwise.
qint64 heapInUse();
