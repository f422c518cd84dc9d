/*
 * Tests the scratch pad and the picture box it draws on. PadWindow lays out a pad, a twin box
 * placed off the window's left edge, ten palette labels, and open, close and wipe controls, then
 * hands them all to a ScratchPad. Each test drives these controls with clicks and hand-made mouse
 * moves and reads the boxes' images pixel by pixel. The tests expect a left-button move to draw a
 * small dot on the pad and a wider one on the twin, and reopening the pad to bring back the twin's
 * marks. The last tests exercise PictureBox on its own: move reports in twips, resizing, pictures,
 * clearing and partial repaints.
 */
#include "controls.h"
#include "twips.h"
#include "picturebox.h"
#include "scratchpad.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <memory>

namespace {

// Exact RGB values, because each check compares them with a single pixel read from a box's image.
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kDarkRed(192, 0, 0);
const QColor kOlive(192, 192, 0);

// One palette label: its slot in lon, its position in twips inside its box, and the back colour a
// click on it selects.
struct Swatch
{
    int index;
    int left;
    int top;
    QColor colour;
};

// The palette as the main window lays it out: a column on the pad, a row on the twin.
const std::array<Swatch, 5> kPadSwatches{{{0, 0, 3960, kWhite},
                                          {2, 0, 4440, kBlack},
                                          {1, 0, 4920, kBlue},
                                          {3, 0, 5400, kDarkRed},
                                          {4, 0, 5880, kOlive}}};
// Indices 5 to 9 sit in a row along the twin's top edge and repeat the pad's five colours in
// another order.
const std::array<Swatch, 5> kTwinSwatches{{{5, 3360, 0, kOlive},
                                           {6, 3960, 0, kDarkRed},
                                           {7, 4560, 0, kBlack},
                                           {8, 5160, 0, kBlue},
                                           {9, 5760, 0, kWhite}}};

// The box belongs to parent. The pen width of 5 is what the dot sizes noted at kDot assume.
PictureBox *makePad(QWidget *parent, QRect geometry)
{
    // Geometry last: a hidden box is resized without a resize event.
    auto *box = new PictureBox(parent);
    box->hide();
    box->setBackColor(kWhite);
    box->setPenWidth(5);
    box->setGeometry(geometry);
    return box;
}

// The pad's part of the main window, with the scratch pad's handlers wired to it.
struct PadWindow
{
    QWidget window;
    // The pad spans 9132 twips, wider than the twin's 8652. blueMarksComeBackWider relies on that
    // difference.
    PictureBox *pic = makePad(&window, twips::rect(2160, 120, 9132, 8292));
    // Its negative left edge puts the twin outside the window, so it never shows and no click can
    // reach its labels.
    PictureBox *pic2 = makePad(&window, twips::rect(-7080, 2040, 8652, 8292));
    // Starts as ten nulls. addSwatches fills slots 0 to 4 on the pad and 5 to 9 on the twin before
    // the ScratchPad is built.
    std::array<ClickLabel *, 10> lon{};
    // Both images are children of the hidden pad, so they become visible only once the pad is
    // opened.
    ImageControl *image1 = new ImageControl(pic);
    ImageControl *image2 = new ImageControl(pic);
    ClickLabel *label10 = new ClickLabel(&window);
    // Declared last, so it is destroyed first, while the widgets it was given still exist.
    std::unique_ptr<ScratchPad> pad;

    PadWindow()
    {
        window.resize(twips::rect(0, 0, 14565, 8655).size());
        image2->setGeometry(twips::rect(0, 2640, 600, 576));
        image1->setGeometry(twips::rect(-120, 3240, 720, 696));
        label10->setGeometry(twips::rect(11640, 2880, 780, 360));
        addSwatches(pic, kPadSwatches);
        addSwatches(pic2, kTwinSwatches);
        // Built only after every control is placed and every palette slot is filled.
        pad = std::make_unique<ScratchPad>(
            ScratchPad::Controls{pic, pic2, lon, image1, image2, label10});
        // The pad and the twin stay hidden because makePad hid them explicitly.
        window.show();
    }

    void addSwatches(PictureBox *box, const std::array<Swatch, 5> &swatches)
    {
        for (const Swatch &s : swatches) {
            // The box owns the label, so it disappears with the window.
            lon[s.index] = new ClickLabel(box);
            lon[s.index]->setGeometry(twips::rect(s.left, s.top, 492, 372));
            lon[s.index]->setBackColor(s.colour);
        }
    }

    // label10 opens the pad, image2 closes it, image1 wipes it, and each lon label picks a colour.
    void open() { QTest::mouseClick(label10, Qt::LeftButton); }
    void close() { QTest::mouseClick(image2, Qt::LeftButton); }
    void wipe() { QTest::mouseClick(image1, Qt::LeftButton); }
    void pick(int index) { QTest::mouseClick(lon[index], Qt::LeftButton); }
};

// QTest::mouseMove cannot hold buttons down, so the move is sent by hand.
void moveOver(QWidget *box, QPoint at, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The event's own button is NoButton because a move triggers no button. The held buttons
    // travel in the buttons field.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(box->mapToGlobal(at)), Qt::NoButton,
                     buttons, modifiers);
    // sendEvent delivers the move synchronously, so the box's image already shows the stroke when
    // this returns.
    QCoreApplication::sendEvent(box, &move);
}

// Counts the pixels whose RGB differs from colour. A box still blank and white gives 0.
int pixelsNotOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != colour.rgb();
    return count;
}

QColor at(const QImage &image, QPoint point) { return image.pixelColor(point); }

// Where the tests draw, well clear of the palette column. A pen 5 pixels wide
// makes a radius-20 dot reach about 3.5 pixels from its centre and a radius-50
// dot about 6, both with a hollow of two pixels at the centre.
const QPoint kDot(300, 200);
const QPoint kSmallRing = kDot + QPoint(1, 0);
const QPoint kWideRing = kDot + QPoint(3, 0);
// Five pixels out lies past the small dot's reach of about 3.5 but within the wide dot's 6, so
// blue here means the wide dot.
const QPoint kWideOnly = kDot + QPoint(5, 0);
// Eight pixels out lies beyond both dots.
const QPoint kOutside = kDot + QPoint(8, 0);

// A box that notes which parts of it are repainted.
class RecordingBox : public PictureBox
{
public:
    // Collects the union of every repainted region until a test resets it.
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Records the region before the base class paints it.
        painted += event->region();
        PictureBox::paintEvent(event);
    }
};

} // namespace

class TestScratchPad : public QObject
{
    Q_OBJECT

private slots:
    void startsHiddenBlankAndBlack();
    void firstOpeningShowsBlankPad();
    void blueMarksComeBackWider();
    void wipeBlanksBothPadsAndKeepsColour();
    void whitePaintsOverMarks();
    void onlyTheLeftButtonAloneDraws_data();
    void onlyTheLeftButtonAloneDraws();
    void paletteSetsTheColour_data();
    void paletteSetsTheColour();

    void boxReportsMovesInTwips();
    void resizeKeepsDrawing_data();
    void resizeKeepsDrawing();
    void pictureRestartsTheImage();
    void dotRepaintsOnlyItsOwnArea();
};

void TestScratchPad::startsHiddenBlankAndBlack()
{
    PadWindow w;
    QVERIFY(!w.pic->isVisible());
    QVERIFY(!w.pic2->isVisible());
    // The drawing colour starts as black before any palette label is clicked.
    QCOMPARE(w.pic->fillColor(), kBlack);
    for (PictureBox *box : {w.pic, w.pic2}) {
        QCOMPARE(box->image().size(), box->size());
        QCOMPARE(pixelsNotOf(box->image(), kWhite), 0);
    }
}

void TestScratchPad::firstOpeningShowsBlankPad()
{
    PadWindow w;
    w.open();
    QVERIFY(w.pic->isVisible());
    QCOMPARE(w.pic->image().size(), w.pic->size());
    QCOMPARE(pixelsNotOf(w.pic->image(), kWhite), 0);
    // grab renders the widget itself, so this checks what is on screen, not only the backing
    // image.
    QCOMPARE(at(w.pic->grab().toImage(), kDot), kWhite);
}

void TestScratchPad::blueMarksComeBackWider()
{
    PadWindow w;
    w.open();
    w.pick(1);
    // The twin is narrower than the pad: a dot near the pad's right edge has no copy.
    const QPoint pastTwin(w.pic->width() - 10, 100);
    // The mark at pastTwin reaches about 6 pixels, so a gap of 8 keeps all of it to the right of
    // the twin's width.
    QVERIFY(pastTwin.x() - 8 > w.pic2->width());
    moveOver(w.pic, kDot, Qt::LeftButton);
    moveOver(w.pic, pastTwin, Qt::LeftButton);

    QCOMPARE(at(w.pic->image(), kSmallRing), kBlue);
    QCOMPARE(at(w.pic->image(), kWideOnly), kWhite);
    QCOMPARE(at(w.pic->grab().toImage(), kSmallRing), kBlue);
    // The pad itself still draws there, even though the twin has no copy of it.
    QCOMPARE(at(w.pic->image(), pastTwin + QPoint(1, 0)), kBlue);
    QCOMPARE(at(w.pic2->image(), kWideOnly), kBlue);

    // Closing hides the pad. Reopening replaces its marks with the twin's wider ones.
    w.close();
    QVERIFY(!w.pic->isVisible());
    w.open();

    QCOMPARE(at(w.pic->image(), kWideRing), kBlue);
    QCOMPARE(at(w.pic->image(), kDot - QPoint(3, 0)), kBlue);
    QCOMPARE(at(w.pic->image(), kWideOnly), kBlue);
    QCOMPARE(at(w.pic->image(), kOutside), kWhite);
    QCOMPARE(at(w.pic->grab().toImage(), kWideOnly), kBlue);
    const QRect twinArea(QPoint(0, 0), w.pic2->image().size());
    // The reopened pad matches the twin pixel for pixel over the twin's whole area.
    QCOMPARE(w.pic->image().copy(twinArea), w.pic2->image());
    // The strip to the right of the twin's width, which held pastTwin's mark, must now be blank.
    const QRect beyondTwin(twinArea.right() + 1, 0, w.pic->width() - twinArea.width(),
                           w.pic->height());
    QCOMPARE(pixelsNotOf(w.pic->image().copy(beyondTwin), kWhite), 0);
}

void TestScratchPad::wipeBlanksBothPadsAndKeepsColour()
{
    PadWindow w;
    w.open();
    w.pick(1);
    moveOver(w.pic, kDot, Qt::LeftButton);
    w.close();
    w.open(); // the marks are now the pad's background picture

    // Wiping clears the pad's background picture as well as its marks, blanks the twin, and leaves
    // the chosen blue in place.
    w.wipe();
    QCOMPARE(pixelsNotOf(w.pic->image(), kWhite), 0);
    QCOMPARE(pixelsNotOf(w.pic2->image(), kWhite), 0);
    QCOMPARE(w.pic->fillColor(), kBlue);

    w.close();
    w.open();
    QCOMPARE(pixelsNotOf(w.pic->image(), kWhite), 0);
}

void TestScratchPad::whitePaintsOverMarks()
{
    PadWindow w;
    w.open();
    moveOver(w.pic, kDot, Qt::LeftButton); // black, the starting colour
    QCOMPARE(at(w.pic->image(), kSmallRing), kBlack);
    w.close();
    w.open(); // the pad now shows the wide black dot
    QCOMPARE(at(w.pic->image(), kWideOnly), kBlack);

    // White comes from palette slot 0. Drawing it over the same spot must leave no dark pixel on
    // either box, even though the pad's picture held the wide black dot.
    w.pick(0);
    moveOver(w.pic, kDot, Qt::LeftButton);
    QCOMPARE(pixelsNotOf(w.pic->image(), kWhite), 0);
    QCOMPARE(pixelsNotOf(w.pic2->image(), kWhite), 0);
}

void TestScratchPad::onlyTheLeftButtonAloneDraws_data()
{
    QTest::addColumn<Qt::MouseButtons>("buttons");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("draws");
    QTest::newRow("left") << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers() << true;
    QTest::newRow("left with shift")
        << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("no button") << Qt::MouseButtons() << Qt::KeyboardModifiers() << false;
    QTest::newRow("right") << Qt::MouseButtons(Qt::RightButton) << Qt::KeyboardModifiers() << false;
    QTest::newRow("middle") << Qt::MouseButtons(Qt::MiddleButton) << Qt::KeyboardModifiers()
                            << false;
    // Left held together with another button must not draw, so only the exact set of the left
    // button alone counts. Shift does not matter.
    QTest::newRow("left and right")
        << (Qt::LeftButton | Qt::RightButton) << Qt::KeyboardModifiers() << false;
}

void TestScratchPad::onlyTheLeftButtonAloneDraws()
{
    QFETCH(Qt::MouseButtons, buttons);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, draws);
    PadWindow w;
    w.open();
    w.pick(1);
    moveOver(w.pic, kDot, buttons, modifiers);
    // The pad is checked at the small dot's ring and the twin at the wide dot's ring.
    QCOMPARE(at(w.pic->image(), kSmallRing), draws ? kBlue : kWhite);
    QCOMPARE(at(w.pic2->image(), kWideRing), draws ? kBlue : kWhite);
    if (!draws) {
        QCOMPARE(pixelsNotOf(w.pic->image(), kWhite), 0);
        QCOMPARE(pixelsNotOf(w.pic2->image(), kWhite), 0);
    }
}

void TestScratchPad::paletteSetsTheColour_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");
    // One row per label on both boxes, named by its lon slot.
    for (const auto &swatches : {kPadSwatches, kTwinSwatches})
        for (const Swatch &s : swatches)
            QTest::addRow("lon(%d)", s.index) << s.index << s.colour;
}

void TestScratchPad::paletteSetsTheColour()
{
    QFETCH(int, index);
    QFETCH(QColor, colour);
    PadWindow w;
    w.open();
    // Slots below 5 lie on the pad, which is visible after open, so they can take a real click.
    if (index < 5)
        w.pick(index);
    else
        emit w.lon[index]->clicked(); // the twin is never shown, so no click reaches it
    QCOMPARE(w.pic->fillColor(), colour);
    moveOver(w.pic, kDot, Qt::LeftButton);
    // The picked colour must reach the twin's wider dot as well.
    QCOMPARE(at(w.pic2->image(), kWideRing), colour);
}

void TestScratchPad::boxReportsMovesInTwips()
{
    // A lone box with no ScratchPad: only its mouseMoved signal is under test.
    PictureBox box;
    box.resize(100, 100);
    QSignalSpy moved(&box, &PictureBox::mouseMoved);
    moveOver(&box, QPoint(10, 20), Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier);
    QCOMPARE(moved.size(), 1);
    const QList<QVariant> args = moved.first();
    QCOMPARE(args.at(0).value<Qt::MouseButtons>(), Qt::LeftButton | Qt::RightButton);
    QCOMPARE(args.at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));
    // 10 pixels become 150 twips and 20 pixels become 300, which is 15 twips per pixel.
    QCOMPARE(args.at(2).toFloat(), 150.0f);
    QCOMPARE(args.at(3).toFloat(), 300.0f);
}

void TestScratchPad::resizeKeepsDrawing_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("hidden") << false;
    QTest::newRow("shown") << true;
}

void TestScratchPad::resizeKeepsDrawing()
{
    QFETCH(bool, shown);
    QWidget parent;
    parent.resize(300, 300);
    auto *box = new PictureBox(&parent);
    box->setPenWidth(5);
    box->setGeometry(0, 0, 120, 120);
    box->setVisible(shown);
    parent.show();
    // The centre is pixel 60 converted to twips and the radius is 20 twips, so the ring shows at
    // pixel 61 on row 60.
    box->circle(QPointF(twips::fromPixels(60), twips::fromPixels(60)), 20, kBlack);

    // Growing the box keeps the old drawing and fills the new strips, right and bottom, with
    // white.
    box->resize(160, 140);
    QCOMPARE(box->image().size(), QSize(160, 140));
    QCOMPARE(at(box->image(), QPoint(61, 60)), kBlack);
    QCOMPARE(pixelsNotOf(box->image().copy(120, 0, 40, 140), kWhite), 0);
    QCOMPARE(pixelsNotOf(box->image().copy(0, 120, 160, 20), kWhite), 0);
}

void TestScratchPad::pictureRestartsTheImage()
{
    PictureBox box;
    box.resize(40, 40);
    box.setPenWidth(5);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QPointF centre(twips::fromPixels(25), twips::fromPixels(25));
    const QPoint ring(26, 25);

    box.circle(centre, 20, kBlack);
    // A picture restarts the image: the 10 by 10 red block sits at the top left, the rest is
    // white, and the earlier circle is gone.
    box.setPicture(red);
    QCOMPARE(at(box.image(), QPoint(0, 0)), QColor(Qt::red));
    QCOMPARE(at(box.image(), QPoint(9, 9)), QColor(Qt::red));
    QCOMPARE(at(box.image(), QPoint(10, 10)), kWhite);
    QCOMPARE(at(box.image(), ring), kWhite);

    // cls removes the drawn circle but keeps the picture underneath.
    box.circle(centre, 20, kBlack);
    box.cls();
    QCOMPARE(at(box.image(), ring), kWhite);
    QCOMPARE(at(box.image(), QPoint(5, 5)), QColor(Qt::red));

    // An empty picture leaves the whole image plain white.
    box.setPicture(QImage());
    QCOMPARE(pixelsNotOf(box.image(), kWhite), 0);
}

void TestScratchPad::dotRepaintsOnlyItsOwnArea()
{
    RecordingBox box;
    box.resize(200, 200);
    box.setPenWidth(5);
    box.show();
    // Waits for the first full paint, then empties the record so that only the dot's repaint is
    // measured.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCoreApplication::processEvents();
    box.painted = QRegion();

    box.circle(QPointF(twips::fromPixels(100), twips::fromPixels(100)), 50, kBlack);
    QCoreApplication::processEvents();
    // The dot's centre must be repainted, and the box bounding all repainted parts must fit within
    // 10 pixels of it on every side.
    QVERIFY(box.painted.contains(QPoint(100, 100)));
    // A radius of 50 twips and the pen reach about 6 pixels from the centre.
    QVERIFY2(QRect(90, 90, 20, 20).contains(box.painted.boundingRect()),
             qPrintable(QStringLiteral("repainted %1,%2 %3x%4")
                            .arg(box.painted.boundingRect().x())
                            .arg(box.painted.boundingRect().y())
                            .arg(box.painted.boundingRect().width())
                            .arg(box.painted.boundingRect().height())));
}

QTEST_MAIN(TestScratchPad)
#include "tst_scratchpad.moc"
