/*
 * Builds WAV files in memory from a few header fields, writes them into a fresh temporary folder
 * for each test, and checks the sound code against them. readWavInfo is checked on whole, odd and
 * cut-short files. QtSoundPlayer is checked for turning a backslash cue name into a file or a
 * built-in qrc copy, for loading each unchanged file only once, and for Wait against NoWait timing
 * and input handling. LazySoundPlayer is checked for loading its module only at the first cue and
 * for staying silent without one. probeSoundServer and the player are pointed at a socket that
 * never answers, through PULSE_SERVER.
 */
#include "lazysoundplayer.h"
#include "soundplayer.h"
#include "soundserver.h"
#include "wavinfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtEndian>
#include <QtTest>

#include <cmath>

#if __has_include(<qpa/qwindowsysteminterface.h>)
#include <qpa/qwindowsysteminterface.h>
// Set only where Qt's private header is present; waitHoldsBackUserInput needs it to queue a key
// press.
#define HAVE_WINDOW_SYSTEM_QUEUE 1
#endif

namespace {

// The defaults describe 8 kHz, 16-bit mono PCM, which is format tag 1. Each test changes only the
// fields it is about.
struct WavShape
{
    quint16 formatTag = 1;
    quint16 channels = 1;
    quint32 sampleRate = 8000;
    quint16 bitsPerSample = 16;
    qint64 framesPresent = 0;
    // Setting framesClaimed above framesPresent gives a file whose data chunk promises more
    // samples than it holds, like a file cut short.
    qint64 framesClaimed = -1;  // what the data chunk says; -1: as many as present
    // Raw bytes placed between the fmt and data chunks. They are used as they are, so they should
    // already be a whole chunk.
    QByteArray chunkBeforeData;
};

void putLittleEndian16(QByteArray &bytes, quint16 value)
{
    char buffer[2];
    // RIFF stores every number little-endian, whatever the host's byte order.
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 2);
}

void putLittleEndian32(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    QByteArray bytes = id;
    // The size field counts only the body, not the pad byte added below.
    putLittleEndian32(bytes, quint32(body.size()));
    bytes += body;
    // An odd body gets one zero byte, so the next chunk starts on an even offset. "INFOodd" has 7
    // bytes, so its size field says 7 and the chunk takes 8 + 8 = 16 bytes.
    if (body.size() % 2)
        bytes += '\0';
    return bytes;
}

// A tone rather than silence, so that a clip played by hand can be heard.
QByteArray samples(const WavShape &shape)
{
    // This is integer division: 8 bits give 1 byte, 16 give 2, 24 give 3 and 32 give 4.
    const int bytesPerSample = shape.bitsPerSample / 8;
    QByteArray bytes;
    for (qint64 frame = 0; frame < shape.framesPresent; ++frame) {
        // A 440 Hz sine; the same value goes to every channel of the frame.
        const double wave = std::sin(2 * M_PI * 440.0 * double(frame) / shape.sampleRate);
        for (int channel = 0; channel < shape.channels; ++channel) {
            // 8-bit PCM is unsigned and centred on 128, so the values stay between 28 and 228.
            if (bytesPerSample == 1)
                bytes += char(quint8(128 + 100 * wave));
            else
                putLittleEndian16(bytes, quint16(qint16(12000 * wave)));
            // Past the first two bytes, every sample is filled with zeros: one zero byte for
            // 24-bit, two for 32-bit.
            for (int pad = 2; pad < bytesPerSample; ++pad)
                bytes += '\0';
        }
    }
    return bytes;
}

QByteArray wav(const WavShape &shape)
{
    // Bytes in one frame: 16-bit mono gives 2, and 8-bit stereo also gives 2.
    const int bytesPerFrame = shape.channels * shape.bitsPerSample / 8;
    QByteArray format;
    putLittleEndian16(format, shape.formatTag);
    putLittleEndian16(format, shape.channels);
    putLittleEndian32(format, shape.sampleRate);
    // Bytes per second: 8000 × 2 = 16000 for the default shape.
    putLittleEndian32(format, shape.sampleRate * bytesPerFrame);
    putLittleEndian16(format, quint16(bytesPerFrame));
    putLittleEndian16(format, shape.bitsPerSample);

    const qint64 claimed = shape.framesClaimed < 0 ? shape.framesPresent : shape.framesClaimed;
    QByteArray data = "data";
    // The size comes from the claimed frames, not the present ones. The data chunk is built by
    // hand, so no pad byte is added after it.
    putLittleEndian32(data, quint32(claimed * bytesPerFrame));
    data += samples(shape);

    QByteArray body = "WAVE" + chunk("fmt ", format) + shape.chunkBeforeData + data;
    QByteArray file = "RIFF";
    // The RIFF size counts everything after its own 8-byte header, starting with "WAVE".
    putLittleEndian32(file, quint32(body.size()));
    return file + body;
}

QByteArray clip(int milliseconds)
{
    WavShape shape;
    // 8000 × ms / 1000 frames: clip(300) holds 2400 frames, which is 4800 bytes of samples.
    shape.framesPresent = shape.sampleRate * milliseconds / 1000;
    return wav(shape);
}

QByteArray floatClip()
{
    WavShape shape;
    // Format tag 3 with 32-bit samples and 800 frames, a tenth of a second at 8 kHz. The player
    // does not accept this format.
    shape.formatTag = 3;
    shape.bitsPerSample = 32;
    shape.framesPresent = 800;
    return wav(shape);
}

// So that a file written again within the same second still looks newer.
void backdate(const QString &path)
{
    // The file's modification time is set to one minute before now. A rewrite then gets the
    // current time, which is always different. qFatal ends the whole run.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                             QFileDevice::FileModificationTime))
        qFatal("cannot backdate %s", qPrintable(path));
}

bool hasBuiltInCues()
{
    // The built-in cues come from Qt resources; without them, the rows that expect a qrc: URL are
    // skipped.
    return QFile::exists(QStringLiteral(":/sounds/yes.wav"));
}

// Counts the key presses that reach a window, and whether any came too early.
class KeyWatcher : public QObject
{
public:
    // The test sets this right after play returns, so each press is counted on the side of the
    // wait in which it arrived.
    bool waitOver = false;
    int pressesDuringWait = 0;
    int pressesAfterWait = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++(waitOver ? pressesAfterWait : pressesDuringWait);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestSoundPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void wavInfo_data();
    void wavInfo();
    void everyCutOfAFileIsReadSafely();

    void resolution_data();
    void resolution();
    void unchangedFileIsPlayedFromMemory();
    void replacedFileIsLoadedAnew_data();
    void replacedFileIsLoadedAnew();
    void prepareLoadsEveryCueOnce();

    void unplayableFileIsSilent_data();
    void unplayableFileIsSilent();
    void onlyAWaitingCueRunsTheEventLoop_data();
    void onlyAWaitingCueRunsTheEventLoop();
    void waitLastsAsLongAsTheAudioPresent_data();
    void waitLastsAsLongAsTheAudioPresent();
    void waitHoldsBackUserInput();

    void moduleIsLoadedByTheFirstCue();
    void withoutAModuleEveryCueIsSilent_data();
    void withoutAModuleEveryCueIsSilent();
    void programEndsWhileItsFirstCueIsRead();
    void soundServerProbe_data();
    void soundServerProbe();
    void muteSoundServerSilencesEveryCue();

private:
    QString write(const QString &name, const QByteArray &bytes);

    // Held by pointer so that init can replace it; the previous test's folder is deleted when it
    // is replaced.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestSoundPlayer::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

QString TestSoundPlayer::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_folder->filePath(name);
    QFile file(path);
    // Truncate keeps no bytes from an earlier file of the same name. A short or failed write ends
    // the whole run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestSoundPlayer::wavInfo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("playable");
    QTest::addColumn<qint64>("durationMs");

    WavShape mono;
    mono.framesPresent = 2400;
    // 2400 frames at 8000 Hz gives 300 ms.
    QTest::newRow("16-bit mono") << wav(mono) << true << qint64(300);

    WavShape stereo8;
    stereo8.channels = 2;
    stereo8.bitsPerSample = 8;
    stereo8.sampleRate = 11025;
    stereo8.framesPresent = 5512;
    // 5512 × 1000 / 11025 = 499.95, and the expected 499 shows that the duration is truncated, not
    // rounded.
    QTest::newRow("8-bit stereo") << wav(stereo8) << true << qint64(499);

    WavShape listed = mono;
    listed.chunkBeforeData = chunk("LIST", "INFOodd");  // odd size, so padded
    QTest::newRow("odd LIST chunk before data") << wav(listed) << true << qint64(300);

    WavShape cut = mono;
    cut.framesPresent = 1600;
    cut.framesClaimed = 16000;
    // The header claims 16000 frames, which is 2 s, but only 1600 are present. The expected 200 ms
    // shows that the duration comes from the samples present.
    QTest::newRow("data shorter than claimed") << wav(cut) << true << qint64(200);

    QTest::newRow("empty") << QByteArray() << false << qint64(0);
    QTest::newRow("garbage") << QByteArray(300, '\xa5') << false << qint64(0);
    // The default header is 12 + 24 + 8 = 44 bytes. Cutting at 40 keeps the "data" tag but loses
    // its size field.
    QTest::newRow("header cut short") << wav(mono).left(40) << false << qint64(0);
    QTest::newRow("32-bit float") << floatClip() << false << qint64(0);

    WavShape deep = mono;
    deep.bitsPerSample = 24;
    QTest::newRow("24-bit PCM") << wav(deep) << false << qint64(0);

    WavShape surround = mono;
    surround.channels = 6;
    QTest::newRow("six channels") << wav(surround) << false << qint64(0);

    WavShape silent = mono;
    silent.framesPresent = 0;
    // A header that is valid but has no samples still counts as unplayable.
    QTest::newRow("no samples") << wav(silent) << false << qint64(0);

    QByteArray dataFirst = wav(mono);
    // Renaming the fmt chunk leaves a file with a data chunk but no format to read it by.
    dataFirst.replace("fmt ", "junk");
    QTest::newRow("no format chunk") << dataFirst << false << qint64(0);
}

void TestSoundPlayer::wavInfo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, playable);
    QFETCH(qint64, durationMs);

    const WavInfo info = readWavInfo(write(QStringLiteral("cue.wav"), bytes));

    QCOMPARE(info.playable, playable);
    QCOMPARE(info.durationMs, durationMs);
}

void TestSoundPlayer::everyCutOfAFileIsReadSafely()
{
    WavShape shape;
    shape.framesPresent = 80;
    shape.chunkBeforeData = chunk("LIST", "INFOquiz");
    const QByteArray whole = wav(shape);
    // The samples start 8 bytes after the "data" tag, just past the chunk's size field.
    const qint64 samplesStart = whole.indexOf("data") + 8;

    // Every prefix length is tried, from 0 bytes up to the whole file.
    for (qint64 length = 0; length <= whole.size(); ++length) {
        const WavInfo info = readWavInfo(write(QStringLiteral("cut.wav"), whole.left(length)));
        // A 16-bit mono frame is 2 bytes. A cut at samplesStart + 3 leaves 1 whole frame, which
        // counts as playable with a duration of 1000 / 8000 = 0 ms.
        const qint64 framesPresent = qMax<qint64>(0, (length - samplesStart) / 2);
        QCOMPARE(info.playable, framesPresent > 0);
        QCOMPARE(info.durationMs, framesPresent * 1000 / shape.sampleRate);
        QCOMPARE(info.dataBytes, framesPresent * 2);
        if (info.playable)
            QCOMPARE(info.dataOffset, samplesStart);
    }
}

void TestSoundPlayer::resolution_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("expected");  // a name in the folder, a qrc: URL, or empty

    // The literal starts with a backslash. The name in the folder is tried as given first, then
    // with .wav added, then the built-in copy, as the rows below show.
    QTest::newRow("name with extension") << QStringList{"klk.wav"} << "\\klk.wav" << "klk.wav";
    QTest::newRow("name as given") << QStringList{"new"} << "\\new" << "new";
    QTest::newRow("name plus .wav") << QStringList{"new.wav"} << "\\new" << "new.wav";
    QTest::newRow("exact name first") << QStringList{"new", "new.wav"} << "\\new" << "new";
    QTest::newRow("built-in copy") << QStringList{} << "\\goodbye" << "qrc:/sounds/goodbye.wav";
    // "fin" in the folder is not a match for "\fin.wav", so the built-in copy is used.
    QTest::newRow("built-in copy of a .wav cue")
            << QStringList{"fin"} << "\\fin.wav" << "qrc:/sounds/fin.wav";
    QTest::newRow("no file and no copy") << QStringList{} << "\\applause" << "";
    // A literal without a leading backslash, an empty name, "..", a slash or a second backslash
    // never resolves, even when a file of that name exists.
    QTest::newRow("no backslash") << QStringList{"bye"} << "bye" << "";
    QTest::newRow("bare backslash") << QStringList{} << "\\" << "";
    QTest::newRow("parent folder") << QStringList{} << "\\.." << "";
    QTest::newRow("slash in name") << QStringList{"bye"} << "\\./bye" << "";
    QTest::newRow("second backslash") << QStringList{"bye"} << "\\x\\..\\bye" << "";
}

void TestSoundPlayer::resolution()
{
    QFETCH(QStringList, files);
    QFETCH(QString, literal);
    QFETCH(QString, expected);
    // Only the rows that expect a qrc: URL need the compiled-in cues.
    if (expected.startsWith(u"qrc:") && !hasBuiltInCues())
        QSKIP("the built-in cues are not compiled into this test");
    for (const QString &name : files)
        write(name, clip(50));

    const QtSoundPlayer player(m_folder->path());

    // The expected entry becomes a URL the same way: empty gives an empty QUrl, qrc: is used as it
    // is, and any other name is a file in the folder.
    const QUrl wanted = expected.isEmpty()          ? QUrl()
            : expected.startsWith(u"qrc:") ? QUrl(expected)
                                            : QUrl::fromLocalFile(m_folder->filePath(expected));
    QCOMPARE(player.sourceFor(literal), wanted);
}

void TestSoundPlayer::unchangedFileIsPlayedFromMemory()
{
    write(QStringLiteral("yes"), clip(50));
    QtSoundPlayer player(m_folder->path());
    // effectsLoaded counts how many times a file has been loaded. Nothing is loaded at
    // construction.
    QCOMPARE(player.effectsLoaded(), 0);

    player.play(QStringLiteral("\\yes"), SoundPlayer::Mode::NoWait);
    player.play(QStringLiteral("\\yes"), SoundPlayer::Mode::NoWait);
    player.play(QStringLiteral("\\yes"), SoundPlayer::Mode::NoWait);

    // Three plays of an unchanged file cost a single load.
    QCOMPARE(player.effectsLoaded(), 1);
}

void TestSoundPlayer::replacedFileIsLoadedAnew_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("sameSize");

    // The player has to notice three changes: a new size, a same-sized file with a newer
    // modification time, and an exact name "no" that now wins over no.wav.
    QTest::newRow("longer file") << "no.wav" << "no.wav" << false;
    QTest::newRow("same size, newer") << "no.wav" << "no.wav" << true;
    QTest::newRow("exact name appears") << "no.wav" << "no" << true;
}

void TestSoundPlayer::replacedFileIsLoadedAnew()
{
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    QFETCH(bool, sameSize);
    // Backdating makes the rewrite in the same second show a different modification time, which
    // the same-size row depends on.
    backdate(write(firstName, clip(50)));
    QtSoundPlayer player(m_folder->path());
    player.play(QStringLiteral("\\no"), SoundPlayer::Mode::NoWait);
    QCOMPARE(player.effectsLoaded(), 1);

    write(secondName, clip(sameSize ? 50 : 80));
    player.play(QStringLiteral("\\no"), SoundPlayer::Mode::NoWait);

    QCOMPARE(player.effectsLoaded(), 2);
    // After the change, the cue points at the second file, which is the exact name in the third
    // row.
    QCOMPARE(player.sourceFor(QStringLiteral("\\no")),
             QUrl::fromLocalFile(m_folder->filePath(secondName)));
}

void TestSoundPlayer::prepareLoadsEveryCueOnce()
{
    // The names mix cues stored with .wav and without it; each is played below by the name it was
    // written under.
    const QStringList names = {"klk.wav", "fin.wav", "new", "yes", "no", "bye", "goodbye"};
    for (const QString &name : names)
        write(name, clip(50));
    QtSoundPlayer player(m_folder->path());

    // prepare loads every cue present in advance; the plays that follow add no loads.
    player.prepare();
    QCOMPARE(player.effectsLoaded(), names.size());
    for (const QString &name : names)
        player.play(QStringLiteral("\\") + name, SoundPlayer::Mode::NoWait);

    QCOMPARE(player.effectsLoaded(), names.size());
}

void TestSoundPlayer::unplayableFileIsSilent_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header cut short") << clip(300).left(30);
    QTest::newRow("32-bit float") << floatClip();
    QTest::newRow("not a sound") << QByteArray("<html>not found</html>");
}

void TestSoundPlayer::unplayableFileIsSilent()
{
    QFETCH(QByteArray, bytes);
    write(QStringLiteral("bye"), bytes);
    QtSoundPlayer player(m_folder->path());
    QElapsedTimer clock;

    clock.start();
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait);

    // An unplayable cue played with Wait returns at once and does not wait for anything.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(player.effectsLoaded(), 0);
    // The damaged file is the cue: it is not swapped for the built-in copy.
    QCOMPARE(player.sourceFor(QStringLiteral("\\bye")),
             QUrl::fromLocalFile(m_folder->filePath(QStringLiteral("bye"))));
}

void TestSoundPlayer::onlyAWaitingCueRunsTheEventLoop_data()
{
    QTest::addColumn<SoundPlayer::Mode>("mode");
    QTest::addColumn<bool>("timerFires");

    QTest::newRow("no wait") << SoundPlayer::Mode::NoWait << false;
    QTest::newRow("wait") << SoundPlayer::Mode::Wait << true;
}

// A cue without wait hands control straight back: nothing else gets to run
// while the caller is inside play().
void TestSoundPlayer::onlyAWaitingCueRunsTheEventLoop()
{
    QFETCH(SoundPlayer::Mode, mode);
    QFETCH(bool, timerFires);
    write(QStringLiteral("bye"), clip(100));
    QtSoundPlayer player(m_folder->path());
    bool fired = false;
    // A zero-delay timer fires only once the event loop runs, so it shows whether play let the
    // loop run.
    QTimer::singleShot(0, this, [&fired] { fired = true; });

    player.play(QStringLiteral("\\bye"), mode);

    QCOMPARE(fired, timerFires);
    // QTRY_VERIFY runs the event loop until the timer fires, so the timer has fired in both rows
    // when the test ends.
    QTRY_VERIFY(fired);
}

void TestSoundPlayer::waitLastsAsLongAsTheAudioPresent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("audioMs");

    QTest::newRow("0.3 s clip") << clip(300) << qint64(300);

    // Also the file whose samples, handed to Qt as they are, would leave its
    // loader waiting for ever, so that letting go of the player would hang.
    WavShape cut;
    cut.framesPresent = 2400;
    cut.framesClaimed = 80000;
    QTest::newRow("0.3 s left of a 10 s clip") << wav(cut) << qint64(300);

    WavShape longClip;
    longClip.bitsPerSample = 8;
    longClip.framesPresent = 8000 * 9;
    // At 8 bits and 8 kHz this is 72000 frames, which is 9 s. The expected 5000 ms means a Wait
    // lasts at most 5 s, even for a longer cue.
    QTest::newRow("9 s clip held for 5 s") << wav(longClip) << qint64(5000);
}

void TestSoundPlayer::waitLastsAsLongAsTheAudioPresent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, audioMs);
    write(QStringLiteral("bye"), bytes);
    QtSoundPlayer player(m_folder->path());
    // The cue is loaded before the clock starts, so only the wait itself is timed.
    player.prepare();
    QElapsedTimer clock;

    clock.start();
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait);
    const qint64 elapsed = clock.elapsed();

    // The wait may end up to 50 ms early and up to 1500 ms late.
    QVERIFY2(elapsed >= audioMs - 50, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed <= audioMs + 1500, qPrintable(QString::number(elapsed)));
}

void TestSoundPlayer::waitHoldsBackUserInput()
{
#ifdef HAVE_WINDOW_SYSTEM_QUEUE
    write(QStringLiteral("bye"), clip(300));
    QtSoundPlayer player(m_folder->path());
    QWindow window;
    window.show();
    KeyWatcher watcher;
    window.installEventFilter(&watcher);
    bool keyQueued = false;
    // Queued the way a window system queues a key press, half-way through the wait.
    QTimer::singleShot(100, this, [&] {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                &window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        keyQueued = true;
    });

    // While this Wait runs, the queued key must not be delivered.
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait);
    watcher.waitOver = true;

    QVERIFY(keyQueued);
    QCOMPARE(watcher.pressesDuringWait, 0);
    // After the wait, running the event loop delivers the held key exactly once.
    QTRY_COMPARE(watcher.pressesAfterWait, 1);
#else
    QSKIP("needs Qt's private GUI headers to queue input as the window system does");
#endif
}

// QTEST_MAIN creates the application object that the QWindow test needs.
QTEST_MAIN(TestSoundPlayer)
void TestSoundPlayer::moduleIsLoadedByTheFirstCue()
{
    write(QStringLiteral("bye"), clip(300));
    LazySoundPlayer player(QStringLiteral(QUIZ_SOUND_MODULE_PATH), m_folder->path());

    // prepare alone does not load the module; only the first cue does.
    player.prepare(); // as the board does once it shows
    QVERIFY(!player.moduleLoaded());

    // The module's player plays the cue from the folder given, for as long as it lasts.
    QElapsedTimer clock;
    clock.start();
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait);
    const qint64 elapsed = clock.elapsed();
    QVERIFY(player.moduleLoaded());
    // A 300 ms clip played with Wait shows that the module's player played the cue.
    QVERIFY2(elapsed >= 250 && elapsed <= 1800, qPrintable(QString::number(elapsed)));
}

void TestSoundPlayer::withoutAModuleEveryCueIsSilent_data()
{
    QTest::addColumn<QString>("module");

    // Three paths that cannot be loaded as a module: a missing file, a WAV file, and a folder.
    QTest::newRow("no such file") << "column-arithmetic-quiz-sound.so";
    QTest::newRow("a cue in its place") << "bye";
    QTest::newRow("a folder") << ".";
}

void TestSoundPlayer::withoutAModuleEveryCueIsSilent()
{
    QFETCH(QString, module);
    write(QStringLiteral("bye"), clip(300));
    LazySoundPlayer player(m_folder->filePath(module), m_folder->path());

    // One warning starting "The cues stay silent" is expected; any other warning fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The cues stay silent")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QElapsedTimer clock;
    clock.start();
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait);
    // There is still only one warning after the second play, since the module is not looked for
    // again.
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait); // not looked for again
    QVERIFY(!player.moduleLoaded());
    // Both Wait plays together take under 250 ms, so a 300 ms cue was never played.
    QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
}

// Qt Multimedia hangs a program that ends while a sound is being read.
void TestSoundPlayer::programEndsWhileItsFirstCueIsRead()
{
    write(QStringLiteral("bye"), clip(2000));
    QProcess program;
    // The helper's error output goes straight to the test's own output, so its messages are seen
    // if it fails.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUIZ_FIRST_CUE_THEN_EXIT),
                  {QStringLiteral(QUIZ_SOUND_MODULE_PATH), m_folder->path(), QStringLiteral("0"),
                   QStringLiteral("return")});

    const bool ended = program.waitForFinished(15000);
    // The helper is killed after 15 s so the test itself ends; the check below then fails.
    if (!ended)
        program.kill();
    QVERIFY(ended);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

namespace {

// Points libpulse at a server of the test's choosing for as long as it lives.
class SoundServerAddress
{
public:
    // Remembers whether PULSE_SERVER was set and to what, then points it at "unix:" followed by
    // the socket path.
    explicit SoundServerAddress(const QString &path)
        : m_old(qgetenv("PULSE_SERVER")), m_had(qEnvironmentVariableIsSet("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(path));
    }
    ~SoundServerAddress()
    {
        // Restores the old value, or removes the variable if there was none, so later tests meet
        // the caller's setting again.
        if (m_had)
            qputenv("PULSE_SERVER", m_old);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// A socket that takes connections (the system queues them) and never says a word.
std::unique_ptr<QLocalServer> muteServer(const QString &path)
{
    // The server listens but never takes a pending connection, so a client's connect succeeds and
    // then no reply ever comes. UserAccessOption limits the socket to the current user.
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        qFatal("cannot listen on %s", qPrintable(path));
    return server;
}

} // namespace

void TestSoundPlayer::soundServerProbe_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");

    // No socket and a plain file are both refused at connect; only a listening socket that never
    // answers counts as Mute.
    QTest::newRow("nothing there") << "none" << int(SoundServer::Refuses);
    QTest::newRow("a file, not a socket") << "file" << int(SoundServer::Refuses);
    QTest::newRow("takes the connection, never answers") << "mute" << int(SoundServer::Mute);
}

void TestSoundPlayer::soundServerProbe()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    // Every row uses the name "native"; init gives each row a new folder, so nothing is left over
    // from the row before.
    const QString path = m_folder->filePath(QStringLiteral("native"));
    std::unique_ptr<QLocalServer> server;
    if (kind == u"mute")
        server = muteServer(path);
    if (kind == u"file")
        write(QStringLiteral("native"), "not a socket");
    // The address is set for the probe and restored when this object goes out of scope at the end
    // of the test.
    const SoundServerAddress address(path);

    QElapsedTimer clock;
    clock.start();
    // The probe is given 300 ms to wait for an answer.
    const SoundServer found = probeSoundServer(std::chrono::milliseconds(300));

    QCOMPARE(int(found), expected);
    // A refusal is known at once; silence only once the patience has run out.
    if (found == SoundServer::Mute)
        QVERIFY2(clock.elapsed() >= 290 && clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    else
        QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
}

// Without the look first, the window froze for half a minute on the first cue.
void TestSoundPlayer::muteSoundServerSilencesEveryCue()
{
    // The player is pointed at a server that never answers and plays the same 300 ms cue twice.
    write(QStringLiteral("bye"), clip(300));
    const QString path = m_folder->filePath(QStringLiteral("native"));
    const auto server = muteServer(path);
    const SoundServerAddress address(path);
    QtSoundPlayer player(m_folder->path());
    QElapsedTimer clock;

    clock.start();
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait);
    const qint64 first = clock.elapsed();
    clock.restart();
    player.play(QStringLiteral("\\bye"), SoundPlayer::Mode::Wait);
    player.prepare();
    const qint64 after = clock.elapsed();

    // Only the first cue pays for the look, which takes between 1.9 s and 4 s.
    QVERIFY2(first >= 1900 && first < 4000, qPrintable(QString::number(first))); // the look, once
    // The second cue and prepare together take under 250 ms: after the look, every cue stays
    // silent without waiting.
    QVERIFY2(after < 250, qPrintable(QString::number(after)));  // silent, no wait
    // No file is loaded once the server is known to be mute.
    QCOMPARE(player.effectsLoaded(), 0);
}

#include "tst_soundplayer.moc"
