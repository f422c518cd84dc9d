// The class list as a school imports it (--import-pupils), and the pupil on
// each test of the record, with a record from before pupils brought up to
// date without losing a row.

#include "progressrecord.h"
#include "pupilfiles.h"
#include "pupilrecorder.h"
#include "recordfixtures.h"
#include "recordqueries.h"
#include "schema.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace recordfixtures;

class TestPupilsRecord : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. Points the kept-list path into the temporary directory through the
    // environment and removes any list left by an earlier test, since m_dir is shared by all tests
    // of the object.
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("QUIZ_PUPILS_FILE", m_dir.filePath(QStringLiteral("var/lib/quiz/pupils.csv")).toUtf8());
        QFile::remove(pupilfiles::classListPath());
    }

    // A list with one bad line is refused whole, the line named, and the
    // list kept before stays as it was.
    void badLineRefusesWholeList()
    {
        // A good import returns 0 and writes the kept list, whose bytes are taken as the
        // reference.
        QCOMPARE(import("name,class\nسارة,أ\nعلي,أ\n"), 0);
        const QByteArray before = readBytes(pupilfiles::classListPath());

        QString said;
        QCOMPARE(import("name,class\nمنى,أ\nسارة,أ\n\"\",أ\nعلي,أ\nمنى,أ\n", &said), 1);
        QVERIFY2(said.contains(QStringLiteral(": السطر 4: الاسم فارغ")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral(": السطر 6: الاسم «منى» مكرر في الصف «أ» (السطر 2)")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("لم يُستورد أي تلميذ")), qPrintable(said));
        QCOMPARE(readBytes(pupilfiles::classListPath()), before);
    }

    // The kept list is readable by every account and writable by the one
    // who imported it; the same school file imported again keeps every id.
    void keptListReadableByAllWithStableIds()
    {
        const QByteArray school = "name,picture,class\nسارة,قطة,أ\nعلي,,أ\nمنى,,ب\n";
        QCOMPARE(import(school), 0);
        const QFileInfo kept(pupilfiles::classListPath());
        // Others may read but not write, and the group may not write. Owner bits are outside this
        // mask.
        QCOMPARE(kept.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup),
                 QFile::Permissions(QFile::ReadOther));
        const std::vector<pupils::Pupil> first = pupilfiles::readKept(kept.filePath());
        QCOMPARE(first.size(), std::size_t(3));
        // A picture given by its Arabic name is kept as its key.
        QCOMPARE(first[0].picture, std::string("cat"));

        // Importing the same school file again must give the same ids and pictures, row by row.
        QCOMPARE(import(school), 0);
        const std::vector<pupils::Pupil> again = pupilfiles::readKept(kept.filePath());
        QCOMPARE(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            QCOMPARE(again[i].id, first[i].id);
            QCOMPARE(again[i].picture, first[i].picture);
        }
    }

    void unreadableFileNamed()
    {
        QString said;
        // Both streams write into one string, so the message is found wherever the command prints
        // it.
        QCOMPARE(pupilfiles::importCommand(m_dir.filePath(QStringLiteral("missing.csv")), *stream(&said),
                                           *stream(&said)),
                 1);
        QVERIFY2(said.contains(QStringLiteral("missing.csv")), qPrintable(said));
    }

    // A record kept before pupils: its rows stay, with no pupil, beside the
    // chosen pupil's new test.
    void recordWithoutPupilsKeepsEveryRow()
    {
        const QString path = m_dir.filePath(QStringLiteral("record.sqlite"));
        // The counts checked below show the old record holds one test with two submissions. The
        // session adds one test and one answer.
        writeRecordAtVersion(path, 3);
        {
            ProgressRecordOptions options;
            options.path = path;
            options.identity = record::Identity{QStringLiteral("lab"), QString(), QStringLiteral("pc")};
            ProgressRecord progress(options);
            PupilRecorder record(progress);
            // The pupil is set before testStarted, so the new test row carries the pupil's id and
            // name.
            record.setPupil({"5f0c2a9e-1b7d-4c3e-9a51-2d8e6f4b7c10", "سارة", "cat", ""});
            record.testStarted(startOf(quiz::Operation::Addition, 1, std::nullopt, 10, std::nullopt));
            record.answerJudged(answerOf(1, 3, 4, quiz::Operation::Addition, QStringLiteral("7"), 7, true));
            record.testEnded(endOf(TestEnd::WindowClosed, 1, 1));
            // Waits up to 10 seconds for the writes to finish.
            QVERIFY(progress.finish(10s));
            QVERIFY2(progress.lastError().isEmpty(), qPrintable(progress.lastError()));
        }
        RawConnection raw(path);
        // Opening the old record brought it to the current schema version without losing its rows.
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), record::schema::currentVersion());
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests")).toInt(), 2);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions")).toInt(), 3);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT full_name FROM tests WHERE id = 1")).toString(),
                 QStringLiteral("Old Pupil"));
        // The old test keeps its full_name and has no pupil_id.
        QVERIFY(raw.scalar(QStringLiteral("SELECT pupil_id FROM tests WHERE id = 1")).isNull());
        QCOMPARE(raw.scalar(QStringLiteral("SELECT pupil_id || ' ' || pupil_name FROM tests WHERE id = 2")).toString(),
                 QStringLiteral("5f0c2a9e-1b7d-4c3e-9a51-2d8e6f4b7c10 سارة"));
    }

    // On a shared account the results know each pupil apart, by the name
    // the picker showed; one pupil's filter holds only their tests. Tests
    // from before pupils stay the account's.
    void resultsByPupilOnASharedAccount()
    {
        const QString path = m_dir.filePath(QStringLiteral("shared.sqlite"));
        writeRecordAtVersion(path, 3); // one test of the account, "Old Pupil"
        const std::string sara = "5f0c2a9e-1b7d-4c3e-9a51-2d8e6f4b7c10";
        const std::string ali = "0b6f5d1e-8c2a-4f3b-a7e9-6d4c2b1a0f98";
        {
            ProgressRecordOptions options;
            options.path = path;
            options.identity = record::Identity{QStringLiteral("old"), QString(), QStringLiteral("pc")};
            ProgressRecord progress(options);
            PupilRecorder record(progress);
            // One pupil gets two tests and the other gets one, all under the same account
            // identity.
            for (const auto &[pupil, tests] : {std::pair{pupils::Pupil{sara, "سارة", "sun", ""}, 2},
                                               std::pair{pupils::Pupil{ali, "علي", "fish", ""}, 1}}) {
                record.setPupil(pupil);
                for (int t = 0; t < tests; ++t) {
                    record.testStarted(startOf(quiz::Operation::Addition, 1, std::nullopt, 10, std::nullopt));
                    record.answerJudged(answerOf(1, 3, 4, quiz::Operation::Addition, QStringLiteral("7"), 7, true));
                    record.testEnded(endOf(TestEnd::ByCount, 1, 1));
                }
            }
            QVERIFY(progress.finish(10s));
        }
        RawConnection raw(path);
        const record::RecordQueries queries(raw.db());
        QStringList shown;
        // Pupil tests are listed under the pupil id as the login. The expected order is the
        // logins' ascending order, with the two ids first and then old.
        for (const record::Pupil &pupil : queries.pupils({}))
            shown << pupil.login + QLatin1Char('=') + pupil.name;
        QCOMPARE(shown, (QStringList{QString::fromStdString(ali) + QStringLiteral("=علي"),
                                     QString::fromStdString(sara) + QStringLiteral("=سارة"),
                                     QStringLiteral("old=Old Pupil")}));
        for (const auto &[who, tests] : {std::pair{QString::fromStdString(sara), 2},
                                         std::pair{QString::fromStdString(ali), 1},
                                         std::pair{QStringLiteral("old"), 1}}) {
            record::Filter filter;
            filter.login = who;
            int counted = 0;
            // Adds up the tests of every operation total under one login's filter. Each pupil sees
            // only their own tests, and the old account sees its one.
            for (const record::OperationTotals &totals : queries.totals(filter))
                counted += totals.tests;
            QVERIFY2(counted == tests, qPrintable(who));
        }
    }

private:
    std::unique_ptr<QTextStream> stream(QString *into) { return std::make_unique<QTextStream>(into); }

    // Writes the CSV to school.csv and runs the import with both streams sending into one string.
    // The streams are flushed so the caller sees all of the text.
    int import(const QByteArray &csv, QString *said = nullptr)
    {
        const QString file = m_dir.filePath(QStringLiteral("school.csv"));
        writeBytes(file, csv);
        QString ignored;
        // Without a caller's string, the output goes into a local string that is thrown away.
        QString &text = said ? *said : ignored;
        QTextStream out(&text);
        QTextStream err(&text);
        const int status = pupilfiles::importCommand(file, out, err);
        out.flush();
        err.flush();
        return status;
    }

    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        // A missing file reads as a fixed marker, so before-and-after comparisons still work when
        // there is no file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPupilsRecord)
#include "tst_pupils_record.moc"
