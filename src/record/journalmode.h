#pragma once

// How the record journals its writes, by the file system its folder lies on.
// The write-ahead log keeps readers and the writer apart, but its index is
// shared memory that only processes of one machine can share: on a file
// system served over the network (a school's home folders on a server) two
// computers would each keep their own and damage the record, so there the
// rollback journal is used instead.

#include <QByteArrayView>
#include <QString>

namespace record {

// Whether a file system type, as QStorageInfo::fileSystemType() names it,
// is shared over the network.
bool isNetworkFileSystem(QByteArrayView fileSystemType);

// The PRAGMA journal_mode for a record on that file system: "WAL" or "DELETE".
QString journalModeFor(QByteArrayView fileSystemType);

} // namespace record
