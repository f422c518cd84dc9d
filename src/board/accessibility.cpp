#include "accessibility.h"

#include "controls.h"
#include "form1.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <array>
#include <utility>

namespace {

struct Name
{
    const char *control;
    const char *arabic;
};

// Controls named once each. The lists are read by the caption of the label
// beside them, the buttons by their own caption.
constexpr Name kFixedNames[] = {
    {"Co1", "عدد الخانات"},
    {"Co2", "نوع السؤال"},
    {"Co3", "عدد الاسئله"},
    {"Co4", "الوقت"},
    {"co5", "عدد خانات العدد الثاني"},
    {"Com1", "سؤال جديد"},
    {"Com2", "اعتمد الاجابه"},
    {"Comm1(0)", "البدايه"},
    {"Command2", "مسح"},
    {"Command13", "مفتاح فارغ"},
    {"Command12(0)", "مفتاح فارغ"},
    {"qno", "رقم السؤال"},
    {"min", "الإجابات الصحيحة"},
    {"max", "عدد الأسئلة"},
    {"Label9", "الملاحظات على البرنامج"},
    {"Label10", "فتح الهامش"},
    {"Image1", "مسح الهامش"},
    {"Image4", "مسح الهامش"},
    {"Image2", "إغلاق الهامش"},
    {"Image3", "إغلاق الهامش"},
    {"pic", "الهامش"},
    {"Imy", "إجابة صحيحة"},
    {"Imhy", "إجابة صحيحة"},
    {"Imn", "إجابة خاطئة"},
    {"Imhn", "إجابة خاطئة"},
};

// The keypad reads its digits as words; a bare "7" is easy to mishear.
constexpr Name kDigitKeys[] = {
    {"Command3", "صفر"},   {"Command4", "واحد"},   {"Command5", "اثنان"},  {"Command9", "ثلاثة"},
    {"Command8", "أربعة"}, {"Command7", "خمسة"},   {"Command6", "ستة"},    {"C0", "سبعة"},
    {"Command11", "ثمانية"}, {"Command10", "تسعة"},
};

// Columns from the units leftwards, as the boxes r1..r7, n1..n7 and n11..n17 run.
constexpr std::array<const char *, 7> kColumns = {
    "الآحاد", "العشرات", "المئات", "الآلاف", "عشرات الآلاف", "مئات الآلاف", "الملايين",
};

struct Row
{
    const char *prefix; // object names are prefix + column number
    int firstNumber;
    const char *arabic;
};

constexpr Row kRows[] = {
    {"n", 1, "العدد الأول"},
    {"n", 11, "العدد الثاني"},
    {"r", 1, "الإجابة"},
};

// Each list with the label that captions it. Some screen readers read a list
// by its label and its current item, and the label tells them which it is.
constexpr std::array<std::pair<const char *, const char *>, 4> kCaptionedLists = {{
    {"La", "Co1"},
    {"Label1", "Co2"},
    {"Label2", "Co3"},
    {"Label3", "Co4"},
}};

struct ColourName
{
    QRgb colour;
    const char *arabic;
};

// The palette is named by what the pupil sees, whichever index a swatch has.
constexpr ColourName kColours[] = {
    {qRgb(255, 255, 255), "أبيض"}, {qRgb(0, 0, 0), "أسود"},      {qRgb(0, 0, 255), "أزرق"},
    {qRgb(192, 0, 0), "أحمر"},     {qRgb(192, 192, 0), "زيتوني"},
};

void nameControl(Form1 &form, const QString &control, const QString &arabic)
{
    if (auto *widget = form.findChild<QWidget *>(control))
        widget->setAccessibleName(arabic);
}

void nameGridBoxes(Form1 &form)
{
    for (const Row &row : kRows) {
        for (size_t column = 0; column < kColumns.size(); ++column) {
            const QString control = QString::fromLatin1(row.prefix)
                    + QString::number(row.firstNumber + static_cast<int>(column));
            nameControl(form, control,
                        QStringLiteral("خانة %1 في %2")
                                .arg(QString::fromUtf8(kColumns[column]), QString::fromUtf8(row.arabic)));
        }
    }
}

void tieCaptionsToLists(Form1 &form)
{
    for (const auto &[caption, list] : kCaptionedLists) {
        auto *label = form.findChild<QLabel *>(QString::fromLatin1(caption));
        auto *widget = form.findChild<QWidget *>(QString::fromLatin1(list));
        if (label && widget)
            label->setBuddy(widget);
    }
}

void nameSwatches(Form1 &form)
{
    for (int index = 0; index < 10; ++index) {
        auto *swatch = form.findChild<ClickLabel *>(QStringLiteral("lon(%1)").arg(index));
        if (!swatch)
            continue;
        for (const ColourName &colour : kColours)
            if (swatch->backColor().rgb() == colour.colour)
                swatch->setAccessibleName(QString::fromUtf8(colour.arabic));
    }
}

} // namespace

void nameControlsForScreenReaders(Form1 &form)
{
    for (const Name &name : kFixedNames)
        nameControl(form, QString::fromLatin1(name.control), QString::fromUtf8(name.arabic));
    for (const Name &name : kDigitKeys)
        nameControl(form, QString::fromLatin1(name.control), QString::fromUtf8(name.arabic));
    nameGridBoxes(form);
    nameSwatches(form);
    tieCaptionsToLists(form);
}
