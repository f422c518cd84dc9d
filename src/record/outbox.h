#pragma once

// The progress record as the class sender (src/server) sees it: the rows not yet sent,
// oldest first, and the marks that say they have been. A row is named on the
// server by the record's computer id and its own row id.
//
// A test is sent once it has ended (the server's rows are never changed),
// or once it has stayed open so long that no program is still writing it;
// an answer is sent once its test has been.

#include "connection.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace record {

// Rows read together, in one snapshot of the record.
struct Batch
{
    QString computerId;
    QList<qint64> ids;             // the rows' own ids, ascending
    QList<qint64> testIds;         // answers: their tests' ids, row by row
    QList<QVariantList> rows;      // the values the server takes, in its column order

    bool isEmpty() const { return ids.isEmpty(); }
};

class Outbox
{
public:
    // Opens the record at `path` to read and mark it, with the record's own
    // checks and bringing a record of an older schema up to this program's
    // (openExistingForWriting). Nothing is made: a missing record, another
    // program's file or a newer program's is left alone and the outbox is
    // simply closed.
    explicit Outbox(const QString &path);

    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    bool isOpen() const { return m_connection.isOpen(); }
    // Why it is closed, or what last failed; empty when nothing did.
    QString error() const { return m_error; }

    // Whether anything is waiting to be sent; a test started before
    // `abandonedBefore` (the record's UTC time text) counts as ended.
    bool hasSendable(const QString &abandonedBefore);

    Batch unsentTests(int limit, const QString &abandonedBefore);
    Batch unsentSubmissions(int limit);

    // Gives rows their final state, unless the record has since been
    // emptied and has taken a new computer id: sent, with `outcome` empty
    // when the server stored them, or "conflict" or "refused".
    bool markTestsSent(const QString &computerId, const QList<qint64> &ids, const QString &outcome = {});
    bool markSubmissionsSent(const QString &computerId, const QList<qint64> &ids, const QString &outcome = {});
    // Sends these tests again: the server lost them.
    bool markTestsUnsent(const QString &computerId, const QList<qint64> &testIds);

    // The server's columns, in the order of Batch::rows, after the computer id.
    static const QStringList &testColumns();
    static const QStringList &submissionColumns();

private:
    bool readBatch(const QString &sql, const QVariantList &values, int valueCount, bool withTestId, Batch &batch);
    bool mark(const QString &table, int sent, const QString &computerId, const QList<qint64> &ids,
              const QString &outcome = {});

    Connection m_connection;
    QString m_error;
};

} // namespace record
