// "Who is playing?" on a computer whose pupils share one account: the picker
// as a child uses it (mouse or keyboard alone, a screen reader's names), and
// two pupils answering on the real board, each finding only their own tests
// in the record afterwards.

#include "fakes.h"
#include "pictures.h"
#include "progressrecord.h"
#include "pupilfiles.h"
#include "pupilpicker.h"
#include "pupilrecorder.h"
#include "recordfixtures.h"
#include "systemsettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

std::vector<pupils::Pupil> listOf(const QByteArray &csv)
{
    const pupils::ReadList read =
        pupils::readClassList(std::string_view(csv.constData(), std::size_t(csv.size())), pupils::newPupilId);
    if (!read.ok())
        qFatal("a test's class list is refused: %s", pupils::describe(read.problems.front()).c_str());
    return read.pupils;
}

std::vector<pupils::Pupil> classOf(int count)
{
    QByteArray csv = "name\n";
    for (int i = 1; i <= count; ++i)
        csv += "تلميذ" + QByteArray::number(i) + "\n";
    return listOf(csv);
}

QStringList namesOf(const QList<QAbstractButton *> &buttons)
{
    QStringList names;
    for (const QAbstractButton *b : buttons)
        names << b->accessibleName();
    return names;
}

QAbstractButton *buttonNamed(const PupilPicker &picker, const QString &accessibleName)
{
    for (QAbstractButton *b : picker.buttons()) {
        if (b->accessibleName() == accessibleName)
            return b;
    }
    return nullptr;
}

// Runs `act` on the picker once it is up as a modal window.
void whenPickerShown(std::function<void(PupilPicker &)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *picker = qobject_cast<PupilPicker *>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        act(*picker);
        // A check that failed in `act` leaves the picker up: close it, so
        // that the test goes on to report it.
        if (picker->isVisible() && QTest::currentTestFailed())
            picker->reject();
    });
    poll->start(10);
}

void click(Form1 &form, const char *name)
{
    QTest::mouseClick(form.findChild<QWidget *>(QString::fromLatin1(name)), Qt::LeftButton);
}

} // namespace

class TestPupilPicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_home.filePath(QStringLiteral("etc-xdg")).toUtf8());
        qputenv("QUIZ_PUPILS_FILE", m_home.filePath(QStringLiteral("var/pupils.csv")).toUtf8());
        installFontSubstitutions();
    }

    void init()
    {
        QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
        QDir(m_home.filePath(QStringLiteral("etc-xdg"))).removeRecursively();
        QFile::remove(pupilfiles::classListPath());
    }

    // The school's setting: only a clear "on" in the system-wide file asks
    // who plays; without it the board comes straight after the splash.
    void settingTurnsItOn_data()
    {
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file at all
        QTest::addColumn<bool>("asks");
        QTest::newRow("no settings file") << QByteArray() << false;
        QTest::newRow("other settings only") << QByteArray("[record]\nenabled=true\n") << false;
        QTest::newRow("shared=true") << QByteArray("[pupils]\nshared=true\n") << true;
        QTest::newRow("shared=yes") << QByteArray("[pupils]\nshared=yes\n") << true;
        QTest::newRow("shared=false") << QByteArray("[pupils]\nshared=false\n") << false;
        QTest::newRow("shared=perhaps") << QByteArray("[pupils]\nshared=perhaps\n") << false;
    }

    void settingTurnsItOn()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, asks);
        if (!settings.isEmpty())
            writeSettings(settings);
        QCOMPARE(record::pupilsShareAccounts(), asks);
    }

    // Every button is reached by Tab alone, each with a name a screen reader
    // says (the first name and the picture), and Enter chooses the one in
    // focus. Forty pupils fit a 1024 × 768 screen without scrolling.
    void keyboardReachesEveryPupil()
    {
        const std::vector<pupils::Pupil> forty = classOf(40);
        PupilPicker picker({forty, {}, true});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.windowTitle(), QStringLiteral("من يلعب؟"));
        QCOMPARE(picker.layoutDirection(), Qt::RightToLeft);

        const QList<QAbstractButton *> buttons = picker.buttons();
        QCOMPARE(buttons.size(), 40); // no "a new name" with a school's list
        QSet<QString> expected;
        for (const pupils::Pupil &p : forty)
            expected.insert(QString::fromStdString(p.name) + QStringLiteral("، ")
                            + QString::fromUtf8(pupils::arabicPictureName(p.picture).data()));
        const QStringList names = namesOf(buttons);
        QCOMPARE(QSet<QString>(names.begin(), names.end()), expected);

        QSet<QAbstractButton *> reached;
        for (int i = 0; i < 40; ++i) {
            auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            QVERIFY2(focused && buttons.contains(focused), "the focus left the pupils' buttons");
            reached.insert(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(reached.size(), 40);

        for (int i = 0; i < 6; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString inFocus = QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QVERIFY(picker.chosen());
        QVERIFY(inFocus.startsWith(QString::fromStdString(picker.chosen()->name) + QStringLiteral("، ")));

        // Eight to a row, five rows: the page and its heading within the
        // screen, with room for a window frame and a desktop panel.
        const QWidget *page = picker.findChild<QScrollArea *>()->widget();
        const QSize needed = page->sizeHint()
                             + QSize(0, picker.findChild<QLabel *>()->sizeHint().height())
                             + QSize(24, 20 + 2 * picker.layout()->spacing());
        QVERIFY2(needed.width() <= 1024 - 40 && needed.height() <= 768 - 80,
                 qPrintable(QStringLiteral("%1x%2").arg(needed.width()).arg(needed.height())));
    }

    // Nothing is chosen ahead: closing the picker chooses no one.
    void closingChoosesNoOne()
    {
        PupilPicker picker({classOf(3), {}, true});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QTest::keyClick(&picker, Qt::Key_Escape);
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        QVERIFY(!picker.chosen());
    }

    // The program sets the pictures aside at start; a picker still shows each
    // pupil's picture.
    void picturesAfterBeingSetAside()
    {
        setPupilPicturesAside();
        PupilPicker picker({listOf("name,picture\nسارة,sun\nعلي,fish\n"), {}, true});
        const QList<QAbstractButton *> buttons = picker.buttons();
        QCOMPARE(buttons.size(), 2);
        for (const QAbstractButton *b : buttons)
            QVERIFY2(!b->icon().pixmap(32).isNull(), qPrintable(b->accessibleName()));
    }

    // Where the list has several classes, the class comes first.
    void classFirstWhereSeveral()
    {
        PupilPicker picker({listOf("name,class\nسارة,أ\nعلي,ب\nمنى,أ\n"), {}, true});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(namesOf(picker.buttons()), (QStringList{QStringLiteral("الصف أ"), QStringLiteral("الصف ب")}));
        QTest::mouseClick(picker.buttons().at(1), Qt::LeftButton);
        QStringList names = namesOf(picker.buttons());
        QCOMPARE(names.size(), 2);
        QVERIFY2(names[0].startsWith(QStringLiteral("علي، ")), qPrintable(names.join('|')));
        QCOMPARE(names[1], QStringLiteral("رجوع إلى الصفوف"));
        QTest::mouseClick(picker.buttons().at(1), Qt::LeftButton);
        QTest::mouseClick(picker.buttons().at(0), Qt::LeftButton);
        names = namesOf(picker.buttons());
        QCOMPARE(names.size(), 3);
        QVERIFY(names[0].startsWith(QStringLiteral("سارة، ")) && names[1].startsWith(QStringLiteral("منى، ")));
    }

    // Without a list a pupil types a first name once and picks a picture;
    // the name is there, with its picture, at the next start on this account.
    void newNameWithoutAList()
    {
        std::optional<pupils::Pupil> first;
        whenPickerShown([](PupilPicker &picker) {
            QCOMPARE(namesOf(picker.buttons()), QStringList{QStringLiteral("اسم جديد")});
            QTest::mouseClick(picker.buttons().front(), Qt::LeftButton);
            auto *name = picker.findChild<QLineEdit *>();
            QVERIFY(name && name->hasFocus());
            QTest::keyClick(name, Qt::Key_Return); // no name yet: refused, says why
            QVERIFY(picker.isVisible());
            for (const QChar letter : QStringLiteral("ليلى"))
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(letter), Qt::NoModifier);
            QTest::keyClick(name, Qt::Key_Return); // no picture yet
            QVERIFY(picker.isVisible());
            QAbstractButton *cat = buttonNamed(picker, QStringLiteral("قطة"));
            QVERIFY(cat);
            QTest::mouseClick(cat, Qt::LeftButton);
            QTest::keyClick(name, Qt::Key_Return);
        });
        first = askWhoIsPlaying();
        QVERIFY(first);
        QCOMPARE(first->name, std::string("ليلى"));
        QCOMPARE(first->picture, std::string("cat"));
        QVERIFY(pupils::isPupilId(first->id));

        QString offered;
        whenPickerShown([&offered](PupilPicker &picker) {
            offered = namesOf(picker.buttons()).join('|');
            QTest::mouseClick(picker.buttons().front(), Qt::LeftButton);
        });
        const std::optional<pupils::Pupil> again = askWhoIsPlaying();
        QCOMPARE(offered, QStringLiteral("ليلى، قطة|اسم جديد"));
        QVERIFY(again);
        QCOMPARE(again->id, first->id);
    }

    // A school that locked the list lets no new name be typed.
    void lockedListOffersNoNewName()
    {
        writeSettings("[pupils]\nshared=true\nlocked=true\n");
        QStringList offered{QStringLiteral("not shown")};
        whenPickerShown([&offered](PupilPicker &picker) {
            offered = namesOf(picker.buttons());
            picker.reject();
        });
        QVERIFY(!askWhoIsPlaying());
        QCOMPARE(offered, QStringList());
    }

    // Where a class server keeps the list, the account holds a copy of it
    // beside the computer's own file; the picker shows whichever was written
    // last, so that a newer list from either place is the one a child sees.
    void newestListIsShown_data()
    {
        QTest::addColumn<int>("computersAge");  // minutes since it was written; -1: none
        QTest::addColumn<int>("serversAge");
        QTest::addColumn<QStringList>("shown");
        const QStringList computers {QStringLiteral("سارة، شمس"), QStringLiteral("علي، سمكة")};
        const QStringList servers {QStringLiteral("منى، قطة"), QStringLiteral("سارة، شمس")};
        QTest::newRow("the computer's list only") << 5 << -1 << computers;
        QTest::newRow("the server's copy newer") << 60 << 5 << servers;
        QTest::newRow("the computer's list imported since") << 5 << 60 << computers;
        QTest::newRow("the server's copy only") << -1 << 5 << servers;
    }

    void newestListIsShown()
    {
        QFETCH(int, computersAge);
        QFETCH(int, serversAge);
        QFETCH(QStringList, shown);
        const auto keep = [](const QString &path, const QByteArray &csv, int age) {
            if (age < 0)
                return;
            QDir().mkpath(QFileInfo(path).absolutePath());
            recordfixtures::writeBytes(path, QByteArray::fromStdString(pupils::writeClassList(listOf(csv))));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * age),
                                     QFileDevice::FileModificationTime));
        };
        keep(pupilfiles::classListPath(), "name,picture\nسارة,sun\nعلي,fish\n", computersAge);
        keep(pupilfiles::serverCopyPath(), "name,picture\nمنى,cat\nسارة,sun\n", serversAge);
        QStringList offered;
        whenPickerShown([&offered](PupilPicker &picker) {
            offered = namesOf(picker.buttons());
            picker.reject();
        });
        QVERIFY(!askWhoIsPlaying());
        QCOMPARE(offered, shown);
    }

    // Two pupils take turns on one account through the real board: each
    // start asks who plays, the caption names the pupil, and the record
    // holds each one's tests under their own id and name.
    void twoPupilsOneAccount()
    {
        QTemporaryDir listDir;
        const QString listFile = listDir.filePath(QStringLiteral("class.csv"));
        recordfixtures::writeBytes(listFile, "name,picture\nسارة,sun\nعلي,fish\n");
        QString said;
        QTextStream out(&said);
        QTextStream err(&said);
        QCOMPARE(pupilfiles::importCommand(listFile, out, err), 0);
        const std::vector<pupils::Pupil> list = pupilfiles::readKept(pupilfiles::classListPath());
        QCOMPARE(list.size(), std::size_t(2));

        const QString recordPath = m_home.filePath(QStringLiteral("data/record.sqlite"));
        // سارة answers two questions, chosen with the mouse; علي one, chosen by keyboard.
        playAs(recordPath, QStringLiteral("سارة، شمس"), false, 2);
        playAs(recordPath, QStringLiteral("علي، سمكة"), true, 1);

        recordfixtures::RawConnection raw(recordPath);
        for (const auto &[pupil, answers] : {std::pair{list[0], 2}, std::pair{list[1], 1}}) {
            const QString id = QString::fromStdString(pupil.id);
            QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE pupil_id = ?"), {id}).toInt(), 1);
            QCOMPARE(raw.scalar(QStringLiteral("SELECT pupil_name FROM tests WHERE pupil_id = ?"), {id}).toString(),
                     QString::fromStdString(pupil.name));
            QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions s JOIN tests t ON t.id = s.test_id"
                                               " WHERE t.pupil_id = ?"),
                                {id})
                         .toInt(),
                     answers);
        }
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests WHERE pupil_id IS NULL")).toInt(), 0);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(DISTINCT login) FROM tests")).toInt(), 1);
    }

private:
    void writeSettings(const QByteArray &text)
    {
        const QString folder = m_home.filePath(QStringLiteral("etc-xdg/column-arithmetic-quiz"));
        QVERIFY(QDir().mkpath(folder));
        recordfixtures::writeBytes(folder + QStringLiteral("/settings.conf"), text);
    }

    // One start of the program as main.cpp wires it: the picker where the
    // splash would end, then `answers` right answers on the board, then the
    // window closed.
    void playAs(const QString &recordPath, const QString &pickerName, bool byKeyboard, int answers)
    {
        FakeDesktop desktop;
        ScriptedRandom random;
        ProgressRecordOptions options;
        options.path = recordPath;
        options.identity = record::Identity{QStringLiteral("lab"), QString(), QStringLiteral("lab-pc-1")};
        ProgressRecord progress(options);
        PupilRecorder recorder(progress);
        std::optional<pupils::Pupil> pupil;

        whenPickerShown([pickerName, byKeyboard](PupilPicker &picker) {
            QAbstractButton *button = buttonNamed(picker, pickerName);
            QVERIFY2(button, qPrintable(namesOf(picker.buttons()).join('|')));
            if (!byKeyboard) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
            picker.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&picker));
            for (int i = 0; i < 10 && QApplication::focusWidget() != button; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), button);
            QTest::keyClick(button, Qt::Key_Space);
        });
        Form1 form(Platform{desktop.sound, desktop.prompter, desktop.pages, desktop.exit, recorder}, random,
                   [&] {
                       pupil = askWhoIsPlaying();
                       if (pupil)
                           recorder.setPupil(*pupil);
                   });
        form.load();
        QVERIFY(pupil);
        form.setPupilName(QString::fromStdString(pupil->name));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), Form1::designTitle() + QStringLiteral(" — ") + QString::fromStdString(pupil->name));

        for (int i = 0; i < answers; ++i) {
            random.queueDraw(3 + i, 4, 9); // one digit each: 3 + 4, 4 + 4
            click(form, "Com1");
            click(form, i == 0 ? "C0" : "Command11"); // the keys for 7 and 8
            click(form, "Com2");
        }
        form.close();
        QVERIFY(progress.finish(10s));
        QVERIFY2(progress.lastError().isEmpty(), qPrintable(progress.lastError()));
        QVERIFY(desktop.exit.calls > 0);
    }

    QTemporaryDir m_home;
};

QTEST_MAIN(TestPupilPicker)
#include "tst_pupil_picker.moc"
