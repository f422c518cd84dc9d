#pragma once

// A record made from rows that come from elsewhere (the class server's copy
// of a whole class, src/server): this program's tables and schema, and for
// each row where it came from besides:
//   computer      the computer id of the record that sent it
//   local_id      the row's id in that record
//   sent_from     the address it came from (NULL when unknown)
//   received_at   when it was received (UTC, as the record writes times)
//   sent_by, certified, disputed, clock_suspect: what the class server
//                 says of the row (src/server/classrecord.h)
// Every row is marked sent. Whatever reads a record reads such a copy unchanged.

#include "connection.h"
#include "recordfile.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace record {

class RecordCopy
{
public:
    // Makes an empty record at `path`, which must not exist yet; ":memory:"
    // holds it in memory for as long as this object lives. Made again
    // whenever it is wanted, so the disk need not have each page before the next.
    explicit RecordCopy(const QString &path);

    RecordCopy(RecordCopy &&) = default;
    RecordCopy &operator=(RecordCopy &&) = default;

    bool isOpen() const { return m_connection.isOpen(); }
    // What last failed; not failed() when nothing did.
    const RecordError &error() const { return m_error; }

    // The values addTest() and addSubmission() take, in this order.
    static const QStringList &testColumns();
    static const QStringList &submissionColumns();

    // All rows go in one transaction: nothing is kept unless commit() succeeds.
    // commit() then diagnoses the answers (answerdiagnosis.h), as the quiz
    // does those of a record written before it kept diagnoses.
    bool begin();
    bool addTest(const QVariantList &values);
    bool addSubmission(const QVariantList &values);
    bool commit();
    void rollback();

    // The copy, to be read in place (one held in memory).
    QSqlDatabase &db() { return m_connection.db(); }

private:
    bool fail(const QSqlError &error);
    bool insert(std::optional<QSqlQuery> &statement, const QVariantList &values);

    QString m_path;
    Connection m_connection;
    RecordError m_error;
    std::optional<QSqlQuery> m_insertTest, m_insertSubmission;
};

} // namespace record
