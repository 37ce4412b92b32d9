#include "support/pgtestdb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

const char *const kServerVariable = "VADAZORED_TEST_PG";

// Runs one statement on the server's own database, on a connection of its own.
QString onServer(const QString &statement)
{
    static QAtomicInt counter;
    const QString connection = QStringLiteral("pgtestdb-%1").arg(counter.fetchAndAddRelaxed(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setConnectOptions(PgTestDatabase::serverConnectionString());
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(statement))
                error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return error;
}

} // namespace

bool PgTestDatabase::sessionProcessGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] == 'Z'; // its files are closed
}

QString PgTestDatabase::serverConnectionString()
{
    return qEnvironmentVariable(kServerVariable);
}

PgTestDatabase::PgTestDatabase()
{
    if (!available()) {
        m_error = QStringLiteral("VADAZORED_TEST_PG is not set");
        return;
    }
    m_name = QStringLiteral("vadazored_test_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    m_error = onServer(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(m_name));
    if (!m_error.isEmpty())
        m_name.clear();
}

PgTestDatabase::~PgTestDatabase()
{
    if (!m_name.isEmpty())
        onServer(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name));
}

QString PgTestDatabase::connectionString() const
{
    return serverConnectionString() + QStringLiteral(" dbname='%1'").arg(m_name);
}
