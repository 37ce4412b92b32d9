#include "db/dialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace dialect {

namespace {

// Durability: a rollback journal keeps every committed save in the one
// database file, which backups copy whole; synchronous=FULL makes each commit
// wait until the journal and the file are on disk, so a committed save
// survives a crash or a power cut and an interrupted one is rolled back at
// the next open.
const QString kJournalMode = QStringLiteral("PRAGMA journal_mode=DELETE");
const QString kSynchronous = QStringLiteral("PRAGMA synchronous=FULL");

} // namespace

QString driverName()
{
    return QStringLiteral("QSQLITE");
}

QString connectOptions()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
}

Status prepareConnection(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(kJournalMode) || !q.next()
        || q.value(0).toString().compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0
        || !q.exec(kSynchronous)) {
        const QString text = q.lastError().isValid() ? errorText(q.lastError())
                                                     : QStringLiteral("无法设置数据库日志模式");
        return Error{text};
    }
    return {};
}

QString moneyText(const QString &quotedColumn)
{
    QString expression = QStringLiteral(
        "(CASE WHEN $c < 0 THEN '-' ELSE '' END || (abs($c) / 10000) || "
        "CASE WHEN abs($c) % 10000 = 0 THEN '' "
        "ELSE rtrim(printf('.%04d', abs($c) % 10000), '0') END)");
    return expression.replace(QStringLiteral("$c"), quotedColumn);
}

QString errorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace dialect
