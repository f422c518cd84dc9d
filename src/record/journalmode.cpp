/*
 * Chooses the SQLite journal mode by matching the file system type against a fixed list of network
 * file systems; any type not listed, an empty one included, gets WAL.
 */
#include "journalmode.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace record {

bool isNetworkFileSystem(QByteArrayView fileSystemType)
{
    static constexpr std::array<QByteArrayView, 21> networked = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "smb2", "ncpfs", "afs", "coda", "9p",
        "ceph", "glusterfs", "lustre", "gpfs", "ocfs2", "gfs2",
        "fuse.sshfs", "fuse.glusterfs", "fuse.ceph-fuse", "fuse.smbnetfs", "fuse.gvfsd-fuse",
    };
    // Trimmed and lowercased first, so " NFS4 " matches "nfs4".
    const QByteArray type = fileSystemType.toByteArray().trimmed().toLower();
    return std::find(networked.begin(), networked.end(), QByteArrayView(type)) != networked.end();
}

QString journalModeFor(QByteArrayView fileSystemType)
{
    return isNetworkFileSystem(fileSystemType) ? QStringLiteral("DELETE") : QStringLiteral("WAL");
}

} // namespace record
