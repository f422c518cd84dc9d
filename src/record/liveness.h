#pragma once

// Which running program writes a test: a test still open in the record is
// either being played at this moment by a running copy, or was left open by
// a copy that was killed or a computer switched off. Each test row carries
// its writer's mark (computer, boot, process and the process's start) so
// that the next copy to open the record can tell the two apart.

#include <QString>

#include <sys/types.h>

namespace record {

// The mark of the process `pid` on this computer in this boot; empty when
// the process is not running.
QString writerMark(pid_t pid);
QString ownWriterMark();

enum class Writer {
    Running,   // that process still runs: its test is being played
    Gone,      // it ended, or the computer has been started since
    Unknown,   // another computer's, or a mark this program cannot read
};
Writer writerOf(const QString &mark);

} // namespace record
