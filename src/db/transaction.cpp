#include "db/transaction.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/sql.h"

#include <QSqlError>
#include <QUuid>

namespace {

const QString kFindBooking = QStringLiteral(R"(SELECT 1 FROM "流水" WHERE "记账号" = :booking)");

} // namespace

const QString Transaction::kCommitUnknown = QStringLiteral(
    "与数据库服务器的连接在提交时断开了，无法确认这笔操作是否已经保存。请不要重做，先到卡操作流水记录中查看。");
const QString Transaction::kNotBooked = QStringLiteral(
    "与数据库服务器的连接在提交时断开了。重新连接后查明：这笔操作没有记账，数据库里没有它的任何记录，可以重新操作。");
const QString Transaction::kBookingUnchecked = QStringLiteral(
    "与数据库服务器的连接在提交时断开了，现在无法确认这笔操作是否已经记账（记账号 %1）。"
    "请不要重做：连接恢复后到卡操作流水记录中查看这张卡的最后一笔记录。");

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

Status Transaction::begin()
{
    if (Status connected = Database::ensureConnected(); !connected)
        return connected;
    QSqlDatabase db = Database::connection();
    if (QSqlError failure; !sql::transactionStep(db, sql::TransactionStep::Begin, &failure)) {
        Database::noteFailure(failure);
        return Error{dialect::errorText(failure)};
    }
    m_active = true;
    m_confirmedAfterReconnect = false;
    m_booking = QUuid::createUuid().toString(QUuid::Id128);
    m_session = dialect::sessionId(db);
    m_instance = Database::serverInstance();
    Database::setInTransaction(true);
    return {};
}

Transaction::CommitResult Transaction::commitOnce(QString *error)
{
    QSqlDatabase db = Database::connection();
    QSqlError failure;
    const bool committed = sql::transactionStep(db, sql::TransactionStep::Commit, &failure);
    m_active = false;
    Database::setInTransaction(false);
    if (committed)
        return CommitResult::Committed;
    Database::noteFailure(failure);
    if (Database::lineLost()) {
        *error = (failure.databaseText().isEmpty() ? failure.text() : failure.databaseText()).trimmed();
        return CommitResult::Unknown;
    }
    *error = dialect::errorText(failure);
    // A refused commit may leave the transaction open on the connection.
    QSqlError ignored;
    sql::transactionStep(db, sql::TransactionStep::Rollback, &ignored);
    return CommitResult::Failed;
}

Status Transaction::commit()
{
    QString error;
    switch (commitOnce(&error)) {
    case CommitResult::Committed:
        return {};
    case CommitResult::Failed:
        return Error{error};
    case CommitResult::Unknown:
        break;
    }
    return Error{kCommitUnknown + QStringLiteral("\n数据库的信息：") + error};
}

Status Transaction::commitBooking()
{
    QString error;
    switch (commitOnce(&error)) {
    case CommitResult::Committed:
        return {};
    case CommitResult::Failed:
        return Error{error};
    case CommitResult::Unknown:
        break;
    }
    const QString unchecked = kBookingUnchecked.arg(m_booking);
    if (Status connected = Database::ensureConnected(); !connected)
        return Error{unchecked + QStringLiteral("\n数据库的信息：") + connected.errorText()};
    // Until the old session has ended the server may still be committing it.
    // A session id names a session of one run of one server only: after a
    // failover (or a restart) the old session went with its server, and the
    // same id may be someone else's.
    QSqlDatabase db = Database::connection();
    if (Database::serverInstance() == m_instance) {
        if (Status ended = dialect::endSession(db, m_session); !ended)
            return Error{unchecked + QStringLiteral("\n数据库的信息：") + ended.errorText()};
    }
    auto found = sql::run(kFindBooking, {{QStringLiteral(":booking"), m_booking}});
    if (!found)
        return Error{unchecked + QStringLiteral("\n数据库的信息：") + found.errorText()};
    if (!found.value().next())
        return Error{kNotBooked};
    m_confirmedAfterReconnect = true;
    return {};
}

void Transaction::rollback()
{
    QSqlDatabase db = Database::connection();
    if (QSqlError ignored; !Database::lineLost())
        sql::transactionStep(db, sql::TransactionStep::Rollback, &ignored);
    m_active = false;
    Database::setInTransaction(false);
}
