#pragma once

#include <QProcessEnvironment>
#include <QString>

// ThreadSanitizer reports of a program a test starts (the simulator, the
// Modbus server, the test program itself as a child). The child writes its
// reports to files next to a prefix in a folder of the test's, instead of to
// an output nobody reads; check() prints them and fails the running test (or,
// outside a test function, the test program's exit code). Without the
// sanitizer both do nothing.
//
//     m_sim.setProcessEnvironment(ChildReports::environment(m_dir.filePath("tsan")));
//     ...
//     ChildReports::check(m_dir.filePath("tsan"), "slot-module simulator");
namespace ChildReports {

// The test's own environment, the child's reports sent to files
// "<prefix>.<pid>".
QProcessEnvironment environment(const QString& prefix);
QProcessEnvironment environment(const QString& prefix, QProcessEnvironment base);

// False, after printing (and removing) them and failing the test, when
// reports were written.
bool check(const QString& prefix, const QString& who);

} // namespace ChildReports
