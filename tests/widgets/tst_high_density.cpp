// The board on a screen of twice the usual density: pictures keep their
// designed kind and size and are painted from their sharper renderings.

#include "controls.h"
#include "fakes.h"

#include <QApplication>
#include <QIcon>
#include <QtTest>

namespace {

// Solid images let the checks tell the two renderings apart by size and colour alone: red or green
// for the designed picture, blue for the sharper one.
QImage filled(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The colour painted in the middle of a control, as the screen shows it.
QColor paintedCentre(QWidget &widget)
{
    // grab() renders at the widget's device pixel ratio, here 2, so the sampled pixel shows which
    // rendering was actually painted on this screen.
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

} // namespace

// Every check here assumes the doubled scale factor that main sets before the application exists.
class HighDensityTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pictureForDensity_data();
    void pictureForDensity();
    void paintsTheSharperRendering();
    void newPictureForgetsTheOldSharperOne();
    void boardPicture_data();
    void boardPicture();
    void windowIconHasBothRenderings();
};

void HighDensityTest::initTestCase()
{
    installFontSubstitutions();
    // If the scale factor did not take, the later checks would silently test the ordinary
    // rendering; a failure in initTestCase stops the remaining tests.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

// The choice turns between 1.25 and 1.5: ratios of 1.5 and above take the 32 × 32 rendering, lower
// ones the designed 16 × 16.
void HighDensityTest::pictureForDensity_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("sharper");
    QTest::newRow("ordinary screen") << 1.0 << false;
    QTest::newRow("a quarter denser") << 1.25 << false;
    QTest::newRow("half as dense again") << 1.5 << true;
    QTest::newRow("twice as dense") << 2.0 << true;
    QTest::newRow("three times as dense") << 3.0 << true;
}

void HighDensityTest::pictureForDensity()
{
    QFETCH(qreal, ratio);
    QFETCH(bool, sharper);
    ImageControl image;
    image.setPicture(filled(QSize(16, 16), Qt::red));
    image.setHighDensityPicture(filled(QSize(32, 32), Qt::blue));
    QCOMPARE(image.pictureFor(ratio).size(), sharper ? QSize(32, 32) : QSize(16, 16));
}

void HighDensityTest::paintsTheSharperRendering()
{
    ImageControl image;
    image.resize(40, 40);
    image.setPicture(filled(QSize(16, 16), Qt::red));
    // Only the designed picture is set at first, so even on this doubled screen the paint falls
    // back to red.
    QCOMPARE(paintedCentre(image), QColor(Qt::red)); // nothing sharper to paint
    image.setHighDensityPicture(filled(QSize(32, 32), Qt::blue));
    QCOMPARE(paintedCentre(image), QColor(Qt::blue));
}

void HighDensityTest::newPictureForgetsTheOldSharperOne()
{
    ImageControl image;
    image.setPicture(filled(QSize(16, 16), Qt::red));
    image.setHighDensityPicture(filled(QSize(32, 32), Qt::blue));
    image.setPicture(filled(QSize(16, 16), Qt::green));
    // A new designed picture drops the sharper one, so a ratio of 2.0 falls back to the green
    // designed picture instead of the stale blue rendering.
    QVERIFY(image.highDensityPicture().isNull());
    QCOMPARE(image.pictureFor(2.0).pixelColor(0, 0), QColor(Qt::green));
}

void HighDensityTest::boardPicture_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("designed");
    QTest::addColumn<QSize>("sharper");
    // Each sharper size is exactly twice the designed size in both directions, e.g. 213 × 236
    // against 426 × 472.
    QTest::newRow("Imy") << "Imy" << QSize(32, 32) << QSize(64, 64);
    QTest::newRow("Imn") << "Imn" << QSize(32, 32) << QSize(64, 64);
    QTest::newRow("Imhy") << "Imhy" << QSize(32, 32) << QSize(64, 64);
    QTest::newRow("Imhn") << "Imhn" << QSize(32, 32) << QSize(64, 64);
    QTest::newRow("Image1 wipe") << "Image1" << QSize(213, 236) << QSize(426, 472);
    QTest::newRow("Image2 close") << "Image2" << QSize(16, 16) << QSize(32, 32);
    QTest::newRow("Image4 wipe") << "Image4" << QSize(213, 236) << QSize(426, 472);
    QTest::newRow("Image3 close") << "Image3" << QSize(16, 16) << QSize(32, 32);
}

void HighDensityTest::boardPicture()
{
    QFETCH(QString, control);
    QFETCH(QSize, designed);
    QFETCH(QSize, sharper);
    Board board(false);
    auto *image = board.form->findChild<ImageControl *>(control);
    QVERIFY(image);
    QCOMPARE(image->picture().size(), designed);
    QCOMPARE(image->highDensityPicture().size(), sharper);
    // At this screen's ratio of 2, the control's own ratio must select the sharper rendering, not
    // just hold it.
    QCOMPARE(image->pictureFor(image->devicePixelRatioF()).size(), sharper);
}

void HighDensityTest::windowIconHasBothRenderings()
{
    Board board(false);
    // availableSizes lists the pixmap sizes the icon holds, so both renderings must have been
    // added to the window icon.
    const QList<QSize> sizes = board.form->windowIcon().availableSizes();
    QVERIFY2(sizes.contains(QSize(32, 32)), "the designed 32 x 32 icon");
    QVERIFY2(sizes.contains(QSize(64, 64)), "the sharper 64 x 64 rendering");
}

// The whole test runs as on a screen of twice the density; the scale factor
// must be set before the application starts.
int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    HighDensityTest test;
    // Lets QFINDTESTDATA resolve files relative to this source when main is written by hand rather
    // than by QTEST_MAIN.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_high_density.moc"
