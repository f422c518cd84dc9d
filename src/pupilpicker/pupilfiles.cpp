/*
 * Finds and writes the files that hold the pupils of a shared computer, on top of the pupils
 * library's CSV reading and writing. Reading goes through readKept, which prints the first problem
 * of a bad file and gives no pupils. Writing goes through writeWhole, which replaces a whole list
 * at once. keepMadeHere appends one pupil to the account's own list, and importCommand replaces
 * the computer's list only after every row is checked.
 */
#include "pupilfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <string_view>

namespace pupilfiles {

namespace {

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

bool writeWhole(const QString &path, const std::vector<pupils::Pupil> &list, QFileDevice::Permissions permissions,
                QString *problem)
{
    // The folder may not exist on a first run, and without it the save file could not be opened.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *problem = QStringLiteral("لا يمكن إنشاء المجلد %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and renames it over the old one only at commit, so a
    // failed or short write leaves the earlier list whole.
    QSaveFile file(path);
    const QByteArray bytes = QByteArray::fromStdString(pupils::writeClassList(list));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *problem = QStringLiteral("لا يمكن كتابة %1: %2").arg(path, file.errorString());
        return false;
    }
    // The permissions are set after the commit, because the rename puts a new file in place of the
    // old one.
    QFile::setPermissions(path, permissions);
    return true;
}

} // namespace

QString classListPath()
{
    const QString set = qEnvironmentVariable("QUIZ_PUPILS_FILE");
    return set.isEmpty() ? QStringLiteral("/var/lib/column-arithmetic-quiz/pupils.csv") : set;
}

QString madeHerePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/column-arithmetic-quiz/pupils-here.csv");
}

QString serverCopyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/column-arithmetic-quiz/pupils-from-server.csv");
}

QString classListToRead()
{
    const QFileInfo computers(classListPath());
    const QFileInfo copy(serverCopyPath());
    // Example: with no computer file, or a copy written after it, the copy is read. With no copy,
    // the computer's path is returned even when it does not exist, and readKept then gives no
    // pupils.
    if (copy.isFile() && (!computers.exists() || copy.lastModified() > computers.lastModified()))
        return copy.filePath();
    return computers.filePath();
}

QString serverCopyTarget()
{
    const QFileInfo computers(classListPath());
    // A missing file counts as writable when its folder is.
    const bool mayWrite = computers.exists() ? computers.isWritable() : QFileInfo(computers.absolutePath()).isWritable();
    return mayWrite ? computers.filePath() : serverCopyPath();
}

std::vector<pupils::Pupil> readKept(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    // readClassList gives no pupils whenever it finds any problem, so printing only the first and
    // returning the empty list is all a broken file gets.
    const pupils::ReadList read = pupils::readClassList(view(file.readAll()), pupils::newPupilId);
    for (const pupils::ListProblem &problem : read.problems) {
        QTextStream(stderr) << path << ": " << fromStd(pupils::describe(problem)) << Qt::endl;
        break;
    }
    // A kept file always has its ids; one without is not used, lest a
    // pupil's id change from one start to the next.
    for (const pupils::Pupil &p : read.pupils) {
        if (!pupils::isPupilId(p.id))
            return {};
    }
    return read.pupils;
}

bool keepMadeHere(const pupils::Pupil &pupil)
{
    // The whole list is read and written back with the new pupil last, so a missing or broken file
    // becomes a list of one. Owner-only permissions keep the file to this account.
    std::vector<pupils::Pupil> list = readKept(madeHerePath());
    list.push_back(pupil);
    QString problem;
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (writeWhole(madeHerePath(), list, own, &problem))
        return true;
    QTextStream(stderr) << problem << Qt::endl;
    return false;
}

int importCommand(const QString &path, QTextStream &out, QTextStream &err)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("لا يمكن قراءة %1: %2").arg(path, file.errorString()) << Qt::endl;
        return 1;
    }
    const QString target = classListPath();
    // The list being replaced is passed as the previous one, so pupils found in it by class and
    // name keep their ids and pictures.
    const pupils::ReadList read =
        pupils::readClassList(view(file.readAll()), pupils::newPupilId, readKept(target));
    if (!read.ok()) {
        for (const pupils::ListProblem &problem : read.problems)
            err << path << ": " << fromStd(pupils::describe(problem)) << Qt::endl;
        err << QStringLiteral("لم يُستورد أي تلميذ: صحّح الملف ثم أعد الأمر.") << Qt::endl;
        return 1;
    }
    QString problem;
    const auto everyoneReads = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                               | QFileDevice::ReadOther;
    if (!writeWhole(target, read.pupils, everyoneReads, &problem)) {
        err << problem << Qt::endl;
        return 1;
    }
    out << QStringLiteral("%1 تلميذًا في %2").arg(read.pupils.size()).arg(target) << Qt::endl;
    return 0;
}

} // namespace pupilfiles
