/*
 * Shows one test's answers in a read-only dialog, one row per question. Free functions turn an
 * answer's stored cause keys into Arabic cause names and, separately, the facts those causes name.
 * columnWork lays a question out in columns as on the board. The constructor fills each row with
 * these: an unanswered question gets only its number, work and cause cells. An answered one gets
 * fixed-font work with a spoken sentence, the right answer, the seconds and the cause, plus the
 * facts when it is wrong.
 */
#include "testview.h"

#include "factstab.h"
#include "texts.h"

#include "catalogue.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace results {

namespace {

// The column order must match the header labels set in the constructor.
enum Column { Number, Work, RightAnswer, Seconds, Cause, Fact, ColumnCount };

// The size is passed explicitly, so the string_view need not end in a null character.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString signOf(quiz::Operation operation)
{
    return operationSign(operation);
}

} // namespace

QString causesText(const QString &keys)
{
    QStringList names;
    // The keys are separated by spaces; a key patternFromKey does not recognise is skipped.
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        auto pattern = diagnosis::patternFromKey(key.toStdString());
        if (!pattern)
            continue;
        // The fact goes in a column of its own: inside an Arabic line Qt 6.4
        // shows "8 + 6" as "6 + 8".
        pattern->fact.reset();
        const QString name = QString::fromStdString(pattern->arabic());
        // Once the fact is cleared, two keys that differ only in their fact give the same name, so
        // duplicates are dropped and the first order is kept.
        if (!names.contains(name))
            names << name;
    }
    // When no key was recognised, the fixed not-recognised text is shown in place of an empty
    // cell.
    if (names.isEmpty())
        return fromUtf8(diagnosis::kNotRecognisedArabic);
    return names.join(QStringLiteral("؛ أو "));
}

QString factsText(const QString &keys)
{
    QStringList facts;
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto pattern = diagnosis::patternFromKey(key.toStdString());
        // Only keys whose pattern carries a fact add to the list; the facts are joined by three
        // spaces and isolated left to right as one run.
        if (pattern && pattern->fact)
            facts << QString::fromStdString(diagnosis::factText(*pattern->fact));
    }
    return facts.isEmpty() ? QString() : leftToRight(shownDigits(facts.join(QStringLiteral("   "))));
}

QString columnWork(const record::TestAnswer &answer)
{
    const QString top = shownDigits(QString::number(answer.num1));
    const QString bottom = signOf(answer.operation) + QLatin1Char(' ') + shownDigits(QString::number(answer.num2));
    // An empty answer is shown as a question mark, so the rule still has a line under it.
    const QString typed = answer.answerText.isEmpty() ? QStringLiteral("؟") : shownDigits(answer.answerText);
    // Width is measured after shownDigits. For 128 + 45 typed as 173, the lengths are 3, 4 and 3,
    // so width is 4: each line is right-justified to four characters and the rule is four
    // characters long.
    const qsizetype width = std::max({top.size(), bottom.size(), typed.size()});
    // Each line kept left to right inside the right-to-left table, the sign
    // before its number as on the board.
    const auto right = [width](const QString &line) { return leftToRight(line.rightJustified(width, QLatin1Char(' '))); };
    return QStringList {right(top), right(bottom), QString(width, QChar(0x2500)), right(typed)}
        .join(QLatin1Char('\n'));
}

TestView::TestView(const QList<record::TestAnswer> &answers, const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("testView"));
    setWindowTitle(title);
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    // The row count is set from the number of answers before filling, so each row index below
    // already exists.
    m_table = new QTableWidget(int(answers.size()), ColumnCount);
    m_table->setObjectName(QStringLiteral("testAnswers"));
    m_table->setAccessibleName(QStringLiteral("أسئلة الاختبار وإجاباته"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("السؤال"), QStringLiteral("كما بناه التلميذ"),
                                        QStringLiteral("الجواب الصحيح"), QStringLiteral("الثواني"),
                                        QStringLiteral("سبب الخطأ"), QStringLiteral("الحقيقة")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its contents except Cause, which takes the remaining width.
    m_table->horizontalHeader()->setSectionResizeMode(Cause, QHeaderView::Stretch);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    for (int row = 0; row < answers.size(); ++row) {
        const record::TestAnswer &answer = answers[row];
        // put lays out each cell's text with laidOut and centres it, and returns the item so the
        // caller can change its font or alignment.
        const auto put = [this, row](int column, const QString &text) {
            auto *item = new QTableWidgetItem(laidOut(text));
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(row, column, item);
            return item;
        };
        put(Number, shownDigits(QString::number(answer.questionNumber)));
        // An unanswered question leaves the RightAnswer, Seconds and Fact cells empty.
        if (!answer.answered) {
            put(Work, QStringLiteral("لم يُجب عنه"));
            put(Cause, QStringLiteral("سؤال جديد طُلب دون تصحيح هذا"));
            continue;
        }
        QTableWidgetItem *work = put(Work, columnWork(answer));
        work->setFont(fixed);
        work->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Read aloud as a sentence, not as four lines of figures.
        work->setData(Qt::AccessibleTextRole, laidOut(questionText(answer.operation, answer.num1, answer.num2)
                                                  + QStringLiteral("، كتب ")
                                                  + leftToRight(shownDigits(answer.answerText))));
        put(RightAnswer, leftToRight(shownDigits(QString::number(
                             quiz::rightAnswer(answer.operation, answer.num1, answer.num2)))));
        put(Seconds, shownDigits(QString::number(answer.seconds, 'f', 1)));
        // A right answer shows a plain "right" text; a wrong one shows the names of its causes.
        QString cause = answer.right ? QStringLiteral("صحيح") : causesText(answer.causes);
        // An answer judged more than once gets a note with the number of judgements and a
        // statement that the first is shown.
        if (answer.judgements > 1)
            cause += QStringLiteral(" (مرات التصحيح: %1، والمعروض أولها)").arg(shownDigits(QString::number(answer.judgements)));
        put(Cause, cause);
        // The Fact column is filled only for wrong answers, since only they have causes.
        if (!answer.right)
            put(Fact, factsText(answer.causes));
    }
    // Row heights are set after all rows are filled, so the four-line work cells fit.
    m_table->resizeRowsToContents();
    layout->addWidget(new QLabel(title));
    layout->addWidget(m_table, 1);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("إغلاق"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 520);
}

} // namespace results
