// Message boxes as the program shows them, with Qt's Arabic texts loaded the
// way main() loads them: Arabic buttons, Arabic prompts laid out right to
// left, titles and texts untouched, and closing the box counts as "no".

#include "qtplatform.h"
#include "translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QString kTitle = QStringLiteral("Narvo Kelim's Math");
const QString kQuestion = QStringLiteral("انتهاء الاختبار هل تريد الاعاده?");

// The caption as read, without the keyboard mnemonic's marker.
QString readable(const QAbstractButton *button)
{
    // Removes every '&'; a missing button reads as a marker text, so the comparison fails with a
    // visible value instead of dereferencing null.
    return button ? button->text().remove(u'&') : QStringLiteral("<no button>");
}

QMessageBox *shownMessageBox()
{
    // The first visible message box among the top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Runs `inside` on the box once it is up, from within its modal loop.
void whenBoxShows(std::function<void(QMessageBox *)> inside)
{
    // The box's modal loop blocks the caller, so a 10 ms timer polls from inside that loop; it is
    // parented to the application, stops and deletes itself on its first hit, so inside runs once.
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside] {
        if (QMessageBox *box = shownMessageBox()) {
            poll->stop();
            poll->deleteLater();
            inside(box);
        }
    });
    poll->start(10);
}

} // namespace

class ArabicMessageBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void questionReadsInArabic_data();
    void questionReadsInArabic();
    void warningReadsInArabic();
    void boardStaysLeftToRight();
};

void ArabicMessageBoxTest::initTestCase()
{
    // Loads Qt's Arabic translations as main() does; the whole case fails if the file is missing.
    QVERIFY2(installArabicTranslations(*qApp), "qtbase_ar.qm not found in Qt's translations folder");
}

void ArabicMessageBoxTest::questionReadsInArabic_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("closing the box") << "close" << false;
    QTest::newRow("escape key") << "escape" << false;
}

void ArabicMessageBoxTest::questionReadsInArabic()
{
    QFETCH(QString, action);
    QFETCH(bool, answer);
    // Filled in by the callback while the box is up, and compared only after askYesNo returns.
    QString yes, no, title, text;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    whenBoxShows([&](QMessageBox *box) {
        yes = readable(box->button(QMessageBox::Yes));
        no = readable(box->button(QMessageBox::No));
        title = box->windowTitle();
        text = box->text();
        direction = box->layoutDirection();
        // Closing the box or pressing Escape must count as no, the same as clicking No.
        if (action == u"yes")
            box->button(QMessageBox::Yes)->click();
        else if (action == u"no")
            box->button(QMessageBox::No)->click();
        else if (action == u"close")
            box->close();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });

    MessageBoxPrompter prompter;
    QCOMPARE(prompter.askYesNo(nullptr, kQuestion, kTitle), answer);
    QCOMPARE(yes, QStringLiteral("نعم"));
    QCOMPARE(no, QStringLiteral("لا"));
    QCOMPARE(title, kTitle);
    QCOMPARE(text, kQuestion);
    // The box lays out right to left, while boardStaysLeftToRight checks the application as a
    // whole does not.
    QCOMPARE(direction, Qt::RightToLeft);
}

void ArabicMessageBoxTest::warningReadsInArabic()
{
    // A title of its own, which must pass through untouched.
    const QString title = QStringLiteral("Narvo kelim's Math");
    const QString warning = QStringLiteral("الافضل ان تختار وقت لكن يمكنك البداء دون تحديد وقت!!");
    QString ok, shownTitle, shownText;
    whenBoxShows([&](QMessageBox *box) {
        ok = readable(box->button(QMessageBox::Ok));
        shownTitle = box->windowTitle();
        shownText = box->text();
        box->button(QMessageBox::Ok)->click();
    });

    MessageBoxPrompter prompter;
    prompter.warn(nullptr, warning, title);
    QCOMPARE(ok, QStringLiteral("حسنًا")); // Qt's own Arabic for OK
    QCOMPARE(shownTitle, title);
    QCOMPARE(shownText, warning);
}

void ArabicMessageBoxTest::boardStaysLeftToRight()
{
    // Loading the Arabic translations in initTestCase must leave the application's own direction
    // left to right.
    QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
}

QTEST_MAIN(ArabicMessageBoxTest)
#include "tst_arabic_messagebox.moc"
