// The class list of a shared computer: reading and checking a school's CSV,
// the ids and pictures each pupil gets, and the list as it is kept.

#include "classlist.h"
#include "pictures.h"

#include <QObject>
#include <QSet>
#include <QTest>

#include <string>

namespace {

// Copies exactly size() bytes into a std::string, so a leading BOM, CR characters or invalid UTF-8
// bytes reach the reader unchanged.
std::string view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Hands out ids in order, so that a test sees which rows asked for one.
struct CountingIds
{
    int made = 0;
    // Each call counts and returns an id with the version digit 4 at index 14 and 8 at index 19,
    // ending in the call number padded to 12 digits; the third call ends in 000000000003.
    std::string operator()()
    {
        ++made;
        return "00000000-0000-4000-8000-" + std::string(12 - std::to_string(made).size(), '0')
               + std::to_string(made);
    }
};

QByteArray names(int count, const QByteArray &label = {})
{
    QByteArray csv = "name,class\n";
    for (int i = 1; i <= count; ++i)
        csv += "pupil" + QByteArray::number(i) + "," + label + "\n";
    return csv;
}

} // namespace

class TestPupils : public QObject
{
    Q_OBJECT

private slots:
    void readsOrRefusesWhole_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("pupils");      // read when the list is good
        QTest::addColumn<int>("problemLine"); // -1 when the list is good
        // problemHas is a piece of text that the description of the first problem must contain.
        QTest::addColumn<QString>("problemHas");

        QTest::newRow("names only") << QByteArray("name\nسارة\nعلي\nمنى\n") << 3 << -1 << "";
        // The BOM is dropped, CRLF endings and the blank line are skipped, the blanks around a
        // name are trimmed and an empty picture field is allowed, so 2 pupils are read.
        QTest::newRow("BOM, CRLF, blank lines, blanks around")
            << QByteArray("\xEF\xBB\xBFname,picture\r\n\r\n  سارة  ,cat\r\nعلي,\r\n") << 2 << -1 << "";
        QTest::newRow("Arabic header and picture names")
            << QByteArray("الاسم,الصورة,الصف\nسارة,قطة,الثالث أ\n") << 1 << -1 << "";
        QTest::newRow("quoted comma, line break refused")
            << QByteArray("name,class\n\"Ali, Jr\",3A\n\"Sa\nra\",3A\n,3A\n") << 0 << 3 << "تحكّم";
        QTest::newRow("empty name named by its line")
            << QByteArray("name\nسارة\nعلي\n\"  \"\nمنى\n") << 0 << 4 << "فارغ";
        QTest::newRow("same name twice in a class")
            << QByteArray("name,class\nسارة,أ\nعلي,أ\nسارة,أ\n") << 0 << 4 << "السطر 2";
        QTest::newRow("same name, letters' case aside")
            << QByteArray("name\nSara\nsara\n") << 0 << 3 << "مكرر";
        QTest::newRow("same name in two classes") << QByteArray("name,class\nسارة,أ\nسارة,ب\n") << 2 << -1 << "";
        QTest::newRow("one picture twice in a class")
            << QByteArray("name,picture\nسارة,cat\nعلي,قطة\n") << 0 << 3 << "قطة";
        QTest::newRow("unknown picture") << QByteArray("name,picture\nسارة,dragon\n") << 0 << 2 << "dragon";
        QTest::newRow("too many fields") << QByteArray("name\nسارة\nعلي,أ\n") << 0 << 3 << "حقول";
        QTest::newRow("unknown column") << QByteArray("name,age\nسارة,7\n") << 0 << 1 << "age";
        QTest::newRow("no name column") << QByteArray("picture\ncat\n") << 0 << 1 << "name";
        QTest::newRow("header alone") << QByteArray("name\n") << 0 << 0 << "لا تلاميذ";
        QTest::newRow("empty file") << QByteArray("") << 0 << 0 << "فارغ";
        QTest::newRow("not UTF-8") << QByteArray("name\nS\xE1ra\n") << 0 << 0 << "UTF-8";
        QTest::newRow("control character") << QByteArray("name\nSa\x01ra\n") << 0 << 2 << "تحكّم";
        QTest::newRow("a full name too long")
            << QByteArray("name\nعبد الرحمن محمد أحمد سليمان\n") << 0 << 2 << "الاسم الأول";
        QTest::newRow("quote never closed") << QByteArray("name\n\"سارة\n") << 0 << 2 << "اقتباس";
        QTest::newRow("bad id") << QByteArray("id,name\nnot-an-id,سارة\n") << 0 << 2 << "not-an-id";
        QTest::newRow("as many as the pictures") << names(int(pupils::maxClassSize())) << int(pupils::maxClassSize())
                                                 << -1 << "";
        QTest::newRow("one more than the pictures")
            << names(int(pupils::maxClassSize()) + 1) << 0 << int(pupils::maxClassSize()) + 2 << "عدد الصور";
    }

    void readsOrRefusesWhole()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, pupils);
        QFETCH(int, problemLine);
        QFETCH(QString, problemHas);
        CountingIds ids;
        // std::ref keeps the reader's calls on this ids object, so made can be checked afterwards.
        const pupils::ReadList read = pupils::readClassList(view(csv), std::ref(ids));
        // Checked on refusal too: a refused list carries no pupils at all.
        QCOMPARE(int(read.pupils.size()), pupils);
        if (problemLine < 0) {
            QVERIFY2(read.ok(), read.ok() ? "" : pupils::describe(read.problems.front()).c_str());
            QCOMPARE(ids.made, pupils);
            return;
        }
        QVERIFY(!read.ok());
        // A refused list spends no ids, not even on the good rows before the bad one.
        QCOMPARE(ids.made, 0);
        const pupils::ListProblem &first = read.problems.front();
        QVERIFY2(first.line == problemLine, pupils::describe(first).c_str());
        const QString described = QString::fromStdString(pupils::describe(first));
        QVERIFY2(described.contains(problemHas), qPrintable(described));
        // Line problems must start with the Arabic line prefix filled with their number; line-0
        // problems have no prefix.
        if (problemLine > 0)
            QVERIFY2(described.startsWith(QStringLiteral("السطر %1: ").arg(problemLine)), qPrintable(described));
    }

    // Every pupil of a class has a picture of their own; one given in the
    // list is kept, the others get the first ones still free.
    void picturesDistinctWithinAClass()
    {
        // One pupil asks for sun, then 39 more in the same class leave the picture blank, making
        // 40, and one pupil of a second class follows.
        QByteArray csv = "name,picture,class\nفرح,sun,أ\n";
        for (int i = 0; i < 39; ++i)
            csv += "a" + QByteArray::number(i) + ",,أ\n";
        csv += "b,,ب\n";
        const pupils::ReadList read = pupils::readClassList(view(csv), pupils::newPupilId);
        QVERIFY(read.ok());
        QSet<QString> classA;
        for (const pupils::Pupil &p : read.pupils) {
            QVERIFY(pupils::isPicture(p.picture));
            if (p.classLabel == "أ")
                classA.insert(QString::fromStdString(p.picture));
        }
        // Forty pupils of one class need forty distinct pictures, so at least that many must
        // exist.
        QCOMPARE(classA.size(), 40);
        QCOMPARE(read.pupils.front().picture, std::string("sun"));
        // The second class gets sun with nothing taken there, so sun is the first free picture.
        // The 39 blanks in class A therefore started after it.
        QCOMPARE(read.pupils.back().picture, std::string("sun")); // the other class starts afresh
    }

    // Ids made once travel with the kept list: reading it again (on this or
    // another computer) makes none.
    void keptListKeepsIdsAndPictures()
    {
        // The comma and the doubled quote force writeClassList to quote these fields again.
        const QByteArray csv = "name,class\n\"Ali, Jr\",\"3\"\"A\"\nسارة,3A\n";
        const pupils::ReadList first = pupils::readClassList(view(csv), pupils::newPupilId);
        QVERIFY(first.ok());
        const std::string kept = pupils::writeClassList(first.pupils);
        // This generator fails the test if it is ever called: the written list must carry every
        // id.
        const pupils::ReadList again = pupils::readClassList(kept, [] {
            QTest::qFail("an id was made for a pupil who had one", __FILE__, __LINE__);
            // Only satisfies the return type after qFail.
            return std::string();
        });
        QVERIFY(again.ok());
        QCOMPARE(again.pupils.size(), first.pupils.size());
        for (std::size_t i = 0; i < first.pupils.size(); ++i) {
            QCOMPARE(again.pupils[i].id, first.pupils[i].id);
            QCOMPARE(again.pupils[i].name, first.pupils[i].name);
            QCOMPARE(again.pupils[i].picture, first.pupils[i].picture);
            QCOMPARE(again.pupils[i].classLabel, first.pupils[i].classLabel);
        }
        QCOMPARE(first.pupils[0].name, std::string("Ali, Jr"));
        // The doubled quote inside the quoted field reads back as one quote.
        QCOMPARE(first.pupils[0].classLabel, std::string("3\"A"));
    }

    // The school's own file imported again, a pupil added and one gone:
    // those still there keep their ids and pictures.
    void importedAgainKeepsKnownPupils()
    {
        const pupils::ReadList first =
            pupils::readClassList("name,class\nسارة,أ\nعلي,أ\nمنى,ب\n", pupils::newPupilId);
        QVERIFY(first.ok());
        CountingIds ids;
        // The earlier pupils are passed as known. The second row matches after trimming, and the
        // same name counts as the same pupil only within the same class.
        const pupils::ReadList again = pupils::readClassList(
            "name,class\nليلى,أ\n  علي ,أ\nمنى,أ\nمنى,ب\n", std::ref(ids), first.pupils);
        QVERIFY(again.ok());
        // Two new ids are made: one for the first row and one for the class-A copy of a name known
        // only in class B.
        QCOMPARE(ids.made, 2); // ليلى, and منى of class أ, who is someone new
        const auto &[layla, ali, munaA, munaB] =
            std::tie(again.pupils[0], again.pupils[1], again.pupils[2], again.pupils[3]);
        QCOMPARE(ali.id, first.pupils[1].id);
        QCOMPARE(ali.picture, first.pupils[1].picture);
        QCOMPARE(munaB.id, first.pupils[2].id);
        QCOMPARE(munaB.picture, first.pupils[2].picture);
        QVERIFY(munaA.id != munaB.id);
        // The dropped pupil's picture is free again and is the first free one in class A, so the
        // new pupil gets it.
        QCOMPARE(layla.picture, first.pupils[0].picture); // سارة's, free again
        QVERIFY(munaA.picture != ali.picture && munaA.picture != layla.picture);
    }

    void idsAreRandomVersion4()
    {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const std::string id = pupils::newPupilId();
            // isPupilId must accept every id that newPupilId makes.
            QVERIFY2(pupils::isPupilId(id), id.c_str());
            QCOMPARE(id[14], '4');
            // Index 14 must be 4 and index 19 one of 8, 9, a or b, as random version-4 UUIDs have.
            // The set below checks that 200 calls give 200 different ids.
            QVERIFY(std::string("89ab").find(id[19]) != std::string::npos);
            seen.insert(QString::fromStdString(id));
        }
        QCOMPARE(seen.size(), 200);
    }

    void classesInFirstSeenOrder()
    {
        const pupils::ReadList read =
            pupils::readClassList("name,class\na,ب\nb,أ\nc,ب\n", pupils::newPupilId);
        QVERIFY(read.ok());
        // Labels come in the order each is first met, not sorted.
        QCOMPARE(pupils::classLabels(read.pupils), (std::vector<std::string>{"ب", "أ"}));
        QCOMPARE(pupils::pupilsOfClass(read.pupils, "ب").size(), std::size_t(2));
    }

    void newNameAtThePicker_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // Blanks around a typed name are trimmed, so a padded new name is accepted and a padded
        // taken name is refused.
        QTest::newRow("new") << "  ليلى " << true;
        QTest::newRow("taken") << "سارة" << false;
        QTest::newRow("taken, blanks aside") << " سارة  " << false;
        QTest::newRow("empty") << "   " << false;
    }

    void newNameAtThePicker()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // Pupil fields are given in order: id, name, picture, class label.
        const std::vector<pupils::Pupil> here = {{pupils::newPupilId(), "سارة", "cat", ""}};
        // An empty result means accepted; anything else is the refusal text.
        QCOMPARE(pupils::checkNewName(typed.toStdString(), here).empty(), accepted);
    }

    void picturesHaveDistinctKeysAndArabicNames()
    {
        QSet<QString> keys;
        QSet<QString> arabic;
        for (const pupils::PictureName &p : pupils::pictureNames()) {
            keys.insert(QString::fromUtf8(p.key.data(), qsizetype(p.key.size())));
            arabic.insert(QString::fromUtf8(p.arabic.data(), qsizetype(p.arabic.size())));
        }
        QVERIFY(keys.size() >= 40);
        // Every key and every Arabic name must be unique among all entries.
        QCOMPARE(keys.size(), int(pupils::pictureNames().size()));
        QCOMPARE(arabic.size(), keys.size());
    }
};

QTEST_GUILESS_MAIN(TestPupils)
#include "tst_pupils.moc"
