/*
 * Checks the splash dialog from outside, reaching its timers, label, picture and credits box
 * through their object names rather than through members. Each test builds its own splash, either
 * directly or through showFirst, so tests share no state. The one exception is the application
 * window icon, which the first test sets and then clears. Scrolling and wrap-around are driven by
 * emitting each timer's timeout by hand, one step at a time. Only closesByItsOwnTimer waits on a
 * running timer, and it shortens the close interval first. Geometry is checked in pixels relative
 * to each control's parent.
 */
#include "controls.h"
#include "frmsplash.h"
#include "multilinetextbox.h"
#include "residentpages.h"

#include <QApplication>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Expected pixel sizes are the designed twips divided by 15.
constexpr QSize kClientSize(452, 314);
// Height of txtcredits in pixels; the wrap-around test expects the box's top to stop at minus this
// value.
constexpr int kCreditsHeight = 177;

// Returns null if no QTimer child has that object name, because findChild searches the whole tree
// below the splash.
QTimer *timer(const frmSplash &splash, const char *name)
{
    return splash.findChild<QTimer *>(QLatin1String(name));
}

// The box sits inside the picCredits panel and is still found, because findChild is recursive.
MultiLineTextBox *credits(const frmSplash &splash)
{
    return splash.findChild<MultiLineTextBox *>(QStringLiteral("txtcredits"));
}

// The expected toPlainText of the credits box, used by every check of its text.
QString shownCredits()
{
    // Each CR LF is one line break on screen.
    return frmSplash::creditsText().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// One tick through the timer's own connection, without waiting for the timer.
bool tick(QTimer *timer)
{
    // Invoking the signal by name runs every slot connected to timeout synchronously. The timer is
    // neither started nor stopped by this, so isActive afterwards shows only what the splash's
    // slots did. Returns false for a null timer, which the tests check with QVERIFY.
    return timer && QMetaObject::invokeMethod(timer, "timeout");
}

bool anyTimerActive(const frmSplash &splash)
{
    // Includes timers owned by child widgets, so a timer left running anywhere under the splash
    // counts.
    const QList<QTimer *> timers = splash.findChildren<QTimer *>();
    return std::any_of(timers.begin(), timers.end(), [](const QTimer *t) { return t->isActive(); });
}

void clickWindowAt(frmSplash &splash, QPoint pos)
{
    // Clicking through the window handle, with pos in window coordinates, lets Qt deliver the
    // click to whichever child lies under pos, as a real click would.
    QTest::mouseClick(splash.windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace

// QtTest runs each private slot as a test, and each _data slot supplies the rows for the test of
// the same name.
class SplashTest : public QObject
{
    Q_OBJECT

private slots:
    void windowHasNoTitleNoIconAndIsCentred();
    void showFirstPaintsWithNoTextEditor();
    void controlGeometry_data();
    void controlGeometry();
    void timersAtCreation_data();
    void timersAtCreation();
    void closeTimerKeepsItsTwentyTwoSecondsExactly();
    void titleLabelIsEmptyAndTransparent();
    void creditsPanelIsHiddenAndStyled();
    void creditsShownWithThePanel();
    void creditsTextHasSixLines();
    void picturesAndBottomStrip();
    void picturePagesGoWithTheSplash();
    void click_data();
    void click();
    void keysDoNotClose_data();
    void keysDoNotClose();
    void windowCloseRequestIsIgnored();
    void closesByItsOwnTimer();
    void scrollTickMovesCreditsUpOnePixel();
    void creditsWrapAroundBelowThePanel();
};

void SplashTest::windowHasNoTitleNoIconAndIsCentred()
{
    // An application icon is set first, so a null splash icon shows that the splash drops it
    // rather than simply never having one.
    QApplication::setWindowIcon(QIcon(QPixmap(16, 16)));
    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));

    QCOMPARE(splash.objectName(), QStringLiteral("frmSplash"));
    // A size equal to both the minimum and the maximum means the window cannot be resized.
    QCOMPARE(splash.size(), kClientSize);
    QCOMPARE(splash.minimumSize(), kClientSize);
    QCOMPARE(splash.maximumSize(), kClientSize);
    QVERIFY(splash.windowTitle().isEmpty());
    QVERIFY(splash.windowIcon().isNull());
    // Centred on the full screen geometry, taskbars included, and measured by the window's frame.
    QCOMPARE(splash.frameGeometry().center(), splash.screen()->geometry().center());
    QApplication::setWindowIcon(QIcon());
}

namespace {

// Notes whether the splash had a text editor when it was first painted.
class FirstPaintWatch : public QObject
{
public:
    bool painted = false;
    bool editorAtFirstPaint = false;

protected:
    // Installed on the whole application, so it sees the splash's events even though the splash
    // does not exist yet when the filter goes in.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *splash = qobject_cast<frmSplash *>(watched);
        // std::exchange returns the old flag and sets it, so only the first paint records whether
        // an editor existed. Returning false lets every event continue on to the splash.
        if (splash && event->type() == QEvent::Paint && !std::exchange(painted, true))
            editorAtFirstPaint = splash->findChild<QTextEdit *>() != nullptr;
        return false;
    }
};

} // namespace

void SplashTest::showFirstPaintsWithNoTextEditor()
{
    FirstPaintWatch watch;
    // Installed before showFirst because the first paint happens inside that call; the checks
    // below rely on painted being set when it returns.
    qApp->installEventFilter(&watch);
    const std::unique_ptr<frmSplash> splash = frmSplash::showFirst();
    qApp->removeEventFilter(&watch);

    QVERIFY(watch.painted);
    // The credits box creates its QTextEdit only later, so none exists when the splash is first
    // painted.
    QVERIFY(!watch.editorAtFirstPaint);
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->windowModality(), Qt::ApplicationModal);
    // Built whole, the hidden credits included.
    const auto *panel = splash->findChild<QWidget *>(QStringLiteral("picCredits"));
    QVERIFY(panel);
    QVERIFY(panel->isHidden());
    // The same rectangle controlGeometry expects for picCredits.
    QCOMPARE(panel->geometry(), QRect(152, 224, 219, 78));
    QVERIFY(credits(*splash));
    QCOMPARE(credits(*splash)->parentWidget(), panel);
    QCOMPARE(credits(*splash)->toPlainText(), shownCredits());
    QVERIFY(timer(*splash, "Timer1")->isActive());
    QVERIFY(timer(*splash, "Timer3")->isActive());
    // Siblings later in the child list are drawn over earlier ones, so the panel being last puts
    // it on top.
    QCOMPARE(splash->children().constLast(), panel); // above the picture and the label
}

// Each row gives a child's object name, its parent's object name and its geometry in that parent's
// coordinates. txtcredits, 246 by 177 inside a 219 by 78 panel, is clipped by the panel.
void SplashTest::controlGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("Image1") << "Image1" << "frmSplash" << QRect(0, 0, 456, 312);
    QTest::newRow("lblIni") << "lblIni" << "frmSplash" << QRect(168, 32, 209, 25);
    QTest::newRow("picCredits") << "picCredits" << "frmSplash" << QRect(152, 224, 219, 78);
    QTest::newRow("txtcredits") << "txtcredits" << "picCredits" << QRect(0, 16, 246, kCreditsHeight);
}

void SplashTest::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);

    // Never shown: the geometry must already be in place once construction finishes.
    frmSplash splash;
    const auto *control = splash.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    QCOMPARE(control->geometry(), geometry);
}

// Intervals are in milliseconds. Timer2 stays stopped until the credits wrap around, as
// creditsWrapAroundBelowThePanel checks.
void SplashTest::timersAtCreation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("active");

    QTest::newRow("Timer3 closes") << "Timer3" << 22000 << true;
    QTest::newRow("Timer2 restarts") << "Timer2" << 100 << false;
    QTest::newRow("Timer1 scrolls") << "Timer1" << 200 << true;
}

void SplashTest::timersAtCreation()
{
    QFETCH(QString, name);
    QFETCH(int, interval);
    QFETCH(bool, active);

    frmSplash splash;
    const auto *t = splash.findChild<QTimer *>(name);
    QVERIFY(t);
    QCOMPARE(t->interval(), interval);
    QCOMPARE(t->isActive(), active);
}

// A coarse timer of 20 s or more fires only on whole seconds, up to half a
// second off; read the timer's kind rather than wait 22 seconds for it.
void SplashTest::closeTimerKeepsItsTwentyTwoSecondsExactly()
{
    frmSplash splash;
    const QTimer *close = timer(splash, "Timer3");
    QVERIFY(close);
    QCOMPARE(close->interval(), 22000);
    QCOMPARE(close->timerType(), Qt::PreciseTimer);
}

void SplashTest::titleLabelIsEmptyAndTransparent()
{
    frmSplash splash;
    // caption is ClickLabel's own text; it must be empty even though a font and colour are set.
    const auto *label = splash.findChild<ClickLabel *>(QStringLiteral("lblIni"));
    QVERIFY(label);
    QVERIFY(label->caption().isEmpty());
    QVERIFY(!label->autoFillBackground());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 64));
    QCOMPARE(label->font().family(), QStringLiteral("MS Serif"));
    QCOMPARE(label->font().pointSizeF(), 18.0);
    QVERIFY(label->font().bold());
    // Only the horizontal-centre bit is tested, so vertical alignment flags may also be set.
    QVERIFY(label->alignment() & Qt::AlignHCenter);
}

void SplashTest::creditsPanelIsHiddenAndStyled()
{
    frmSplash splash;
    const auto *panel = splash.findChild<QWidget *>(QStringLiteral("picCredits"));
    const MultiLineTextBox *text = credits(splash);
    QVERIFY(panel && text);

    QVERIFY(panel->isHidden());
    // Because the panel is disabled, the box inside it draws with the Disabled palette group,
    // which is why the checks below read that group.
    QVERIFY(!panel->isEnabled());
    QVERIFY(panel->autoFillBackground());
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(128, 128, 128));

    // Only the panel is hidden. The box is not hidden itself, yet it stays invisible while the
    // panel is hidden.
    QVERIFY(!text->isHidden());
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->palette().color(QPalette::Disabled, QPalette::Base), QColor(128, 128, 128));
    QCOMPARE(text->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::white));
    QCOMPARE(text->font().family(), QStringLiteral("MS Serif"));
    QCOMPARE(text->font().pointSizeF(), 13.5);
    QVERIFY(text->font().bold());
    QCOMPARE(text->toPlainText(), shownCredits());
    // Nothing shows the panel, so no editor is made for the box.
    QVERIFY(!splash.findChild<QTextEdit *>());
}

// Were the panel shown, its box would show the credits as a text box does.
void SplashTest::creditsShownWithThePanel()
{
    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    auto *panel = splash.findChild<QWidget *>(QStringLiteral("picCredits"));
    MultiLineTextBox *box = credits(splash);
    // Even with the splash exposed, the box has no editor while its panel is hidden.
    QVERIFY(panel && box && !box->editor());

    // Showing the panel makes the box visible, and the box then has an editor.
    panel->show();
    const QTextEdit *editor = box->editor();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    // The editor covers the whole box from its top-left corner.
    QCOMPARE(editor->geometry(), box->rect());
    QVERIFY(editor->isReadOnly());
    QCOMPARE(editor->font(), box->font());
    QCOMPARE(editor->palette().color(QPalette::Disabled, QPalette::Base), QColor(128, 128, 128));
    QCOMPARE(editor->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::white));
    QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Text given before the editor was made, and after.
    for (const QString &text : {shownCredits(), QStringLiteral("أ\nب ت")}) {
        // Each \n starts a new block, so the block count is the number of newlines plus one. The
        // credits text has six lines, each ending in a break, so it gives seven blocks, the last
        // one empty. The second text has one \n and gives two blocks.
        box->setPlainText(text);
        QCOMPARE(editor->toPlainText(), text);
        QCOMPARE(editor->document()->blockCount(), int(text.count(QLatin1Char('\n'))) + 1);
        // Every block is checked for centring, the empty trailing one included.
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().alignment(), Qt::AlignHCenter);
    }
    // The editor fills the box at any size.
    box->resize(box->width() / 2, box->height() + 10);
    // Width halved and height grown by 10: the editor must follow the box on resize.
    QCOMPARE(editor->geometry(), box->rect());
}

void SplashTest::creditsTextHasSixLines()
{
    // The raw text, with CR LF breaks, before shownCredits converts them.
    const QString text = frmSplash::creditsText();
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    // The final CR LF is dropped before splitting, so no empty seventh piece appears.
    const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.first(), QStringLiteral("برنامج مسابقة الجمع والطرح والضرب والقسمة"));
    for (const QString &line : lines) {
        QVERIFY(!line.trimmed().isEmpty());
        // No lone CR or LF inside a line, so every break in the text is a full CR LF pair.
        QVERIFY(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    }
}

void SplashTest::picturesAndBottomStrip()
{
    // Loaded from the application's Qt resources, under the :/ prefix.
    const QImage background(QStringLiteral(":/pictures/splash_back.bmp"));
    QCOMPARE(background.size(), QSize(571, 408));

    const QString titlePath = QStringLiteral(":/pictures/splash_title.jpg");
    // QImageReader reads the size from the file header without decoding the JPEG.
    QCOMPARE(QImageReader(titlePath).size(), QSize(1771, 1091));

    // The whole title picture, stretched over Image1.
    frmSplash splash;
    const auto *image = splash.findChild<ImageControl *>(QStringLiteral("Image1"));
    QVERIFY(image);
    // The picture is kept in device pixels: a 456 by 312 control at a ratio of 2 holds a 912 by
    // 624 picture.
    QCOMPARE(image->picture().size(), image->size() * splash.devicePixelRatio());
    // Ignoring aspect ratio matches a 1771 by 1091 picture stretched over a 456 by 312 control,
    // whose proportions differ.
    const QImage stretched = QImage(titlePath).scaled(image->picture().size(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation);
    for (const QPoint at : {QPoint(5, 5), QPoint(228, 156), QPoint(450, 306), QPoint(60, 250)}) {
        const QColor shown = image->picture().pixelColor(at);
        const QColor expected = stretched.pixelColor(at);
        // Sum of the absolute channel differences; up to 24 in total is allowed for differences
        // between scaling filters.
        const int off = qAbs(shown.red() - expected.red()) + qAbs(shown.green() - expected.green())
                + qAbs(shown.blue() - expected.blue());
        QVERIFY2(off <= 24, qPrintable(QStringLiteral("(%1, %2) off by %3").arg(at.x()).arg(at.y()).arg(off)));
    }

    // The two rows under Image1 show the background bitmap at its own scale
    // (in device pixels, each of its pixels as many times as the screen asks).
    const QImage shot = splash.grab().toImage();
    // Sample points are given in background pixels and multiplied by this whole-number scale to
    // find the matching device pixel in the grab.
    const int scale = qRound(shot.devicePixelRatio());
    // Rows 312 and 313 lie just under Image1, which is 312 high, and are the last rows of the
    // 314-high client area.
    for (int x : {0, 225, 451})
        for (int y : {312, 313})
            QCOMPARE(shot.pixelColor(x * scale, y * scale), background.pixelColor(x, y));
}

// The title is painted from the program's own bytes; once the splash is
// gone, they no longer take up the program's memory.
void SplashTest::picturePagesGoWithTheSplash()
{
    // QResource::data points into the bytes embedded in the program; the pointer halfway through
    // falls inside the picture's data.
    const QResource title(QStringLiteral(":/pictures/splash_title_shown.bmp"));
    const uchar *middlePage = title.data() + title.size() / 2;
    std::unique_ptr<frmSplash> splash = frmSplash::showFirst();
    // An empty optional means the page map cannot be read, and the test is skipped rather than
    // failed.
    const std::optional<bool> residentWhileShown = testsupport::pageIsResident(middlePage);
    if (!residentWhileShown)
        QSKIP("this system's page map cannot be read");
    QVERIFY(*residentWhileShown);

    // Destroys the splash.
    splash.reset();

    // An empty optional also fails here, since only an explicit false passes.
    QCOMPARE(testsupport::pageIsResident(middlePage), std::optional<bool>(false));
}

// Positions are in window coordinates. (200, 260) lies inside picCredits, which spans 152 to 370
// across and 224 to 301 down, but the hidden panel takes no clicks, so Image1 gets it. (272, 44)
// is near the middle of lblIni and (168, 32) is its top-left pixel. Rows 312 and 313 are below
// Image1.
void SplashTest::click_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Image1") << QPoint(60, 200) << true;
    QTest::newRow("Image1 where the hidden credits lie") << QPoint(200, 260) << true;
    QTest::newRow("bottom strip") << QPoint(226, 313) << true;
    QTest::newRow("bottom strip, left corner") << QPoint(0, 312) << true;
    QTest::newRow("lblIni") << QPoint(272, 44) << false;
    QTest::newRow("lblIni, corner") << QPoint(168, 32) << false;
}

void SplashTest::click()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, closes);

    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    clickWindowAt(splash, pos);

    QCOMPARE(splash.isVisible(), !closes);
    // A QDialog starts out with result Rejected, so a click that does not close leaves it
    // unchanged.
    QCOMPARE(splash.result(), closes ? QDialog::Accepted : QDialog::Rejected);
    // Closing early leaves nothing running behind the splash.
    QCOMPARE(anyTimerActive(splash), !closes);
}

void SplashTest::keysDoNotClose_data()
{
    QTest::addColumn<int>("key");

    // Escape would normally reject a QDialog, and Return or Enter could press a default button;
    // none of them may close the splash.
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("letter") << int(Qt::Key_A);
}

void SplashTest::keysDoNotClose()
{
    QFETCH(int, key);

    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    // Sent through the window handle, so the key goes through focus handling as a real key press
    // would.
    QTest::keyClick(splash.windowHandle(), Qt::Key(key));

    QVERIFY(splash.isVisible());
    QVERIFY(timer(splash, "Timer3")->isActive());
}

void SplashTest::windowCloseRequestIsIgnored()
{
    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));

    // close returns false when the close event is ignored.
    QVERIFY(!splash.close());
    QVERIFY(splash.isVisible());
    QVERIFY(timer(splash, "Timer3")->isActive());
}

void SplashTest::closesByItsOwnTimer()
{
    frmSplash splash;
    // Shortens Timer3 to 20 ms so exec returns quickly.
    splash.setCloseInterval(20);
    bool closeTimerFired = false;
    bool openWhileWaiting = false;
    bool watchdogFired = false;
    // Connected after construction, so it runs after the splash's own handler for the same signal.
    connect(timer(splash, "Timer3"), &QTimer::timeout, &splash, [&] { closeTimerFired = true; });
    // A zero-delay shot runs once exec's event loop has started, while the splash should be
    // showing.
    QTimer::singleShot(0, &splash, [&] { openWhileWaiting = splash.isVisible(); });
    // Only a guard against a splash that never closes.
    QTimer::singleShot(10000, &splash, [&] {
        watchdogFired = true;
        // Ends exec with Rejected, so a splash that never closes fails the result check instead of
        // hanging the run.
        splash.done(QDialog::Rejected);
    });

    // Shows the splash modally and blocks until something calls done.
    const int result = splash.exec();

    QVERIFY(!watchdogFired);
    QVERIFY(openWhileWaiting);
    QVERIFY(closeTimerFired);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!splash.isVisible());
    // Closing on the timer also stops the scroll timer and Timer2.
    QVERIFY(!anyTimerActive(splash));
}

void SplashTest::scrollTickMovesCreditsUpOnePixel()
{
    frmSplash splash;
    const MultiLineTextBox *text = credits(splash);
    QVERIFY(tick(timer(splash, "Timer1")));

    // One tick moves the top from 16 to 15; the height does not change.
    QCOMPARE(text->pos(), QPoint(0, 15));
    QCOMPARE(text->height(), kCreditsHeight);
    QVERIFY(!text->isHidden());
}

void SplashTest::creditsWrapAroundBelowThePanel()
{
    frmSplash splash;
    const MultiLineTextBox *text = credits(splash);
    QTimer *scroll = timer(splash, "Timer1");
    QTimer *restart = timer(splash, "Timer2");

    // From Top 16 it takes 193 ticks to reach Top -177, still shown.
    for (int i = 0; i < 193; ++i)
        QVERIFY(tick(scroll));
    // 16 minus 193 single-pixel steps is -177, which is minus the box's height.
    QCOMPARE(text->y(), -kCreditsHeight);
    QVERIFY(!text->isHidden());

    // The 194th tick does not move the box. It hides the box and hands over from Timer1 to Timer2.
    QVERIFY(tick(scroll));
    QCOMPARE(text->y(), -kCreditsHeight);
    QVERIFY(text->isHidden());
    QVERIFY(restart->isActive());
    QVERIFY(!scroll->isActive());

    QVERIFY(tick(restart));
    // 78 is the panel's height, so the box restarts just below the panel's bottom edge.
    QCOMPARE(text->pos(), QPoint(0, 78));
    QVERIFY(!text->isHidden());
    QVERIFY(scroll->isActive());
    QVERIFY(!restart->isActive());
    // Shown again inside the hidden panel, it is still not on screen.
    QVERIFY(!text->editor());
}

// Creates the QApplication and runs every test slot. The .moc include that follows is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SplashTest)
#include "tst_splash.moc"
