// Two ways the record is written besides the writer: the pupil's "delete my
// record", which never empties a file that is not this program's, and the
// record made from rows given as values (the teacher's copy of a class),
// which reads back as any record does.

#include "movedaside.h"
#include "recordcopy.h"
#include "recorderase.h"
#include "recordfixtures.h"
#include "schema.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace recordfixtures;

namespace {

using Maker = void (*)(const QString &);

// Values in the order of RecordCopy::testColumns, as the size check below requires. The read-back
// shows the given computer, local_id 7, sent 1 and the full name.
QVariantList testRow(qint64 id, const QString &computer)
{
    return {id, QStringLiteral("2025-03-02T08:00:00.000Z"), QStringLiteral("2025-03-02T08:05:00.000Z"),
            QStringLiteral("count"), QStringLiteral("division"), 3, 1, 2, QVariant(), 2, 1,
            QStringLiteral("pupil1"), QStringLiteral("سارة"), QStringLiteral("lab-pc-3"), computer, 7,
            QStringLiteral("192.0.2.5"), QStringLiteral("2025-03-02T08:05:01.000Z"), QStringLiteral("lab_pc_3"), 1, 0, 0,
            QVariant(), QVariant()};
}

// The answer value 321.0 reads back as the text 321.0, and the null field is sent_from.
QVariantList submissionRow(qint64 id, qint64 testId)
{
    return {id, testId, QStringLiteral("2025-03-02T08:01:00.000Z"), 1, 963, 3, QStringLiteral("division"),
            QStringLiteral("321"), 321.0, 1, 4.5, 1, QStringLiteral("c0"), 11, QVariant(),
            QStringLiteral("2025-03-02T08:05:01.000Z"), QStringLiteral("lab_pc_3"), 1, 0, 0};
}

} // namespace

class TestRecordEraseCopy : public QObject
{
    Q_OBJECT

private slots:
    void eraseLeavesOthersFilesAlone_data();
    void eraseLeavesOthersFilesAlone();
    void eraseTakesTheWritersDamagedCopiesOnly();
    void copyReadsBackAsARecord();
    void copyKeepsNothingOfAFailedBatch();
    void copyRefusesAFileThatExists();
};

// Each maker writes a file that is not a current record of this program. The row gives the problem
// that erase must report.
void TestRecordEraseCopy::eraseLeavesOthersFilesAlone_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<record::Problem>("problem");
    QTest::newRow("another program's") << Maker(writeForeignDatabase) << record::Problem::Foreign;
    QTest::newRow("a newer program's") << Maker(writeNewerRecord) << record::Problem::Newer;
    QTest::newRow("not a database") << Maker(writeGarbage) << record::Problem::Corrupt;
}

// Erase must report the problem and leave the file's bytes untouched.
void TestRecordEraseCopy::eraseLeavesOthersFilesAlone()
{
    QFETCH(Maker, make);
    QFETCH(record::Problem, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    make(path);
    const QByteArray before = fileBytes(path);
    const record::RecordError error = record::eraseRecord(path);
    QCOMPARE(error.problem, problem);
    QCOMPARE(fileBytes(path), before);
}

// The names the writer puts damaged records aside under are the ones the
// erase removes; another program's file put aside stays.
void TestRecordEraseCopy::eraseTakesTheWritersDamagedCopiesOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    const QDateTime when(QDate(2025, 3, 1), QTime(8, 0));
    // Two aside copies are marked damaged, one with a -2 suffix. One foreign copy is set aside,
    // and one aside file belongs to another record name.
    writeGarbage(record::asidePath(path, record::Problem::Corrupt, when));
    writeGarbage(record::asidePath(path, record::Problem::Corrupt, when) + QStringLiteral("-2"));
    writeForeignDatabase(record::asidePath(path, record::Problem::Foreign, when));
    writeGarbage(dir.filePath(QStringLiteral("other.sqlite.corrupt-20250301T080000")));
    writeRecordAtVersion(path, record::schema::currentVersion());

    const record::RecordError error = record::eraseRecord(path);
    QVERIFY2(!error.failed(), qPrintable(error.english()));
    // Only the writer's own damaged copies are removed. The foreign copy, the other record's copy
    // and the record itself remain, listed in name order.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({"other.sqlite.corrupt-20250301T080000", "record.sqlite",
                          "record.sqlite.foreign-20250301T080000"}));
    RawConnection raw(path);
    // The record file stays but holds no tests.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests")).toInt(), 0);
}

void TestRecordEraseCopy::copyReadsBackAsARecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class.sqlite"));
    {
        // The scope closes the copy before it is opened for reading.
        record::RecordCopy copy(path);
        QVERIFY2(copy.isOpen(), qPrintable(copy.error().english()));
        QCOMPARE(testRow(1, {}).size(), record::RecordCopy::testColumns().size());
        QCOMPARE(submissionRow(1, 1).size(), record::RecordCopy::submissionColumns().size());
        QVERIFY(copy.begin());
        QVERIFY(copy.addTest(testRow(5, QStringLiteral("c0"))));
        QVERIFY(copy.addSubmission(submissionRow(9, 5)));
        QVERIFY(copy.commit());
    }
    // openForReading must accept the copy like any record.
    const record::OpenedRecord opened = record::openForReading(path);
    QVERIFY2(!opened.error.failed(), qPrintable(opened.error.english()));
    RawConnection raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT group_concat(id || ':' || computer || ':' || local_id || ':' || sent"
                                       " || ':' || full_name) FROM tests")).toString(),
             QStringLiteral("5:c0:7:1:سارة"));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT test_id || ':' || answer_value || ':' || (sent_from IS NULL) || ':' || sent"
                                       " FROM submissions WHERE id = 9")).toString(),
             QStringLiteral("5:321.0:1:1"));
}

void TestRecordEraseCopy::copyKeepsNothingOfAFailedBatch()
{
    // An in-memory database leaves no file behind.
    record::RecordCopy copy(QStringLiteral(":memory:"));
    QVERIFY(copy.begin());
    QVERIFY(copy.addTest(testRow(1, QStringLiteral("c0"))));
    // The same id twice: the row is refused and the batch given up.
    QVERIFY(!copy.addTest(testRow(1, QStringLiteral("c1"))));
    QVERIFY(copy.error().failed());
    // Rolling back discards the first, accepted row as well, so the table is empty.
    copy.rollback();
    QSqlQuery query(copy.db());
    QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM tests")) && query.next());
    QCOMPARE(query.value(0).toInt(), 0);
}

void TestRecordEraseCopy::copyRefusesAFileThatExists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class.sqlite"));
    // Any existing file, even a valid database, is refused: the copy does not open, begin fails
    // and the bytes stay the same.
    writeForeignDatabase(path);
    const QByteArray before = fileBytes(path);
    {
        record::RecordCopy copy(path);
        QVERIFY(!copy.isOpen());
        QVERIFY(copy.error().failed());
        QVERIFY(!copy.begin());
    }
    QCOMPARE(fileBytes(path), before);
}

QTEST_GUILESS_MAIN(TestRecordEraseCopy)
#include "tst_record_erase_copy.moc"
