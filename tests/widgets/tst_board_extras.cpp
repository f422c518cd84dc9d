// The pad and the notes link as they sit on the real board.

#include "controls.h"
#include "fakes.h"
#include "picturebox.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

namespace {

// Sends a mouse move to whatever a real pointer at `windowPoint` would hit.
QWidget *moveAt(QWidget *window, QPoint windowPoint, Qt::MouseButtons buttons)
{
    QWidget *target = window->childAt(windowPoint);
    if (!target)
        target = window;
    const QPointF local = target->mapFrom(window, QPointF(windowPoint));
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    return target;
}

} // namespace

class tst_BoardExtras : public QObject
{
    Q_OBJECT
private slots:
    void padOpensOverTheKeypadAndTakesTheStrokes()
    {
        Board b;
        auto *pic = b.get<PictureBox>("pic");
        QWidget *key = b.get("C0");
        const QPoint overKey = key->geometry().center();
        QCOMPARE(b.form->childAt(overKey), key); // closed pad: the key is on top

        QTest::mouseClick(b.get("Label10"), Qt::LeftButton);
        QVERIFY(pic->isVisible());
        QTest::mouseClick(b.get("lon(1)"), Qt::LeftButton); // blue

        QWidget *hit = moveAt(b.form.get(), overKey, Qt::LeftButton);
        QCOMPARE(hit, pic);
        const QPoint onPad = pic->mapFrom(b.form.get(), overKey);
        // A radius-20 dot with a 5-pixel pen: its ring passes about 1.3 px from the centre.
        const QImage drawn = pic->grab().toImage();
        QCOMPARE(QColor(drawn.pixel(onPad + QPoint(1, 0))), QColor(0, 0, 255));
        QVERIFY(b.sound.cues.empty());
        QCOMPARE(b.text("r1"), QString()); // the key underneath got nothing

        // Closed and opened again: the copy kept on the twin comes back.
        QTest::mouseClick(b.get("Image2"), Qt::LeftButton);
        QVERIFY(!pic->isVisible());
        QTest::mouseClick(b.get("Label10"), Qt::LeftButton);
        QCOMPARE(pic->grab().toImage().pixel(onPad + QPoint(3, 0)) | 0xff000000u, QColor(0, 0, 255).rgb());
    }

    void notesLinkAsksForTheConfiguredPage()
    {
        Board b;
        const QUrl url = Form1::notesUrl();
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QCOMPARE(url.path(), QStringLiteral("/vb/showthread.php"));
        QCOMPARE(url.query(), QStringLiteral("t=1734"));
        QCOMPARE(url.host(), QStringLiteral(QUIZ_NOTES_HOST));

        QTest::mouseClick(b.get("Label9"), Qt::LeftButton);
        QCOMPARE(b.pages.opened, QList<QUrl>({url}));
        QTest::mouseClick(b.get("Label9"), Qt::LeftButton);
        QCOMPARE(b.pages.opened.size(), 2);
    }

    void aFailingBrowserChangesNothing()
    {
        Board b;
        b.pages.result = false;
        b.choose("Co2", QStringLiteral("الطرح"));
        QTest::mouseClick(b.get("Label9"), Qt::LeftButton);
        QCOMPARE(b.pages.opened.size(), 1);
        QVERIFY(b.prompter.prompts.empty());
        QVERIFY(b.sound.cues.empty());
        QCOMPARE(b.text("qno"), QStringLiteral("0"));
        QCOMPARE(b.combo("Co2")->currentText(), QStringLiteral("الطرح"));
        QVERIFY(b.form->isVisible());
        QCOMPARE(b.exit.calls, 0);
    }
};

QTEST_MAIN(tst_BoardExtras)
#include "tst_board_extras.moc"
