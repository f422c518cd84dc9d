#include "csvexport.h"

#include "recordfile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>


namespace record {

QString spreadsheetSafe(const QString &text)
{
    if (text.isEmpty())
        return text;
    static const QRegularExpression plainNegativeNumber(QStringLiteral("^-[0-9]+([.][0-9]+)?$"));
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r':
        return QLatin1Char('\'') + text;
    case '-':
        return plainNegativeNumber.match(text).hasMatch() ? text : QLatin1Char('\'') + text;
    default:
        return text;
    }
}

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(','))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

const QStringList header = {
    QStringLiteral("test_start"),   QStringLiteral("login"),     QStringLiteral("full_name"),
    QStringLiteral("computer"),     QStringLiteral("operation"), QStringLiteral("digits"),
    QStringLiteral("question"),     QStringLiteral("num1"),      QStringLiteral("num2"),
    QStringLiteral("answer"),       QStringLiteral("answer_value"), QStringLiteral("right"),
    QStringLiteral("seconds"),      QStringLiteral("judgement"), QStringLiteral("test_end"),
};

// The columns of the query below, in the order of the header.
const QString answersInOrder = QStringLiteral(
    "SELECT t.started_at, t.login, t.full_name, t.host, t.operation, t.digits1, t.digits2,"
    " s.question_number, s.num1, s.num2, s.answer_text, s.answer_value, s.is_right,"
    " s.seconds, s.judgement, t.end_reason"
    " FROM submissions AS s JOIN tests AS t ON t.id = s.test_id"
    " ORDER BY t.started_at, t.id, s.id");

QString number(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    return value.toString();
}

QString digits(const QVariant &digits1, const QVariant &digits2)
{
    return digits2.isNull() ? digits1.toString() : digits1.toString() + QChar(0x00D7) + digits2.toString();
}

void appendRow(QByteArray &out, const QStringList &cells)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        out += csvField(spreadsheetSafe(cells[i])).toUtf8();
    }
    out += "\r\n";
}

QStringList rowOf(const QSqlQuery &q)
{
    return {
        q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
        q.value(4).toString(), digits(q.value(5), q.value(6)),
        q.value(7).toString(), q.value(8).toString(), q.value(9).toString(),
        q.value(10).toString(), number(q.value(11)), q.value(12).toString(),
        number(q.value(13)), q.value(14).toString(), q.value(15).toString(),
    };
}

QString cannotWrite(const QString &outFile, const QString &why)
{
    return QStringLiteral("تعذّرت كتابة الملف «%1»: %2").arg(QDir::toNativeSeparators(outFile), why);
}

} // namespace

ExportResult exportCsv(const QString &recordPath, const QString &outFile)
{
    ExportResult result;
    OpenedRecord opened = openForReading(recordPath);
    const Problem problem = opened.error.problem;
    if (problem != Problem::None && problem != Problem::Missing) {
        result.message = opened.error.arabic();
        return result;
    }

    QSaveFile file(outFile);
    QByteArray out = "\xEF\xBB\xBF";
    appendRow(out, header);
    bool written = file.open(QIODevice::WriteOnly);
    if (written && problem == Problem::None) {
        QSqlQuery query(opened.connection.db());
        query.setForwardOnly(true);
        if (!query.exec(answersInOrder)) {
            result.message = describeProblem(Problem::Corrupt, recordPath, query.lastError().text());
            written = false;
        }
        while (written && query.next()) {
            appendRow(out, rowOf(query));
            ++result.rows;
            if (out.size() >= (1 << 20)) {
                written = file.write(out) == out.size();
                out.clear();
            }
        }
        if (written && query.lastError().isValid()) {
            result.message = describeProblem(Problem::Corrupt, recordPath, query.lastError().text());
            written = false;
        }
    }
    opened.connection.close();
    written = written && file.write(out) == out.size() && file.commit();
    if (!written) {
        file.cancelWriting();
        if (result.message.isEmpty())
            result.message = cannotWrite(outFile, file.errorString());
        result.rows = 0;
        return result;
    }
    result.ok = true;
    return result;
}

int exportCsvCommand(const QString &outFile, QTextStream &err)
{
    const ExportResult result = exportCsv(defaultRecordPath(), outFile);
    if (result.ok)
        return 0;
    err << result.message << Qt::endl;
    return 1;
}

} // namespace record
