// The board's design: every control with its kind, container, caption,
// geometry (twips), font, colours and first visibility, created in the
// window's control order.

#include "form1.h"

#include "controls.h"
#include "droplist.h"
#include "flatstyle.h"
#include "picturebox.h"
#include "twips.h"

#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>


namespace {

const QColor kWindowGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kOrange(255, 192, 128);
const QColor kTeal(0, 192, 192);
const QColor kDisplayGrey(192, 192, 192);
const QColor kNotesBlue(0, 0, 192);
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kDarkRed(192, 0, 0);
const QColor kOlive(192, 192, 0);

QFont boldFont(const char *face, double points)
{
    QFont font(QString::fromLatin1(face));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// The button's colour with black text, grey while it cannot be pressed.
QPalette buttonPalette(QPalette pal, const QColor &back)
{
    pal.setColor(QPalette::Button, back);
    pal.setColor(QPalette::ButtonText, kBlack);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, kWindowGrey);
    return pal;
}

// A flat fill in the box's colour with black text.
QPalette textBoxPalette(QPalette pal, const QColor &back)
{
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Text, kBlack);
    return pal;
}

// The sharper rendering the asset generator lays beside a board picture:
// "x.ico" has "x@2x.png", at twice the pixel size. The window icon's is a
// bitmap (boardIcon).
QString highDensityFile(const char *resource)
{
    const QString path = QString::fromLatin1(resource);
    return path.left(path.lastIndexOf(u'.')) + QStringLiteral("@2x.png");
}

// The window icon with both renderings, so that a dense screen's title bar and
// task bar take the sharper one. Both are read without Qt's image reader,
// which would load the icon plugin and the PNG library at every start.
QIcon boardIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(readPicture(QStringLiteral(":/pictures/form1.ico"))));
    icon.addPixmap(QPixmap::fromImage(readPicture(QStringLiteral(":/pictures/form1@2x.bmp"))));
    return icon;
}

} // namespace

// Names the object so that setTabOrderFromDesign can find it with findChild, and appends it with
// its kind to m_controls. The creation order kept there is the stacking order that arrangeControls
// rebuilds. It returns the same typed pointer so the caller can go on setting it up.
template <class T> T *Form1::add(T *object, const QString &name, Kind kind)
{
    object->setObjectName(name);
    m_controls.push_back({name, kind, object});
    return object;
}

QString Form1::designTitle()
{
    return QStringLiteral("برنامج مسابقات جمع وطرح");
}

// Stores the first name and then refreshes the title at once, so a name set after createControls
// still shows.
void Form1::setPupilName(const QString &firstName)
{
    m_pupilName = firstName;
    updateWindowTitle();
}

void Form1::createControls()
{
    // A grey window with black text. Controls that set no text colour of their own, such as lx and
    // ly, inherit this black WindowText.
    setPalette([] {
        QPalette pal;
        pal.setColor(QPalette::Window, kWindowGrey);
        pal.setColor(QPalette::WindowText, kBlack);
        return pal;
    }());
    setAutoFillBackground(true);
    updateWindowTitle();
    setWindowIcon(boardIcon());
    // One FlatStyle instance is shared by the buttons, the coloured text boxes and the drop lists.
    auto *flatStyle = new FlatStyle;
    flatStyle->setParent(this); // the style outlives every control that uses it

    // Every button gets bold Arial, the shared flat style and a palette in its colour. The caption
    // may be empty, as with Command13 and Command12(0).
    auto button = [this, flatStyle](const char *name, const QString &caption, QRect box, double points,
                         const QColor &back) {
        auto *b = add(new QPushButton(caption, this), QString::fromLatin1(name), Kind::CommandButton);
        b->setGeometry(box);
        b->setFont(boldFont("Arial", points));
        b->setStyle(flatStyle);
        b->setPalette(buttonPalette(b->palette(), back));
        return b;
    };
    // Only a valid back colour switches to the flat style and palette. Passing QColor(), as
    // Text22, Text29 and Text30 do, leaves the platform's own look.
    auto textBox = [this, flatStyle](QWidget *parent, const char *name, QRect box, double points,
                          const QColor &back) {
        auto *t = add(new QLineEdit(parent), QString::fromLatin1(name), Kind::TextBox);
        t->setGeometry(box);
        t->setFont(boldFont("Arial", points));
        t->setAlignment(Qt::AlignCenter);
        if (back.isValid()) {
            t->setStyle(flatStyle);
            t->setPalette(textBoxPalette(t->palette(), back));
        }
        return t;
    };
    // Grid cells are all 1245 twips tall with 48-point text. The width defaults to 600, and only
    // n2 is given 720.
    auto gridBox = [&](const char *name, int left, int top, int width = 600) {
        return textBox(this, name, twips::rect(left, top, width, 1245), 48, kWhite);
    };
    // The grey read-outs qno, min and max use 36-point text.
    auto display = [&](const char *name, int left, int top, int width, int height) {
        return textBox(this, name, twips::rect(left, top, width, height), 36, kDisplayGrey);
    };
    // A white box with black text and a slim drop-down button that leaves the
    // caption the room the design gave it.
    auto combo = [this, flatStyle](const char *name, QRect box, const char *face, double points) {
        auto *c = add(new DropList(this, boldFont(face, points), flatStyle), QString::fromLatin1(name),
                      Kind::ComboBox);
        c->setGeometry(box);
        c->setEditable(false); // the pupil only picks
        c->setPalette(FlatStyle::listPalette(kWhite, kBlack));
        return c;
    };
    // AlignTop is always added to the given alignment, so captions sit at the top of their box.
    // The caption is set before autoSize, so an auto-sized box fits the text it starts with.
    auto label = [this](QWidget *parent, const char *name, const QString &caption, QRect box,
                        const char *face, double points, const QColor &fore, Qt::Alignment align,
                        bool autoSize) {
        auto *l = add(new ClickLabel(parent), QString::fromLatin1(name), Kind::Label);
        l->setGeometry(box);
        l->setFont(boldFont(face, points));
        l->setForeColor(fore);
        l->setAlignment(align | Qt::AlignTop);
        l->setText(caption);
        l->setAutoSize(autoSize);
        return l;
    };
    // These labels are white, centred and auto-sized. The ones with an empty caption (Label7,
    // Label8) keep their designed box, because setAutoSize skips empty text.
    auto whiteLabel = [&](const char *name, const QString &caption, QRect box, const char *face,
                          double points) {
        return label(this, name, caption, box, face, points, kWhite, Qt::AlignHCenter, true);
    };
    // A captionless 492×372-twip boxed label filled with the colour. It is named lon(index) and
    // stored in lon at that index. Indexes 0 to 9 are used, five on each pad.
    auto swatch = [&](QWidget *parent, int index, int left, int top, const QColor &colour) {
        auto *l = label(parent, qPrintable(QStringLiteral("lon(%1)").arg(index)), QString(),
                        twips::rect(left, top, 492, 372), "Arial", 8, kBlack, Qt::AlignLeft, false);
        l->setBackColor(colour);
        l->setFrameShape(QFrame::Box);
        l->setLineWidth(1);
        lon[static_cast<size_t>(index)] = l;
        return l;
    };
    // Every picture is read when its control is first painted: the pad's and
    // the right/wrong pictures are hidden at start, the twin's never shown.
    auto image = [this](QWidget *parent, const char *name, QRect box, const char *resource) {
        auto *i = add(new ImageControl(parent), QString::fromLatin1(name), Kind::Image);
        i->setGeometry(box);
        i->setPictureFile(QString::fromLatin1(resource));
        // The high-density file must come after the picture file, because setPictureFile clears
        // it. In the other order the sharper rendering would be lost.
        i->setHighDensityFile(highDensityFile(resource));
        return i;
    };
    // Each right/wrong picture is 1080×1170 twips and starts hidden.
    auto feedback = [&](const char *name, int left, int top, const char *resource) {
        auto *i = image(this, name, twips::rect(left, top, 1080, 1170), resource);
        i->hide();
        return i;
    };
    // Both pads are white, draw with a 5-pixel pen and start hidden.
    auto pictureBox = [this](const char *name, QRect box) {
        auto *p = add(new PictureBox(this), QString::fromLatin1(name), Kind::PictureBox);
        p->setGeometry(box);
        p->setBackColor(kWhite);
        p->setPenWidth(5);
        p->hide();
        return p;
    };
    // The endpoints are in twips. LineControl places itself from them in its constructor, so no
    // geometry is set here.
    auto line = [this](const char *name, int x1, int y1, int x2, int y2, int width) {
        return add(new LineControl(this, x1, y1, x2, y2, width), QString::fromLatin1(name), Kind::Line);
    };
    auto shape = [this](const char *name, ShapeControl::Kind kind, QRect box, int border) {
        auto *s = add(new ShapeControl(this, kind, border), QString::fromLatin1(name), Kind::Shape);
        s->setGeometry(box);
        return s;
    };
    const auto rounded = ShapeControl::Kind::RoundedRectangle;

    // The pad's hidden twin, then the pad itself with its palette and pictures.
    pic2 = pictureBox("pic2", twips::rect(-7080, 2040, 8652, 8292));
    image(pic2, "Image4", twips::rect(0, 0, 720, 696), ":/pictures/wipe.gif");
    // At a top of -120 twips the picture's top edge is clipped by pic2.
    image(pic2, "Image3", twips::rect(8160, -120, 600, 576), ":/pictures/close.bmp");
    // The swatch indexes follow the design, not the position: on pic, lon(2) sits at 4440, above
    // lon(1) at 4920.
    swatch(pic2, 9, 5760, 0, kWhite);
    swatch(pic2, 8, 5160, 0, kBlue);
    swatch(pic2, 7, 4560, 0, kBlack);
    swatch(pic2, 6, 3960, 0, kDarkRed);
    swatch(pic2, 5, 3360, 0, kOlive);
    pic = pictureBox("pic", twips::rect(2160, 120, 9132, 8292));
    swatch(pic, 4, 0, 5880, kOlive);
    swatch(pic, 3, 0, 5400, kDarkRed);
    swatch(pic, 2, 0, 4440, kBlack);
    swatch(pic, 1, 0, 4920, kBlue);
    swatch(pic, 0, 0, 3960, kWhite);
    Image2 = image(pic, "Image2", twips::rect(0, 2640, 600, 576), ":/pictures/close.bmp");
    Image1 = image(pic, "Image1", twips::rect(-120, 3240, 720, 696), ":/pictures/wipe.gif");

    co5 = combo("co5", twips::rect(9840, 240, 864, 516), "Arial", 18);
    co5->hide();
    // Index k holds cell n(k+1). Index 0 (n1, at 4575) is the rightmost cell, and higher indexes
    // lie further left, down to n7 at 975.
    n_upper[6] = gridBox("n7", 975, 2025);
    n_upper[5] = gridBox("n6", 1575, 2025);
    n_upper[0] = gridBox("n1", 4575, 2025);
    n_upper[1] = gridBox("n2", 3855, 2025, 720);
    n_upper[2] = gridBox("n3", 3365, 2025);
    n_upper[3] = gridBox("n4", 2760, 2025);
    n_upper[4] = gridBox("n5", 2175, 2025);
    button("Command13", QString(), twips::rect(7125, 4260, 700, 700), 20.25, kTeal);
    button("Command12(0)", QString(), twips::rect(8685, 4245, 700, 700), 20.25, kTeal);
    Comm1_0 = button("Comm1(0)", QStringLiteral("البدايه"), twips::rect(9930, 1815, 975, 960), 18, kOrange);
    // The timer is recorded in m_controls like the widgets. This is why arrangeControls must skip
    // Kind::Timer before casting to QWidget.
    m_timer1 = add(new QTimer(this), QStringLiteral("Timer1"), Kind::Timer);
    // It fires once every 1000 ms, that is once a second.
    m_timer1->setInterval(1000);
    m_timer1->start(); // enabled as designed; the load handler stops it
    qno = display("qno", 10680, 3480, 915, 945);
    min = display("min", 10440, 4920, 1350, 795);
    // Only min starts with a value ("0"); qno and max start empty.
    min->setText(QStringLiteral("0"));
    max = display("max", 10440, 6060, 1380, 795);
    Com2 = button("Com2", QStringLiteral("اعتمد الاجابه"), twips::rect(7140, 6390, 2295, 765), 20.25, kOrange);
    // Three boxes at negative lefts lie past the window's left edge. They keep the platform look,
    // and no member holds them.
    textBox(this, "Text30", twips::rect(-1020, 8310, 600, 1245), 48, QColor());
    textBox(this, "Text29", twips::rect(-1620, 8310, 600, 1245), 48, QColor());
    textBox(this, "Text22", twips::rect(-1020, 6945, 600, 1245), 48, QColor());
    Co4 = combo("Co4", twips::rect(7080, 720, 1100, 528), "Tahoma", 18);
    Co3 = combo("Co3", twips::rect(11400, 840, 1095, 555), "Arial", 18);
    Co2 = combo("Co2", twips::rect(7080, 210, 1100, 456), "Arial", 15.75);
    Co1 = combo("Co1", twips::rect(11400, 240, 1100, 555), "Arial", 18);
    // Each digit key is teal and captioned with its digit. It is stored in m_digitKeys at that
    // digit, whatever its design name: C0 holds 7 and Command3 holds 0.
    auto key = [&](const char *name, int digit, int left, int top) {
        auto *b = button(name, QString::number(digit), twips::rect(left, top, 700, 700), 20.25, kTeal);
        m_digitKeys[static_cast<size_t>(digit)] = b;
        return b;
    };
    key("Command11", 8, 7890, 1995);
    key("Command10", 9, 8655, 1995);
    key("Command9", 3, 8685, 3495);
    key("Command8", 4, 7095, 2745);
    key("Command7", 5, 7890, 2745);
    key("Command6", 6, 8670, 2745);
    key("Command5", 2, 7890, 3495);
    key("Command4", 1, 7095, 3510);
    Command3 = key("Command3", 0, 7890, 4245);
    Command2 = button("Command2", QStringLiteral("مسح"), twips::rect(7095, 5010, 2295, 735), 20.25, kTeal);
    key("C0", 7, 7095, 1995);
    Com1 = button("Com1", QStringLiteral("سؤال جديد"), twips::rect(1440, 6240, 3780, 735), 20.25, kOrange);
    // Same index order as n_upper: index 0 (n11) is rightmost at 4575, and index 6 (n17) is
    // leftmost at 975.
    n_lower[4] = gridBox("n15", 2175, 3300);
    n_lower[3] = gridBox("n14", 2775, 3300);
    n_lower[2] = gridBox("n13", 3375, 3300);
    n_lower[1] = gridBox("n12", 3975, 3300);
    n_lower[0] = gridBox("n11", 4575, 3300);
    n_lower[5] = gridBox("n16", 1575, 3300);
    n_lower[6] = gridBox("n17", 975, 3300);
    // The answer row follows the same rule, from r1 at 4575 to r7 at 975.
    r[6] = gridBox("r7", 975, 4740);
    r[5] = gridBox("r6", 1575, 4740);
    r[0] = gridBox("r1", 4575, 4740);
    r[1] = gridBox("r2", 3975, 4740);
    r[2] = gridBox("r3", 3375, 4740);
    r[3] = gridBox("r4", 2775, 4740);
    r[4] = gridBox("r5", 2175, 4740);

    // Windowless controls: drawn on the window beneath the windowed ones.
    Label10 = whiteLabel("Label10", QStringLiteral("الهامش"), twips::rect(11640, 2880, 780, 360), "Arial", 15.75);
    // ly and lx pass an invalid fore colour, so applyPalette keeps their inherited text colour. ly
    // starts hidden, while lx shows at 72 points.
    ly = label(this, "ly", QStringLiteral("x"), twips::rect(10320, 0, 972, 1332), "OCR A Extended", 36,
               QColor(), Qt::AlignRight, false);
    ly->hide();
    lx = label(this, "lx", QStringLiteral("x"), twips::rect(5400, 2520, 972, 1332), "OCR A Extended", 72,
               QColor(), Qt::AlignRight, false);
    Label9 = label(this, "Label9", QStringLiteral("للملاحظات على البرنامج اضغط هنا"),
                   twips::rect(2040, 7080, 3615, 375), "MS Serif", 13.5, kNotesBlue, Qt::AlignLeft, false);
    // Imhn and Imhy lie only 15 twips apart, as do Imy and Imn. Since all four start hidden, only
    // the one shown later is seen.
    Imhn = feedback("Imhn", 3015, 330, ":/pictures/wrong_big.ico");
    Imhy = feedback("Imhy", 3030, 345, ":/pictures/right_big.ico");
    Imy = feedback("Imy", 5400, 4800, ":/pictures/right.ico");
    Imn = feedback("Imn", 5415, 4785, ":/pictures/wrong.ico");
    Label8 = whiteLabel("Label8", QString(), twips::rect(13128, 1860, 216, 840), "Arial", 36);
    Label7 = whiteLabel("Label7", QString(), twips::rect(11772, 1860, 216, 840), "Arial", 36);
    // The shapes come after many labels, so arrangeControls stacks them above those labels.
    // ShapeControl ignores the mouse and strokes only an outline, so the labels under it stay
    // visible and clickable.
    shape("Shape1(1)", rounded, twips::rect(6900, 60, 7140, 1416), 3);
    shape("Shape3(1)", rounded, twips::rect(10035, 4890, 4065, 2265), 3);
    shape("Shape3(0)", rounded, twips::rect(10020, 3360, 4110, 1215), 3);
    shape("Shape2", rounded, twips::rect(360, 6120, 6120, 4365), 3);
    whiteLabel("Label5(1)", QStringLiteral(":"), twips::rect(12432, 1668, 276, 876), "Tahoma", 36);
    shape("Shape1(0)", rounded, twips::rect(11040, 1728, 3012, 1068), 3);
    whiteLabel("Label6", QStringLiteral("رقم السؤال"), twips::rect(12225, 5640, 1455, 480), "Arial", 20.25);
    whiteLabel("Label4", QStringLiteral("رقم السؤال"), twips::rect(12000, 3720, 1455, 480), "Arial", 20.25);
    // The line is given right end first; LineControl normalises its box, so the order of the ends
    // does not matter.
    line("Line", 11835, 5880, 10440, 5880, 5);
    // L3 (horizontal) and L2 (vertical) cross at (5880, 3300) twips.
    L3 = line("L3", 5595, 3300, 6150, 3300, 5);
    L2 = line("L2", 5880, 3015, 5880, 3600, 5);
    whiteLabel("Label3", QStringLiteral("الوقت"), twips::rect(8400, 840, 600, 360), "Arial", 15.75);
    whiteLabel("Label2", QStringLiteral("عدد الاسئله"), twips::rect(12600, 915, 1215, 360), "Arial", 15.75);
    whiteLabel("Label1", QStringLiteral("نوع السؤال"), twips::rect(8280, 360, 1188, 360), "Arial", 15.75);
    whiteLabel("La", QStringLiteral("عدد الخانات"), twips::rect(12600, 360, 1245, 360), "Arial", 15.75);
    shape("Shape", ShapeControl::Kind::Rectangle, twips::rect(6975, 1830, 2580, 4080), 7);
    // This 7-pixel rule at y 4605 runs from 1005 to 5205. It lies between the bottom of the
    // n_lower row (3300 + 1245 = 4545) and the top of the r row (4740).
    L1_0 = line("L1(0)", 1005, 4605, 5205, 4605, 7);
}

void Form1::arrangeControls()
{
    // These kinds are the windowless ones; the timer, not being a widget, is handled separately
    // below.
    auto windowless = [](Kind k) {
        return k == Kind::Label || k == Kind::Image || k == Kind::Line || k == Kind::Shape;
    };
    // Among windowless controls a later one lies over an earlier one ...
    for (const Control &c : m_controls)
        if (windowless(c.kind))
            static_cast<QWidget *>(c.object)->raise();
    // ... and every windowed control lies over them, the earliest on top, so the
    // open pad covers the board.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if (!windowless(it->kind) && it->kind != Kind::Timer)
            static_cast<QWidget *>(it->object)->raise();
}

void Form1::setTabOrderFromDesign()
{
    // Names that are missing or take no focus are skipped, and the chain closes over the gap. For
    // example, Command11 links straight to Co2, because La is a label.
    static const char *const order[] = {
        "Co1", "r5", "r4", "r3", "r2", "r1", "r6", "r7", "n17", "n16", "n11", "n12", "n13", "n14",
        "n15", "Com1", "C0", "Command2", "Command3", "Command4", "Command5", "Command6", "Command7",
        "Command8", "Command9", "Command10", "Command11", "La", "Co2", "Label1", "Co3", "Label2", "Co4",
        "Label3", "Text22", "Text29", "Text30", "Com2", "max", "min", "qno", "Label4", "Label6",
        "Comm1(0)", "Label5(1)", "Command12(0)", "Command13", "Label7", "Label8", "n5", "n4", "n3",
        "n2", "n1", "n6", "n7", "Label9", "lx", "co5", "ly", "pic", "lon(0)", "lon(1)", "lon(2)",
        "lon(3)", "lon(4)", "pic2", "lon(5)", "lon(6)", "lon(7)", "lon(8)", "lon(9)", "Label10"};
    // The first focusable control only seeds the chain; links start from the second.
    QWidget *previous = nullptr;
    for (const char *name : order) {
        // findChild searches the whole tree, so the swatches inside pic and pic2 are found as
        // well. Like the other labels they take no focus and are skipped.
        auto *w = findChild<QWidget *>(QString::fromLatin1(name));
        if (!w || w->focusPolicy() == Qt::NoFocus)
            continue; // labels, images and the pads take no keyboard focus
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}
