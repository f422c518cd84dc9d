// The board as built, before the load handler runs: every control's kind,
// container, geometry, font, colours and visibility, the control order and the
// tab order.

#include "controls.h"
#include "twips.h"
#include "fakes.h"
#include "picturebox.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// One control as designed. For LineControl rows the four numbers are the end points x1, y1, x2,
// y2; for Timer1 they are unused; otherwise they are a twips rectangle passed through twips::rect.
struct Row
{
    const char *name;
    const char *kind;
    const char *container; // "" = the window itself
    int left, top, width, height;
    double points; // 0 = no font to check
    // Compared as UTF-8 with the text of push buttons, line edits and ClickLabels, where empty
    // means no text; other kinds ignore it.
    const char *caption;
    QRgb back; // 0 = not checked
    // Compared with !isHidden(), the control's own flag, so it holds whether or not the form is on
    // screen.
    bool visible;
    bool autoSize; // the size follows the caption, so only the corner is checked
};

// 0 has alpha 0, and rgbOf always sets alpha 255, so this marker never equals a designed colour,
// black included.
constexpr QRgb kNone = 0;
// Opaque ARGB: rgbOf(255, 192, 128) is 0xffffc080.
constexpr QRgb rgbOf(int r, int g, int b) { return 0xff000000u | (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b); }
// Design colours shared by the rows of the table.
const QRgb white = rgbOf(255, 255, 255), orange = rgbOf(255, 192, 128), teal = rgbOf(0, 192, 192),
           grey = rgbOf(192, 192, 192), black = rgbOf(0, 0, 0), blue = rgbOf(0, 0, 255),
           darkRed = rgbOf(192, 0, 0), olive = rgbOf(192, 192, 0);

// The design, transcribed independently of the code that builds it.
const Row kDesign[] = {
    {"pic2", "PictureBox", "", -7080, 2040, 8652, 8292, 0, "", kNone, false, false},
    {"Image4", "ImageControl", "pic2", 0, 0, 720, 696, 0, "", kNone, true, false},
    {"Image3", "ImageControl", "pic2", 8160, -120, 600, 576, 0, "", kNone, true, false},
    {"lon(9)", "ClickLabel", "pic2", 5760, 0, 492, 372, 0, "", white, true, false},
    {"lon(8)", "ClickLabel", "pic2", 5160, 0, 492, 372, 0, "", blue, true, false},
    {"lon(7)", "ClickLabel", "pic2", 4560, 0, 492, 372, 0, "", black, true, false},
    {"lon(6)", "ClickLabel", "pic2", 3960, 0, 492, 372, 0, "", darkRed, true, false},
    {"lon(5)", "ClickLabel", "pic2", 3360, 0, 492, 372, 0, "", olive, true, false},
    {"pic", "PictureBox", "", 2160, 120, 9132, 8292, 0, "", kNone, false, false},
    {"lon(4)", "ClickLabel", "pic", 0, 5880, 492, 372, 0, "", olive, true, false},
    {"lon(3)", "ClickLabel", "pic", 0, 5400, 492, 372, 0, "", darkRed, true, false},
    {"lon(2)", "ClickLabel", "pic", 0, 4440, 492, 372, 0, "", black, true, false},
    {"lon(1)", "ClickLabel", "pic", 0, 4920, 492, 372, 0, "", blue, true, false},
    {"lon(0)", "ClickLabel", "pic", 0, 3960, 492, 372, 0, "", white, true, false},
    {"Image2", "ImageControl", "pic", 0, 2640, 600, 576, 0, "", kNone, true, false},
    {"Image1", "ImageControl", "pic", -120, 3240, 720, 696, 0, "", kNone, true, false},
    {"co5", "QComboBox", "", 9840, 240, 864, 516, 18, "", kNone, false, false},
    {"n7", "QLineEdit", "", 975, 2025, 600, 1245, 48, "", white, true, false},
    {"n6", "QLineEdit", "", 1575, 2025, 600, 1245, 48, "", white, true, false},
    {"n1", "QLineEdit", "", 4575, 2025, 600, 1245, 48, "", white, true, false},
    {"n2", "QLineEdit", "", 3855, 2025, 720, 1245, 48, "", white, true, false},
    {"n3", "QLineEdit", "", 3365, 2025, 600, 1245, 48, "", white, true, false},
    {"n4", "QLineEdit", "", 2760, 2025, 600, 1245, 48, "", white, true, false},
    {"n5", "QLineEdit", "", 2175, 2025, 600, 1245, 48, "", white, true, false},
    {"Command13", "QPushButton", "", 7125, 4260, 700, 700, 20.25, "", teal, true, false},
    {"Command12(0)", "QPushButton", "", 8685, 4245, 700, 700, 20.25, "", teal, true, false},
    {"Comm1(0)", "QPushButton", "", 9930, 1815, 975, 960, 18, "البدايه", orange, true, false},
    {"Timer1", "QTimer", "", 0, 0, 0, 0, 0, "", kNone, true, false},
    {"qno", "QLineEdit", "", 10680, 3480, 915, 945, 36, "", grey, true, false},
    {"min", "QLineEdit", "", 10440, 4920, 1350, 795, 36, "0", grey, true, false},
    {"max", "QLineEdit", "", 10440, 6060, 1380, 795, 36, "", grey, true, false},
    {"Com2", "QPushButton", "", 7140, 6390, 2295, 765, 20.25, "اعتمد الاجابه", orange, true, false},
    {"Text30", "QLineEdit", "", -1020, 8310, 600, 1245, 48, "", kNone, true, false},
    {"Text29", "QLineEdit", "", -1620, 8310, 600, 1245, 48, "", kNone, true, false},
    {"Text22", "QLineEdit", "", -1020, 6945, 600, 1245, 48, "", kNone, true, false},
    {"Co4", "QComboBox", "", 7080, 720, 1100, 528, 18, "", kNone, true, false},
    {"Co3", "QComboBox", "", 11400, 840, 1095, 555, 18, "", kNone, true, false},
    {"Co2", "QComboBox", "", 7080, 210, 1100, 456, 15.75, "", kNone, true, false},
    {"Co1", "QComboBox", "", 11400, 240, 1100, 555, 18, "", kNone, true, false},
    {"Command11", "QPushButton", "", 7890, 1995, 700, 700, 20.25, "8", teal, true, false},
    {"Command10", "QPushButton", "", 8655, 1995, 700, 700, 20.25, "9", teal, true, false},
    {"Command9", "QPushButton", "", 8685, 3495, 700, 700, 20.25, "3", teal, true, false},
    {"Command8", "QPushButton", "", 7095, 2745, 700, 700, 20.25, "4", teal, true, false},
    {"Command7", "QPushButton", "", 7890, 2745, 700, 700, 20.25, "5", teal, true, false},
    {"Command6", "QPushButton", "", 8670, 2745, 700, 700, 20.25, "6", teal, true, false},
    {"Command5", "QPushButton", "", 7890, 3495, 700, 700, 20.25, "2", teal, true, false},
    {"Command4", "QPushButton", "", 7095, 3510, 700, 700, 20.25, "1", teal, true, false},
    {"Command3", "QPushButton", "", 7890, 4245, 700, 700, 20.25, "0", teal, true, false},
    {"Command2", "QPushButton", "", 7095, 5010, 2295, 735, 20.25, "مسح", teal, true, false},
    {"C0", "QPushButton", "", 7095, 1995, 700, 700, 20.25, "7", teal, true, false},
    {"Com1", "QPushButton", "", 1440, 6240, 3780, 735, 20.25, "سؤال جديد", orange, true, false},
    {"n15", "QLineEdit", "", 2175, 3300, 600, 1245, 48, "", white, true, false},
    {"n14", "QLineEdit", "", 2775, 3300, 600, 1245, 48, "", white, true, false},
    {"n13", "QLineEdit", "", 3375, 3300, 600, 1245, 48, "", white, true, false},
    {"n12", "QLineEdit", "", 3975, 3300, 600, 1245, 48, "", white, true, false},
    {"n11", "QLineEdit", "", 4575, 3300, 600, 1245, 48, "", white, true, false},
    {"n16", "QLineEdit", "", 1575, 3300, 600, 1245, 48, "", white, true, false},
    {"n17", "QLineEdit", "", 975, 3300, 600, 1245, 48, "", white, true, false},
    {"r7", "QLineEdit", "", 975, 4740, 600, 1245, 48, "", white, true, false},
    {"r6", "QLineEdit", "", 1575, 4740, 600, 1245, 48, "", white, true, false},
    {"r1", "QLineEdit", "", 4575, 4740, 600, 1245, 48, "", white, true, false},
    {"r2", "QLineEdit", "", 3975, 4740, 600, 1245, 48, "", white, true, false},
    {"r3", "QLineEdit", "", 3375, 4740, 600, 1245, 48, "", white, true, false},
    {"r4", "QLineEdit", "", 2775, 4740, 600, 1245, 48, "", white, true, false},
    {"r5", "QLineEdit", "", 2175, 4740, 600, 1245, 48, "", white, true, false},
    {"Label10", "ClickLabel", "", 11640, 2880, 780, 360, 15.75, "الهامش", kNone, true, true},
    {"ly", "ClickLabel", "", 10320, 0, 972, 1332, 36, "x", kNone, false, false},
    {"lx", "ClickLabel", "", 5400, 2520, 972, 1332, 72, "x", kNone, true, false},
    {"Label9", "ClickLabel", "", 2040, 7080, 3615, 375, 13.5, "للملاحظات على البرنامج اضغط هنا", kNone, true, false},
    {"Imhn", "ImageControl", "", 3015, 330, 1080, 1170, 0, "", kNone, false, false},
    {"Imhy", "ImageControl", "", 3030, 345, 1080, 1170, 0, "", kNone, false, false},
    {"Imy", "ImageControl", "", 5400, 4800, 1080, 1170, 0, "", kNone, false, false},
    {"Imn", "ImageControl", "", 5415, 4785, 1080, 1170, 0, "", kNone, false, false},
    {"Label8", "ClickLabel", "", 13128, 1860, 216, 840, 36, "", kNone, true, true},
    {"Label7", "ClickLabel", "", 11772, 1860, 216, 840, 36, "", kNone, true, true},
    {"Shape1(1)", "ShapeControl", "", 6900, 60, 7140, 1416, 0, "", kNone, true, false},
    {"Shape3(1)", "ShapeControl", "", 10035, 4890, 4065, 2265, 0, "", kNone, true, false},
    {"Shape3(0)", "ShapeControl", "", 10020, 3360, 4110, 1215, 0, "", kNone, true, false},
    {"Shape2", "ShapeControl", "", 360, 6120, 6120, 4365, 0, "", kNone, true, false},
    {"Label5(1)", "ClickLabel", "", 12432, 1668, 276, 876, 36, ":", kNone, true, true},
    {"Shape1(0)", "ShapeControl", "", 11040, 1728, 3012, 1068, 0, "", kNone, true, false},
    {"Label6", "ClickLabel", "", 12225, 5640, 1455, 480, 20.25, "رقم السؤال", kNone, true, true},
    {"Label4", "ClickLabel", "", 12000, 3720, 1455, 480, 20.25, "رقم السؤال", kNone, true, true},
    {"Line", "LineControl", "", 11835, 5880, 10440, 5880, 0, "", kNone, true, false},
    {"L3", "LineControl", "", 5595, 3300, 6150, 3300, 0, "", kNone, true, false},
    {"L2", "LineControl", "", 5880, 3015, 5880, 3600, 0, "", kNone, true, false},
    {"Label3", "ClickLabel", "", 8400, 840, 600, 360, 15.75, "الوقت", kNone, true, true},
    {"Label2", "ClickLabel", "", 12600, 915, 1215, 360, 15.75, "عدد الاسئله", kNone, true, true},
    {"Label1", "ClickLabel", "", 8280, 360, 1188, 360, 15.75, "نوع السؤال", kNone, true, true},
    {"La", "ClickLabel", "", 12600, 360, 1245, 360, 15.75, "عدد الخانات", kNone, true, true},
    {"Shape", "ShapeControl", "", 6975, 1830, 2580, 4080, 0, "", kNone, true, false},
    {"L1(0)", "LineControl", "", 1005, 4605, 5205, 4605, 0, "", kNone, true, false},
};

// White captions of the design; every other label keeps the default text colour.
const char *const kWhiteCaptions[] = {"La", "Label2", "Label1", "Label3", "Label7", "Label5(1)", "Label8",
                                      "Label4", "Label6", "Label10"};

// ClickLabels report their back colour directly; other widgets are grabbed and a fixed pixel is
// read. control() calls this only for rows with a back colour, which are labels, line edits and
// push buttons.
QRgb backColourOf(QObject *o)
{
    if (auto *l = qobject_cast<ClickLabel *>(o))
        return l->backColor().rgb();
    auto *w = qobject_cast<QWidget *>(o);
    // Flat fills: a pixel well inside the control, away from border and caption.
    const QImage img = w->grab().toImage();
    // Alpha is forced to 255 so the pixel compares with the opaque design colours.
    return img.pixel(3, 3) | 0xff000000u;
}

} // namespace

// control(), labelColoursAndAlignment() and controlOrderIsTheDesignOrder() build Form1 without
// calling load(), so they see the form as constructed; the last two tests use a Board.
class tst_Form1Design : public QObject
{
    Q_OBJECT
private slots:
    // Installed once for the whole run, before the first form is built.
    void initTestCase() { installFontSubstitutions(); }

    // One row per kDesign entry, named after the control and carrying only its index, so the table
    // and the data rows stay in step.
    void control_data()
    {
        QTest::addColumn<int>("row");
        // std::size ties the row count to the table's length.
        for (int i = 0; i < int(std::size(kDesign)); ++i)
            QTest::newRow(kDesign[i].name) << i;
    }

    void control()
    {
        QFETCH(int, row);
        const Row &d = kDesign[row];
        // Each row builds its own desktop, random source and form, so nothing one row changes
        // reaches the next.
        FakeDesktop desktop;
        ScriptedRandom random;
        // The third argument is left empty, and load() is never called.
        Form1 form(desktop.platform(), random, {});
        // findChild searches the whole tree, so controls inside pic and pic2 are found by name as
        // well.
        QObject *o = form.findChild<QObject *>(QString::fromLatin1(d.name));
        // Prints the missing name and ends the row before o is used.
        QVERIFY2(o, d.name);
        // The class name must match exactly; a subclass of the expected kind fails.
        QCOMPARE(QString::fromLatin1(o->metaObject()->className()), QString::fromLatin1(d.kind));

        // A timer has no geometry, parent widget or font, so its checks end here.
        if (auto *timer = qobject_cast<QTimer *>(o)) {
            QCOMPARE(timer->interval(), 1000);
            QVERIFY(timer->isActive()); // enabled as built; the load handler stops it
            return;
        }
        auto *w = qobject_cast<QWidget *>(o);
        // Rows with an empty container expect a control placed straight on the form.
        const QString container = d.container[0] ? QString::fromLatin1(d.container) : QStringLiteral("");
        // Direct children of the form give a null string, which QString equality treats as equal
        // to the empty expected name.
        QCOMPARE(w->parentWidget() == &form ? QString() : w->parentWidget()->objectName(), container);
        // Visibility is the designed flag; for example, pic and co5 start hidden.
        QCOMPARE(!w->isHidden(), d.visible);

        // Lines store end points, not a rectangle, so they are compared without twips::rect and
        // return before the size and font checks.
        if (auto *line = qobject_cast<LineControl *>(o)) {
            QCOMPARE(QList<int>({line->x1(), line->y1(), line->x2(), line->y2()}),
                     QList<int>({d.left, d.top, d.width, d.height}));
            return;
        }
        const QRect designed = twips::rect(d.left, d.top, d.width, d.height);
        // An autosized label's size comes from its caption in the installed fonts, so only its
        // corner is compared.
        if (d.autoSize)
            QCOMPARE(w->pos(), designed.topLeft());
        else
            QCOMPARE(w->geometry(), designed);

        // Every row with a size also expects bold without italic, underline or strike-out; rows
        // with 0, such as pictures and shapes, skip all font checks.
        if (d.points > 0) {
            // pointSizeF is compared exactly, so fractional sizes such as 20.25 and 15.75 must
            // come out unrounded.
            QCOMPARE(w->font().pointSizeF(), d.points);
            QCOMPARE(w->font().weight(), QFont::Bold);
            QVERIFY(!w->font().italic() && !w->font().underline() && !w->font().strikeOut());
        }
        // Digit buttons carry their digit; Command12(0) and Command13 expect no text.
        if (auto *b = qobject_cast<QPushButton *>(o))
            QCOMPARE(b->text(), QString::fromUtf8(d.caption));
        // Line edits hold their design text, which is "0" only for min, and are centred.
        if (auto *t = qobject_cast<QLineEdit *>(o)) {
            QCOMPARE(t->text(), QString::fromUtf8(d.caption));
            QCOMPARE(t->alignment(), Qt::AlignCenter);
        }
        if (auto *l = qobject_cast<ClickLabel *>(o))
            QCOMPARE(l->text(), QString::fromUtf8(d.caption));
        // Lists are built empty, with nothing chosen, and not editable; their items come with
        // loading, which the start-up tests check.
        if (auto *c = qobject_cast<QComboBox *>(o)) {
            QCOMPARE(c->count(), 0);
            QCOMPARE(c->currentIndex(), -1);
            QVERIFY(!c->isEditable());
        }
        // Comparing QColor makes a failure print both colours.
        if (d.back != kNone)
            QCOMPARE(QColor(backColourOf(o)), QColor(d.back));
    }

    // Builds its own form and checks the captions, pens, shapes, window colour and title that the
    // per-control table doesn't cover.
    void labelColoursAndAlignment()
    {
        FakeDesktop desktop;
        ScriptedRandom random;
        Form1 form(desktop.platform(), random, {});
        // Each label named in kWhiteCaptions must be white, centred across and drawn without its
        // own fill.
        for (const char *name : kWhiteCaptions) {
            auto *l = form.findChild<ClickLabel *>(QString::fromLatin1(name));
            QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::white));
            QVERIFY(l->alignment() & Qt::AlignHCenter);
            QVERIFY(!l->autoFillBackground()); // transparent over the grey
        }
        auto *notes = form.findChild<ClickLabel *>("Label9");
        // Label9's caption is dark blue and left aligned.
        QCOMPARE(notes->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QVERIFY(notes->alignment() & Qt::AlignLeft);
        QVERIFY(form.findChild<ClickLabel *>("lx")->alignment() & Qt::AlignRight);
        QVERIFY(form.findChild<ClickLabel *>("ly")->alignment() & Qt::AlignRight);
        QCOMPARE(form.findChild<LineControl *>("L1(0)")->penWidth(), 7);
        QCOMPARE(form.findChild<LineControl *>("L2")->penWidth(), 5);
        QCOMPARE(form.findChild<ShapeControl *>("Shape")->kind(), ShapeControl::Kind::Rectangle);
        QCOMPARE(form.findChild<ShapeControl *>("Shape")->borderWidth(), 7);
        QCOMPARE(form.findChild<ShapeControl *>("Shape2")->kind(), ShapeControl::Kind::RoundedRectangle);
        // The grey that the white, unfilled captions are drawn over.
        QCOMPARE(form.palette().color(QPalette::Window), QColor(128, 128, 128));
        QCOMPARE(form.windowTitle(), QStringLiteral("برنامج مسابقات جمع وطرح"));
        QCOMPARE(form.findChild<PictureBox *>("pic")->penWidth(), 5);
        QCOMPARE(form.findChild<PictureBox *>("pic2")->backColor(), QColor(Qt::white));
    }

    // Form1::controls() must list every control in exactly kDesign's order, so inserting, removing
    // or moving a design row or a control fails this test.
    void controlOrderIsTheDesignOrder()
    {
        FakeDesktop desktop;
        ScriptedRandom random;
        Form1 form(desktop.platform(), random, {});
        QStringList names;
        for (const Form1::Control &c : form.controls())
            names << c.name;
        QStringList expected;
        for (const Row &d : kDesign)
            expected << QString::fromLatin1(d.name);
        QCOMPARE(names, expected);
    }

    // Walks Qt's focus chain from Co1 and records as many names as expected holds, so an extra or
    // missing control shows as a difference.
    void tabOrderFollowsTheDesign()
    {
        Board board;
        // Only controls that take the keyboard are in Qt's chain.
        const QStringList expected = {"Co1", "r5", "r4", "r3", "r2", "r1", "r6", "r7", "n17", "n16", "n11",
                                      "n12", "n13", "n14", "n15", "Com1", "C0", "Command2", "Command3",
                                      "Command4", "Command5", "Command6", "Command7", "Command8", "Command9",
                                      "Command10", "Command11", "Co2", "Co3", "Co4", "Text22", "Text29",
                                      "Text30", "Com2", "max", "min", "qno", "Comm1(0)", "Command12(0)",
                                      "Command13", "n5", "n4", "n3", "n2", "n1", "n6", "n7", "co5"};
        QStringList chain;
        QWidget *w = board.get("Co1");
        for (int i = 0; i < expected.size(); ++i) {
            chain << w->objectName();
            // Steps past widgets that take no focus, are disabled or have no name. The chain is
            // circular, so a short chain repeats names rather than ending.
            do {
                w = w->nextInFocusChain();
            } while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || w->objectName().isEmpty());
        }
        QCOMPARE(chain, expected);
        // QTRY waits for events until Co1 holds keyboard focus.
        QTRY_COMPARE(QApplication::focusWidget(), board.get("Co1"));
    }

    // Sibling widgets are painted in the order of their parent's children list, which raise() and
    // lower() rearrange, so index order here is stacking order.
    void windowlessControlsLieBeneathWindowedOnes()
    {
        Board board;
        QWidget *co5 = board.get("co5");
        QWidget *ly = board.get("ly");
        // children() holds only direct children, so controls inside pic are not in this list,
        // though pic itself is.
        const QList<QObject *> order = board.form->children();
        QVERIFY(order.indexOf(co5) > order.indexOf(ly)); // later sibling paints on top
        // The open pad covers the keypad and digit boxes.
        QVERIFY(order.indexOf(board.get("pic")) > order.indexOf(board.get("C0")));
        QVERIFY(order.indexOf(board.get("pic")) > order.indexOf(board.get("r1")));
        // Among windowless controls a later one lies over an earlier one.
        QVERIFY(order.indexOf(board.get("Label4")) > order.indexOf(board.get("Shape3(0)")));
    }
};

QTEST_MAIN(tst_Form1Design)
#include "tst_form1_design.moc"
