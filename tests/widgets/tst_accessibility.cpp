// What a screen reader says for the board's controls: Arabic names by role,
// read through Qt's accessibility layer as an assistive tool would.

#include "fakes.h"

#include <QAccessible>
#include <QComboBox>
#include <QtTest>

namespace {

// The name an assistive tool reads through Qt's accessibility layer, or an empty string when the
// widget has no accessible interface.
QString spokenName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Controls a pupil cannot reach: the boxes left of the window and the pad's
// hidden twin with everything on it.
bool outOfReach(const QWidget *widget)
{
    // Checks the widget and each of its parents, so anything inside pic2 or one of these boxes
    // counts as out of reach.
    static const QStringList offBoard = {QStringLiteral("Text22"), QStringLiteral("Text29"),
                                         QStringLiteral("Text30")};
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->objectName() == u"pic2" || offBoard.contains(w->objectName()))
            return true;
    return false;
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }
    void controlIsNamed_data();
    void controlIsNamed();
    void listsAreLabelledByTheirCaptions_data();
    void listsAreLabelledByTheirCaptions();
    void everyControlAPupilUsesHasAName();
};

void AccessibilityTest::controlIsNamed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // Each row is named by its control's object name; the expected names are UTF-8 literals.
    auto row = [](const char *control, const char *name) {
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromUtf8(name);
    };
    row("C0", "سبعة");
    row("Command3", "صفر");
    row("Command9", "ثلاثة");
    row("Command2", "مسح");
    row("Com1", "سؤال جديد");
    row("Com2", "اعتمد الاجابه");
    row("Comm1(0)", "البدايه");
    row("r1", "خانة الآحاد في الإجابة");
    row("r5", "خانة عشرات الآلاف في الإجابة");
    row("r7", "خانة الملايين في الإجابة");
    row("n2", "خانة العشرات في العدد الأول");
    row("n14", "خانة الآلاف في العدد الثاني");
    row("n16", "خانة مئات الآلاف في العدد الثاني");
    row("qno", "رقم السؤال");
    row("min", "الإجابات الصحيحة");
    row("max", "عدد الأسئلة");
    row("Co1", "عدد الخانات");
    row("Co2", "نوع السؤال");
    row("Co3", "عدد الاسئله");
    row("Co4", "الوقت");
    row("co5", "عدد خانات العدد الثاني");
    row("lon(0)", "أبيض");
    row("lon(2)", "أسود");
    row("lon(1)", "أزرق");
    row("lon(3)", "أحمر");
    row("lon(4)", "زيتوني");
    row("Image1", "مسح الهامش");
    row("Image2", "إغلاق الهامش");
    row("Label9", "الملاحظات على البرنامج");
    row("Label10", "فتح الهامش");
    row("pic", "الهامش");
    row("Imy", "إجابة صحيحة");
    row("Imhn", "إجابة خاطئة");
}

void AccessibilityTest::controlIsNamed()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    // Each row builds its own board, so rows share no widget state.
    Board board(false);
    auto *widget = board.form->findChild<QWidget *>(control);
    QVERIFY(widget);
    // First the name set on the widget, then, for all but lists, the name actually read through
    // the accessibility layer.
    QCOMPARE(widget->accessibleName(), name);
    // On Linux a list's spoken name is its current item; its caption comes
    // from the label it is tied to (listsAreLabelledByTheirCaptions).
    if (!qobject_cast<QComboBox *>(widget))
        QCOMPARE(spokenName(widget), name);
}

void AccessibilityTest::listsAreLabelledByTheirCaptions_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Co1") << "Co1" << QStringLiteral("عدد الخانات");
    QTest::newRow("Co2") << "Co2" << QStringLiteral("نوع السؤال");
    QTest::newRow("Co3") << "Co3" << QStringLiteral("عدد الاسئله");
    QTest::newRow("Co4") << "Co4" << QStringLiteral("الوقت");
}

void AccessibilityTest::listsAreLabelledByTheirCaptions()
{
    QFETCH(QString, list);
    QFETCH(QString, caption);
    Board board(false);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(board.form->findChild<QWidget *>(list));
    QVERIFY(face);
    QStringList labels;
    // Collects the name of every label relation; exactly one, the caption, must be found.
    for (const auto &[other, relation] : face->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    QCOMPARE(labels, QStringList{caption});
}

void AccessibilityTest::everyControlAPupilUsesHasAName()
{
    Board board(false);
    for (const Form1::Control &c : board.form->controls()) {
        auto *widget = qobject_cast<QWidget *>(c.object);
        // Labels acted on by clicking: those whose names start with lon, plus Label9 and Label10.
        const bool clickableLabel = c.kind == Form1::Kind::Label
                && (c.name.startsWith(u"lon") || c.name == u"Label9" || c.name == u"Label10");
        // A control counts as used when it takes focus, is an image or picture box, or is a
        // clickable label; a control that is not a widget never counts.
        const bool used = widget && (widget->focusPolicy() != Qt::NoFocus || c.kind == Form1::Kind::Image
                                     || c.kind == Form1::Kind::PictureBox || clickableLabel);
        if (!used || outOfReach(widget))
            continue;
        // The failing control's name is reported with the failure.
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(c.name));
    }
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
