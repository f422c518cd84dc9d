#include "report.h"

#include "charts.h"
#include "recordfile.h"
#include "reviewsummary.h"
#include "systemsettings.h"
#include "texts.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTextDocument>

#include <algorithm>
#include <atomic>

namespace results {

namespace {

constexpr int kResolution = 300;
constexpr int kMostMissed = 10;

// The window's faces but one: Noto Naskh's lam-alef ligatures map back to no
// letters, so a PDF reader's search, copy and speech would lose every "لا"
// and "الأ". Noto Sans Arabic's map back whole; both come with fonts-noto-core.
QFont reportFont(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans Arabic")});
    font.setPointSizeF(points);
    return font;
}

QString cell(const QString &text, const char *tag = "td")
{
    return QStringLiteral("<%1 dir='rtl' align='center'>%2</%1>").arg(QLatin1String(tag), text);
}

QString dateText(QDate date)
{
    return leftToRight(shownDigits(date.toString(QStringLiteral("yyyy-MM-dd"))));
}

QString periodText(const RecordQueries &queries, const Filter &filter)
{
    const DateSpan span = queries.dateSpan(filter);
    const QDate from = filter.from.isValid() ? filter.from : span.first;
    const QDate to = filter.to.isValid() ? filter.to : span.last;
    QString text = QStringLiteral("من %1 إلى %2").arg(dateText(from), dateText(to));
    if (filter.operation)
        text += QStringLiteral("، %1 فقط").arg(operationName(*filter.operation));
    return text;
}

QString headerHtml(const Pupil &pupil, const QString &period)
{
    return QStringLiteral("<h1 dir='rtl'>%1</h1><p dir='rtl'>%2، %3</p>")
        .arg(pupil.name.toHtmlEscaped(), QStringLiteral("نتائج مسابقات الحساب"), period);
}

QString totalsHtml(const QList<OperationTotals> &totals)
{
    QString rows;
    for (const OperationTotals &total : totals) {
        const QString percent = total.questions > 0 ? percentText(100.0 * total.right / total.questions)
                                                    : QStringLiteral("—");
        rows += QStringLiteral("<tr>") + cell(operationName(total.operation)) + cell(shownDigits(QString::number(total.tests)))
            + cell(shownDigits(QString::number(total.questions))) + cell(shownDigits(QString::number(total.right)))
            + cell(percent)
            + QStringLiteral("</tr>");
    }
    return QStringLiteral("<h2 dir='rtl'>المجموع لكل عملية</h2>"
                          "<table dir='rtl' width='100%' border='1' cellspacing='0' cellpadding='2'>"
                          "<tr>")
        + cell(QStringLiteral("العملية"), "th") + cell(QStringLiteral("الاختبارات"), "th")
        + cell(QStringLiteral("الأسئلة"), "th") + cell(QStringLiteral("الإجابات الصحيحة"), "th")
        + cell(QStringLiteral("النسبة"), "th") + QStringLiteral("</tr>") + rows + QStringLiteral("</table>");
}

QString missedHtml(const QList<MissedQuestion> &missed)
{
    QString html = QStringLiteral("<h2 dir='rtl'>الأسئلة الأكثر خطأ</h2>");
    if (missed.isEmpty())
        return html + QStringLiteral("<p dir='rtl'>لا أخطاء في هذه المدة.</p>");
    html += QStringLiteral("<table dir='rtl' width='100%' border='1' cellspacing='0' cellpadding='2'><tr>")
        + cell(QStringLiteral("السؤال"), "th") + cell(QStringLiteral("الجواب الصحيح"), "th")
        + cell(QStringLiteral("مرات الخطأ"), "th") + QStringLiteral("</tr>");
    for (const MissedQuestion &question : missed) {
        html += QStringLiteral("<tr>") + cell(questionText(question.operation, question.num1, question.num2))
            + cell(leftToRight(shownDigits(QString::number(quiz::rightAnswer(question.operation, question.num1, question.num2)))))
            + cell(outOf(question.wrong, question.total)) + QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// A text block laid out for the page's width at the page's resolution.
class PageText
{
public:
    PageText(QPagedPaintDevice &device, const QString &html, qreal width)
    {
        m_document.documentLayout()->setPaintDevice(&device);
        m_document.setDefaultFont(reportFont(10));
        QTextOption option = m_document.defaultTextOption();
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
void paintPupilPage(QPainter &painter, QPagedPaintDevice &device, const RecordQueries &queries,
                    const Pupil &pupil, const Filter &filter, const QString &review)
{
    const qreal width = device.width();
    const qreal pageHeight = device.height();
    const qreal millimetre = kResolution / 25.4;
    const qreal gap = 3 * millimetre;

    PageText header(device, headerHtml(pupil, periodText(queries, filter)), width);
    PageText tables(device, totalsHtml(queries.totals(filter)) + missedHtml(queries.mostMissed(filter, kMostMissed))
                                + review, width);
    const qreal chartHeight =
        std::clamp((pageHeight - header.height() - tables.height() - 2 * gap) / 2, 40 * millimetre, 60 * millimetre);
    const qreal contentHeight = header.height() + 2 * chartHeight + 2 * gap + tables.height();

    painter.save();
    if (contentHeight > pageHeight) {
        const qreal scale = pageHeight / contentHeight;
        painter.translate(width * (1 - scale) / 2, 0);
        painter.scale(scale, scale);
    }
    qreal y = header.draw(painter, 0);
    painter.setFont(reportFont(9));
    paintScoreChart(painter, QRectF(0, y, width, chartHeight), queries.scoreLines(filter));
    y += chartHeight + gap;
    paintDailyChart(painter, QRectF(0, y, width, chartHeight), queries.questionsPerDay(filter));
    y += chartHeight + gap;
    tables.draw(painter, y);
    painter.restore();
}

QString uniqueConnectionName()
{
    static std::atomic<int> counter = 0;
    return QStringLiteral("results-report-%1").arg(++counter);
}

} // namespace

bool paintReport(const RecordQueries &queries, const Filter &filter, QPagedPaintDevice &device)
{
    const QList<Pupil> pupils = queries.pupils(filter);
    if (pupils.isEmpty())
        return false;
    QPainter painter(&device);
    if (!painter.isActive())
        return false;
    painter.setLayoutDirection(Qt::RightToLeft);
    QHash<QString, QString> reviews; // by login: where each pupil's review items stand today
    for (const PupilReview &review : reviewByPupil(queries.database(), review::LocalClock(),
                                                   record::reviewSecondsPerDigit()))
        reviews.insert(review.login, reviewHtml(review));
    for (qsizetype i = 0; i < pupils.size(); ++i) {
        if (i > 0)
            device.newPage();
        Filter own = filter;
        own.login = pupils[i].login;
        paintPupilPage(painter, device, queries, pupils[i], own, reviews.value(pupils[i].login));
    }
    return painter.end();
}

Outcome writePdfReport(const QString &recordPath, const Filter &filter, const QString &outFile)
{
    const QString name = uniqueConnectionName();
    Outcome outcome;
    {
        const record::Opened opened = record::openForReading(recordPath, name);
        if (opened.problem != record::Problem::None) {
            outcome.message = opened.problem == record::Problem::Missing
                ? QStringLiteral("لم يُسجَّل أي اختبار بعد، فلا تقرير. السجل: %1").arg(recordPath)
                : record::describeProblem(opened.problem, recordPath, opened.detail);
        } else {
            outcome = [&]() -> Outcome {
                QSaveFile file(outFile);
                if (!file.open(QIODevice::WriteOnly))
                    return {false, QStringLiteral("لا يمكن الكتابة في %1: %2").arg(outFile, file.errorString())};
                QPdfWriter writer(&file);
                writer.setResolution(kResolution);
                writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                 QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
                writer.setTitle(QStringLiteral("نتائج مسابقات الحساب"));
                writer.setCreator(QStringLiteral("column-arithmetic-quiz"));
                const RecordQueries queries(opened.db);
                if (!paintReport(queries, filter, writer)) {
                    file.cancelWriting();
                    const QString error = queries.lastError();
                    return {false, error.isEmpty() ? QStringLiteral("لا اختبارات في هذه المدة، فلا تقرير.")
                                                   : QStringLiteral("تعذّرت قراءة السجل %1: %2").arg(recordPath, error)};
                }
                if (!queries.lastError().isEmpty()) {
                    file.cancelWriting();
                    return {false, QStringLiteral("تعذّرت قراءة السجل %1: %2").arg(recordPath, queries.lastError())};
                }
                if (!file.commit())
                    return {false, QStringLiteral("لا يمكن الكتابة في %1: %2").arg(outFile, file.errorString())};
                return {true, {}};
            }();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

} // namespace results
