#include "soundplayer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSoundEffect>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>
#include <QtEndian>

namespace {

constexpr QChar cueMark = u'\\';
const QString wavSuffix = QStringLiteral(".wav");
const QString builtInFolder = QStringLiteral(":/sounds/");

// The farewell blocks the window; a long or damaged file must not hold it for
// long, and the margin lets the audio layer drain its buffer before we go on.
constexpr qint64 longestWaitMs = 5000;
constexpr qint64 waitMarginMs = 100;

const QStringList &knownCues()
{
    static const QStringList cues = {
        QStringLiteral("\\klk.wav"), QStringLiteral("\\fin.wav"), QStringLiteral("\\new"),
        QStringLiteral("\\yes"),     QStringLiteral("\\no"),      QStringLiteral("\\bye"),
        QStringLiteral("\\goodbye"),
    };
    return cues;
}

// The part after the backslash, or nothing when the literal could reach
// outside the program's folder.
QString plainName(const QString &literal)
{
    if (!literal.startsWith(cueMark))
        return {};
    const QString name = literal.mid(1);
    const bool escapes = name.isEmpty() || name == u"." || name == u".." || name.contains(u'/')
            || name.contains(cueMark) || name.contains(QChar(0));
    return escapes ? QString() : name;
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString builtInPath(const QString &name)
{
    const QString base = name.endsWith(wavSuffix) ? name.chopped(wavSuffix.size()) : name;
    return builtInFolder + base + wavSuffix;
}

bool isBuiltIn(const QString &path)
{
    return path.startsWith(builtInFolder);
}

QUrl urlFor(const QString &path)
{
    if (isBuiltIn(path))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

// Qt keeps decoded sounds by URL; naming each version of a file apart makes a
// replaced file load anew instead of replaying what was decoded before.
QUrl versionedUrl(const QString &path, qint64 size, const QDateTime &modified)
{
    QUrl url = urlFor(path);
    if (!isBuiltIn(path)) {
        QUrlQuery version;
        version.addQueryItem(QStringLiteral("size"), QString::number(size));
        version.addQueryItem(QStringLiteral("modified"),
                             QString::number(modified.toMSecsSinceEpoch()));
        url.setQuery(version);
    }
    return url;
}

// Qt waits for ever for samples that a file only claims to have, and then
// hangs whoever lets go of the sound; such a file is handed over as a copy
// cut to the whole frames it really holds.
QUrl trimmedCopy(const QString &path, const WavInfo &info)
{
    QFile file(path);
    const qint64 length = info.dataOffset + info.dataBytes;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        return {};
    qToLittleEndian(quint32(length - 8), bytes.data() + 4);
    qToLittleEndian(quint32(info.dataBytes), bytes.data() + info.dataOffset - 4);
    return QUrl(QString::fromLatin1("data:audio/wav;base64," + bytes.toBase64()));
}

qint64 waitFor(const WavInfo &info)
{
    if (!info.playable)
        return 0;
    return qMin(info.durationMs, longestWaitMs) + waitMarginMs;
}

// Keeps timers, repaints and audio going while the pupil's clicks and keys
// wait until the cue is over, as the farewell asks.
void holdUserInput(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QtSoundPlayer::QtSoundPlayer(const QString &folder)
    : m_folder(folder)
{
}

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::play(const QString &literal, Mode mode)
{
    Cue *cue = currentCue(literal);
    if (!cue || !cue->effect)
        return;
    // A cue pressed again starts over; other cues still sounding go on.
    cue->effect->stop();
    cue->effect->play();
    if (mode == Mode::Wait)
        holdUserInput(waitFor(cue->info));
}

void QtSoundPlayer::prepare()
{
    for (const QString &literal : knownCues())
        currentCue(literal);
}

QUrl QtSoundPlayer::sourceFor(const QString &literal) const
{
    const QString path = pathFor(literal);
    return path.isEmpty() ? QUrl() : urlFor(path);
}

QString QtSoundPlayer::pathFor(const QString &literal) const
{
    const QString name = plainName(literal);
    if (name.isEmpty())
        return {};
    const QString exact = QDir(m_folder).filePath(name);
    if (isFile(exact))
        return exact;
    if (isFile(exact + wavSuffix))
        return exact + wavSuffix;
    const QString builtIn = builtInPath(name);
    return isFile(builtIn) ? builtIn : QString();
}

QtSoundPlayer::Cue *QtSoundPlayer::currentCue(const QString &literal)
{
    const QString path = pathFor(literal);
    if (path.isEmpty()) {
        m_cues.erase(literal);
        return nullptr;
    }
    Cue &cue = m_cues[literal];
    const QFileInfo file(path);
    if (cue.path != path || cue.size != file.size() || cue.modified != file.lastModified())
        load(cue, file);
    return &cue;
}

void QtSoundPlayer::load(Cue &cue, const QFileInfo &file)
{
    // The old effect goes first so that Qt lets go of the old sound too.
    cue.effect.reset();
    const QString path = file.filePath();
    cue.path = path;
    cue.size = file.size();
    cue.modified = file.lastModified();
    cue.info = readWavInfo(path);
    if (!cue.info.playable)
        return;
    const QUrl source = cue.info.dataAsDeclared ? versionedUrl(path, cue.size, cue.modified)
                                                : trimmedCopy(path, cue.info);
    if (source.isEmpty()) {
        cue.info = {};
        return;
    }
    cue.effect = std::make_unique<QSoundEffect>();
    cue.effect->setSource(source);
    ++m_effectsLoaded;
}
