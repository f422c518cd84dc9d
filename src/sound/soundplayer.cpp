#include "soundplayer.h"

#include "soundserver.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSoundEffect>
#include <QStringList>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

constexpr QChar cueMark = u'\\';
const QString wavSuffix = QStringLiteral(".wav");
const QString builtInFolder = QStringLiteral(":/sounds/");

// The farewell blocks the window; a long or damaged file must not hold it for
// long, and the margin lets the audio layer drain its buffer before we go on.
constexpr qint64 longestWaitMs = 5000;
constexpr qint64 waitMarginMs = 100;
// A cue is a short sound held in memory; a file this large is not one.
constexpr qint64 largestCueBytes = 16 * 1024 * 1024;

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

void putLittleEndian16(QByteArray &bytes, int value)
{
    char buffer[2];
    qToLittleEndian(quint16(value), buffer);
    bytes.append(buffer, sizeof buffer);
}

void putLittleEndian32(QByteArray &bytes, qint64 value)
{
    char buffer[4];
    qToLittleEndian(quint32(value), buffer);
    bytes.append(buffer, sizeof buffer);
}

QByteArray plainWavHeader(const WavInfo &info, qint64 dataBytes)
{
    const int bytesPerFrame = info.channels * info.bitsPerSample / 8;
    QByteArray header = "RIFF";
    putLittleEndian32(header, 36 + dataBytes);
    header += "WAVEfmt ";
    putLittleEndian32(header, 16);
    putLittleEndian16(header, 1);
    putLittleEndian16(header, info.channels);
    putLittleEndian32(header, info.sampleRate);
    putLittleEndian32(header, qint64(info.sampleRate) * bytesPerFrame);
    putLittleEndian16(header, bytesPerFrame);
    putLittleEndian16(header, info.bitsPerSample);
    header += "data";
    putLittleEndian32(header, dataBytes);
    return header;
}

QByteArray silence(const WavInfo &info, qint64 ms)
{
    const qint64 frames = info.sampleRate * ms / 1000;
    const char zero = info.bitsPerSample == 8 ? char(0x80) : char(0);
    return QByteArray(frames * info.channels * info.bitsPerSample / 8, zero);
}

// Qt Multimedia 6.4 workaround: the effect gets its own tidy copy of the
// samples rather than the file. Qt 6.4 waits for ever for samples a file only
// claims to have (and then hangs whoever lets go of the sound), and its
// PulseAudio output drops what is still buffered when a sound ends, which cuts the end off every cue and
// all of a short click; the silence after the samples takes that loss.
// A copy of other contents is another URL, so a replaced file is never
// answered from Qt's cache of decoded sounds.
constexpr qint64 trailingSilenceMs = 500;

QUrl inMemoryCopy(const QString &path, const WavInfo &info)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(info.dataOffset))
        return {};
    const QByteArray samples = file.read(info.dataBytes);
    if (samples.size() != info.dataBytes)
        return {};
    const QByteArray tail = silence(info, trailingSilenceMs);
    const QByteArray wav = plainWavHeader(info, samples.size() + tail.size()) + samples + tail;
    return QUrl(QString::fromLatin1("data:audio/wav;base64," + wav.toBase64()));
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

// Qt Multimedia 6.4 workaround: it cannot end the program while a sound is still being read:
// its cache of sounds, torn down after main() returns, holds the lock that its
// reading thread waits for, and waits for that thread for ever. A read takes
// milliseconds, so the player lets every read under way finish first.
QtSoundPlayer::~QtSoundPlayer()
{
    finishReading();
}

bool QtSoundPlayer::anyCueReading() const
{
    return std::any_of(m_cues.begin(), m_cues.end(), [](const auto &entry) {
        const QSoundEffect *effect = entry.second.effect.get();
        return effect && effect->status() == QSoundEffect::Loading;
    });
}

void QtSoundPlayer::finishReading()
{
    if (!anyCueReading())
        return;
    // A read takes milliseconds; one still going after half a second is not
    // finishing, and waiting longer would keep the close from ending the
    // program at once.
    constexpr int longestReadMs = 500;
    QEventLoop loop;
    for (const auto &[literal, cue] : m_cues) {
        if (cue.effect) {
            QObject::connect(cue.effect.get(), &QSoundEffect::statusChanged, &loop, [this, &loop] {
                if (!anyCueReading())
                    loop.quit();
            });
        }
    }
    QTimer::singleShot(longestReadMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (anyCueReading())
        qWarning("A cue was still being read after %d ms; the program ends without waiting for it.", longestReadMs);
}

void QtSoundPlayer::play(const QString &literal, Mode mode)
{
    Cue *cue = currentCue(literal);
    if (!cue || !cue->effect)
        return;
    start(literal, *cue, mode);
    if (mode == Mode::Wait)
        holdUserInput(waitFor(cue->info));
}

// A cue asked for again starts over; other cues still sounding go on. Asked
// for twice before the program is back in its event loop (a keypad press asks
// for its click twice), it would start over a moment after it started: no one
// hears that, and each start costs round trips to the sound server, so it
// starts once.
void QtSoundPlayer::start(const QString &literal, Cue &cue, Mode mode)
{
    if (cue.startedThisTurn && mode == Mode::NoWait)
        return;
    cue.effect->stop();
    cue.effect->play();
    if (std::exchange(cue.startedThisTurn, true))
        return;
    QTimer::singleShot(0, &m_turnEnds, [this, literal] {
        if (const auto it = m_cues.find(literal); it != m_cues.end())
            it->second.startedThisTurn = false;
    });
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
    cue.effect.reset();
    cue.startedThisTurn = false;
    const QString path = file.filePath();
    cue.path = path;
    cue.size = file.size();
    cue.modified = file.lastModified();
    cue.info = readWavInfo(path);
    const bool fits = cue.info.playable && cue.info.dataBytes <= largestCueBytes;
    const QUrl source = fits && !soundServerMute() ? inMemoryCopy(path, cue.info) : QUrl();
    if (source.isEmpty()) {
        cue.info = {};
        return;
    }
    cue.effect = std::make_unique<QSoundEffect>();
    cue.effect->setSource(source);
    ++m_effectsLoaded;
}

bool QtSoundPlayer::soundServerMute()
{
    // Long enough for a busy server to answer; the window waits meanwhile, once.
    constexpr std::chrono::milliseconds patience{2000};
    if (!m_serverMute)
        m_serverMute = probeSoundServer(patience) == SoundServer::Mute;
    return *m_serverMute;
}
