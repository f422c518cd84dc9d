/*
 * Writes the results as a PDF, one A4 page per pupil. writePdfReport opens the record, closes
 * tests left open by writers that are gone, and paints into a QSaveFile through QPdfWriter at
 * kResolution dots per inch; the file is committed only when painting succeeded and no record
 * query failed, else outFile is left as it was. paintReport reads every pupil's review text once,
 * then gives each pupil the filter narrowed to their login. paintPupilPage measures header and
 * tables as QTextDocument HTML, fits charts and fact grids between them, and scales the page down
 * when it is still too tall.
 */
#include "report.h"

#include "charts.h"
#include "connection.h"
#include "diagnosisqueries.h"
#include "diagnosisviews.h"
#include "factstab.h"
#include "mistakes.h"
#include "recordfile.h"
#include "reviewsummary.h"
#include "stoppedtests.h"
#include "systemsettings.h"
#include "texts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>

namespace results {

namespace {

// Dots per inch of the PDF; every length below is in these dots, a millimetre being 300 / 25.4,
// about 11.8.
constexpr int kResolution = 300;
// Rows of the most-missed table.
constexpr int kMostMissed = 10;

// The window's faces but one: Noto Naskh's lam-alef ligatures map back to no
// letters, so a PDF reader's search, copy and speech would lose every "لا"
// and "الأ". Noto Sans Arabic's map back whole; both come with fonts-noto-core.
QFont reportFont(qreal points)
{
    QFont font;
    // Families tried in order, the second for glyphs the first lacks.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans Arabic")});
    font.setPointSizeF(points);
    return font;
}

// One row of a table, its first cell on the right. Qt's rich text lays every
// table out left to right whatever its direction, so the cells are given to
// it from the last; each cell's own text stays right to left.
QString row(const QStringList &cells, const char *tag = "td")
{
    QString html = QStringLiteral("<tr>");
    // Cells A, B, C are written C, B, A, so in the left-to-right table A stands rightmost. Cells
    // go in as HTML, so callers escape any free text.
    for (auto cell = cells.crbegin(); cell != cells.crend(); ++cell)
        html += QStringLiteral("<%1 dir='rtl' align='center'>%2</%1>").arg(QLatin1String(tag), *cell);
    return html + QStringLiteral("</tr>");
}

// Left to right, to match the reversed cells row() writes.
const QString kTableStart = QStringLiteral("<table dir='ltr' width='100%' border='1' cellspacing='0' cellpadding='2'>");

QString dateText(QDate date)
{
    // Isolated so the year, month and day keep their order inside right-to-left text.
    return leftToRight(shownDigits(date.toString(QStringLiteral("yyyy-MM-dd"))));
}

QString periodText(const record::RecordQueries &queries, const record::Filter &filter)
{
    const record::DateSpan span = queries.dateSpan(filter);
    // An unset bound shows the day of the first or last test the filter chooses.
    const QDate from = filter.from.isValid() ? filter.from : span.first;
    const QDate to = filter.to.isValid() ? filter.to : span.last;
    QString text = QStringLiteral("من %1 إلى %2").arg(dateText(from), dateText(to));
    if (filter.operation)
        text += QStringLiteral("، %1 فقط").arg(operationName(*filter.operation));
    return text;
}

QString headerHtml(const record::Pupil &pupil, const QString &period)
{
    // Only the pupil's name is escaped; the period is built from dates and an operation name.
    return QStringLiteral("<h1 dir='rtl'>%1</h1><p dir='rtl'>%2، %3</p>")
        .arg(pupil.name.toHtmlEscaped(), QStringLiteral("نتائج مسابقات الحساب"), period);
}

QString totalsHtml(const QList<record::OperationTotals> &totals)
{
    QString rows;
    for (const record::OperationTotals &total : totals) {
        // An operation with no question asked shows a dash instead of dividing by zero; 45 right
        // of 60 gives 75.
        const QString percent = total.questions > 0 ? percentText(100.0 * total.right / total.questions)
                                                    : QStringLiteral("—");
        rows += row({operationName(total.operation), shownDigits(QString::number(total.tests)),
                     shownDigits(QString::number(total.questions)), shownDigits(QString::number(total.right)), percent});
    }
    return QStringLiteral("<h2 dir='rtl'>المجموع لكل عملية</h2>") + kTableStart
        + row({QStringLiteral("العملية"), QStringLiteral("الاختبارات"), QStringLiteral("الأسئلة"),
               QStringLiteral("الإجابات الصحيحة"), QStringLiteral("النسبة")},
              "th")
        + rows + QStringLiteral("</table>");
}

QString missedHtml(const QList<record::MissedQuestion> &missed)
{
    QString html = QStringLiteral("<h2 dir='rtl'>الأسئلة الأكثر خطأ</h2>");
    if (missed.isEmpty())
        return html + QStringLiteral("<p dir='rtl'>لا أخطاء في هذه المدة.</p>");
    html += kTableStart
        + row({QStringLiteral("السؤال"), QStringLiteral("الجواب الصحيح"), QStringLiteral("مرات الخطأ")}, "th");
    for (const record::MissedQuestion &question : missed) {
        // The right answer column is computed by quiz::rightAnswer from the two numbers.
        html += row({questionText(question.operation, question.num1, question.num2),
                     leftToRight(shownDigits(QString::number(quiz::rightAnswer(question.operation, question.num1, question.num2)))),
                     outOf(question.wrong, question.total)});
    }
    return html + QStringLiteral("</table>");
}

QString mistakesHtml(const std::vector<diagnosis::SystematicMistake> &mistakes)
{
    QString html = QStringLiteral("<h2 dir='rtl'>الأخطاء المنتظمة</h2>");
    if (mistakes.empty())
        return html + QStringLiteral("<p dir='rtl'>لا أخطاء منتظمة: لا سبب يتكرر في ثلاث إجابات وفي ثلث فرصه على الأقل.</p>");
    html += kTableStart + row({QStringLiteral("الخطأ"), QStringLiteral("الحقيقة"), QStringLiteral("مثالان من إجاباته"),
                               QStringLiteral("مرات الظهور")},
                              "th");
    for (const diagnosis::SystematicMistake &mistake : mistakes) {
        // The fact and each answer in a line of their own, left to right.
        QStringList formulas = mistakeFormulas(mistake);
        // mistakeFormulas puts the fact first when the pattern has one, so takeFirst leaves only
        // the pupil's answers; a pattern without a fact shows a dash.
        const QString fact = mistake.pattern.fact ? leftToRight(formulas.takeFirst()) : QStringLiteral("—");
        for (QString &formula : formulas)
            formula = leftToRight(formula);
        html += row({mistakeName(mistake).toHtmlEscaped(), fact, formulas.join(QStringLiteral("<br>")),
                     outOf(mistake.seen, mistake.chances)});
    }
    return html + QStringLiteral("</table>");
}

// The facts grids of + − × the filter chooses, each with its title above
// it, side by side from the right as the page reads.
struct FactGrids
{
    // Parallel lists: cells[i] is the grid of operations[i].
    QList<quiz::Operation> operations;
    QList<QList<record::FactCell>> cells;

    bool isEmpty() const { return operations.isEmpty(); }

    qreal height(qreal width, qreal titleHeight) const
    {
        // No grids take no height, so the page's sums need no special case.
        return isEmpty() ? 0 : titleHeight + side(width);
    }

    static qreal side(qreal width)
    {
        const qreal millimetre = kResolution / 25.4;
        // Three squares and two 4 mm gaps across the width, at most 55 mm each: a 180 mm width
        // gives (180 − 8) / 3 ≈ 57.3 mm, so 55 mm.
        return std::min((width - 2 * 4 * millimetre) / 3, 55 * millimetre);
    }

    void draw(QPainter &painter, qreal width, qreal y, qreal titleHeight) const
    {
        const qreal millimetre = kResolution / 25.4;
        const qreal side = FactGrids::side(width);
        const FactGridStyle style {Qt::white, QColor(0xF2, 0xF2, 0xF2), QColor(0x9E, 0x9E, 0x9E), Qt::black};
        for (qsizetype i = 0; i < operations.size(); ++i) {
            // The first operation's grid touches the right edge and each next one moves left by a
            // side and a gap, as the page reads.
            const qreal right = width - i * (side + 4 * millimetre);
            const QRectF title(right - side, y, side, titleHeight);
            painter.setPen(Qt::black);
            painter.drawText(title, Qt::AlignCenter, QStringLiteral("حقائق %1").arg(operationName(operations[i])));
            paintFactGrid(painter, QRectF(right - side, y + titleHeight, side, side), cells[i], style);
        }
    }
};

FactGrids factGrids(const record::DiagnosisQueries &diagnoses, const record::Filter &filter)
{
    FactGrids grids;
    // Division has no grid; a filter on division leaves the list empty, and the grids and their
    // legend are left off the page.
    for (const quiz::Operation operation :
         {quiz::Operation::Addition, quiz::Operation::Subtraction, quiz::Operation::Multiplication}) {
        if (filter.operation && *filter.operation != operation)
            continue;
        grids.operations << operation;
        // The filter here is the pupil's own, narrowed to their login by paintReport.
        grids.cells << diagnoses.factGrid(filter, operation, record::fluentSeconds());
    }
    return grids;
}

QString gridsLegendHtml()
{
    return QStringLiteral("<p dir='rtl'>في كل خانة من شبكات الحقائق: الإجابات الصحيحة من مئة، ولونها من الأحمر"
                          " (النصف أو أقل) إلى الأخضر (كلها). النقطة: بطلاقة، أي في أقل من %1 ثوانٍ في أغلب المرات."
                          " الصفوف: الرقم الأول (في الطرح: المطروح)، الأعمدة: الثاني (في الطرح: الفرق).</p>")
        .arg(shownDigits(QString::number(record::fluentSeconds())));
}

// A text block laid out for the page's width at the page's resolution.
class PageText
{
public:
    PageText(QPagedPaintDevice &device, const QString &html, qreal width)
    {
        // Laid out in the PDF device's metrics, so sizes and the width are in its 300 dpi dots
        // rather than the screen's.
        m_document.documentLayout()->setPaintDevice(&device);
        m_document.setDefaultFont(reportFont(10));
        QTextOption option = m_document.defaultTextOption();
        // Paragraphs run right to left unless their HTML says otherwise.
        option.setTextDirection(Qt::RightToLeft);
        m_document.setDefaultTextOption(option);
        m_document.setDefaultStyleSheet(QStringLiteral(
            "h1 { font-size: 16pt; } h2 { font-size: 12pt; } th { background-color: #eeeeee; }"));
        m_document.setHtml(html);
        m_document.setTextWidth(width);
    }

    qreal height() const { return m_document.size().height(); }

    // Draws the block with its top at `y`; returns the y under it.
    qreal draw(QPainter &painter, qreal y)
    {
        painter.save();
        // drawContents paints from the origin, so the painter is moved to y and restored
        // afterwards.
        painter.translate(0, y);
        m_document.drawContents(&painter);
        painter.restore();
        return y + height();
    }

private:
    QTextDocument m_document;
};

// The name and the period on top, the two charts, then the tables. The
// charts take what room the text leaves them, within bounds; should the page
// still be too short (a long name in a large font), all of it is drawn
// smaller, so that each pupil keeps one page.
void paintPupilPage(QPainter &painter, QPagedPaintDevice &device, const record::RecordQueries &queries,
                    const record::Pupil &pupil, const record::Filter &filter, const QString &review)
{
    const qreal width = device.width();
    const qreal pageHeight = device.height();
    const qreal millimetre = kResolution / 25.4;
    const qreal gap = 3 * millimetre;

    PageText header(device, headerHtml(pupil, periodText(queries, filter)), width);
    // The facts grids and the systematic mistakes, where the record keeps
    // the diagnoses (a record the quiz has not opened since, not yet).
    const record::DiagnosisQueries diagnoses(queries.database());
    // A record that does not keep diagnoses gets neither grids nor a systematic-mistakes section.
    const bool diagnosed = diagnoses.keepsDiagnoses();
    const FactGrids grids = diagnosed ? factGrids(diagnoses, filter) : FactGrids {};
    const QString mistakes = diagnosed ? mistakesHtml(diagnoses.systematicMistakes(filter)) : QString();
    // Every table and text below the grids forms one block, measured once for the layout.
    PageText tables(device, (grids.isEmpty() ? QString() : gridsLegendHtml()) + totalsHtml(queries.totals(filter))
                                + missedHtml(queries.mostMissed(filter, kMostMissed)) + mistakes + review,
                    width);
    painter.setFont(reportFont(9));
    // The grids' title row is one and a half lines of the 9-point font as measured on the PDF
    // device.
    const qreal titleHeight = QFontMetricsF(painter.font(), &device).height() * 1.5;
    const qreal gridsHeight = grids.height(width, titleHeight);
    const qreal gridsGap = grids.isEmpty() ? 0 : gap;
    // Each chart gets half the height the rest leaves, within 40 and 60 mm: with 150 mm left each
    // gets 60 mm; with 50 mm left each gets 40 mm and the content overflows.
    const qreal chartHeight = std::clamp((pageHeight - header.height() - gridsHeight - gridsGap - tables.height() - 2 * gap) / 2,
                                         40 * millimetre, 60 * millimetre);
    const qreal contentHeight = header.height() + 2 * chartHeight + 2 * gap + gridsHeight + gridsGap + tables.height();

    painter.save();
    // Scaled down about the top centre: content 1.25 times the page gives a scale of 0.8 and a
    // shift of 10 % of the width, so the page stays centred.
    if (contentHeight > pageHeight) {
        const qreal scale = pageHeight / contentHeight;
        painter.translate(width * (1 - scale) / 2, 0);
        painter.scale(scale, scale);
    }
    qreal y = header.draw(painter, 0);
    // Set again so the charts and grids draw with the 9-point font titleHeight was measured with,
    // whatever the drawing before left on the painter.
    painter.setFont(reportFont(9));
    paintScoreChart(painter, QRectF(0, y, width, chartHeight), queries.scoreLines(filter));
    y += chartHeight + gap;
    paintDailyChart(painter, QRectF(0, y, width, chartHeight), queries.questionsPerDay(filter));
    y += chartHeight + gap;
    if (!grids.isEmpty()) {
        painter.setFont(reportFont(9));
        grids.draw(painter, width, y, titleHeight);
        y += gridsHeight + gridsGap;
    }
    tables.draw(painter, y);
    painter.restore();
}

} // namespace

bool paintReport(const record::RecordQueries &queries, const record::Filter &filter, QPagedPaintDevice &device)
{
    const QList<record::Pupil> pupils = queries.pupils(filter);
    // No pupil in the filter means no page; writePdfReport then cancels the file.
    if (pupils.isEmpty())
        return false;
    QPainter painter(&device);
    // A device that cannot be painted on also reports failure.
    if (!painter.isActive())
        return false;
    painter.setLayoutDirection(Qt::RightToLeft);
    QHash<QString, QString> reviews; // by login: where each pupil's review items stand today
    // Reviews are read once for all pupils, as of the local clock, keyed by login; value() gives
    // an empty string to a pupil without one, who then gets no review section.
    for (const PupilReview &review : reviewByPupil(queries.database(), review::LocalClock(),
                                                   record::reviewSecondsPerDigit()))
        reviews.insert(review.login, reviewHtml(review));
    for (qsizetype i = 0; i < pupils.size(); ++i) {
        // Every page but the first is started here; the painter begins on the first.
        if (i > 0)
            device.newPage();
        record::Filter own = filter;
        // Each page shows only its own pupil, whatever pupil the caller's filter named.
        own.login = pupils[i].login;
        paintPupilPage(painter, device, queries, pupils[i], own, reviews.value(pupils[i].login));
    }
    return painter.end();
}

Outcome writePdfReport(const QString &recordPath, const record::Filter &filter, const QString &outFile)
{
    record::Connection connection(QStringLiteral("results-report"));
    const record::RecordError opened = record::openForReading(connection, recordPath);
    // A record not created yet gets its own message rather than the record's failure text.
    if (opened.problem == record::Problem::Missing)
        return {false, QStringLiteral("لم يُسجَّل أي اختبار بعد، فلا تقرير. السجل: %1").arg(recordPath), opened};
    if (opened.failed())
        return {false, opened.arabic(), opened};
    record::closeTestsOfGoneWriters(connection.db(), recordPath);
    const record::RecordQueries queries(connection.db(), recordPath);
    // QSaveFile writes aside, so the report replaces outFile only at commit().
    QSaveFile file(outFile);
    if (!file.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("لا يمكن الكتابة في %1: %2").arg(outFile, file.errorString())};
    QPdfWriter writer(&file);
    writer.setResolution(kResolution);
    // A4 portrait with 15 mm margins; the painter's area lies inside them.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("نتائج مسابقات الحساب"));
    writer.setCreator(QStringLiteral("column-arithmetic-quiz"));
    const bool painted = paintReport(queries, filter, writer);
    const record::RecordError readError = queries.lastError();
    // A failed query also leaves pupils or tables empty, so its error is reported before the
    // message that no test fell in the period.
    if (!painted || readError.failed()) {
        file.cancelWriting();
        if (readError.failed())
            return {false, readError.arabic(), readError};
        return {false, QStringLiteral("لا اختبارات في هذه المدة، فلا تقرير.")};
    }
    if (!file.commit())
        return {false, QStringLiteral("لا يمكن الكتابة في %1: %2").arg(outFile, file.errorString())};
    return {true, {}};
}

} // namespace results
