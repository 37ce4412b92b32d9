#include "base/apppaths.h"
#include "base/money.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/operatorstore.h"

#include "support/testenv.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

TestEnv::TestEnv(bool createDatabase)
{
    AppPaths::setExeDirForTesting(m_dir.path());
    if (createDatabase) {
        const Status opened = Database::open(AppPaths::databaseFile());
        if (!opened)
            qFatal("cannot open test database: %s", qPrintable(opened.errorText()));
    }
}

TestEnv::~TestEnv()
{
    Database::close();
}

void TestEnv::writeSettings(const QByteArray &content) const
{
    QFile f(AppPaths::settingsFile());
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write settings");
    f.write(content);
}

QVariant TestEnv::scalar(const QString &statement, const QVariantList &values)
{
    QSqlQuery q(Database::connection());
    q.prepare(statement);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
    return q.next() ? q.value(0) : QVariant();
}

void TestEnv::exec(const QString &statement, const QVariantList &values)
{
    QSqlQuery q(Database::connection());
    q.prepare(statement);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
}

void TestEnv::addCard(const QString &number, const QString &balance, const QString &name,
                      const QString &password, const QString &sex, const QString &organisation,
                      const QString &remark)
{
    CardRecord card{number, Money::parse(balance).value(), organisation, name, sex, password, remark};
    if (!CardStore::insert(card))
        qFatal("cannot add card");
}

void TestEnv::addOperator(const QString &id, const QString &name, const QString &password,
                          const QList<int> &flags)
{
    OperatorRecord op;
    op.id = id;
    op.name = name;
    op.password = password;
    for (int f : flags)
        op.flags[f - 1] = true;
    if (!OperatorStore::insert(op))
        qFatal("cannot add operator");
}

int TestEnv::count(const QString &table)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt();
}

namespace {

// A second connection to the program's database file, as another copy of
// the program would have; waits for no lock.
template <typename Use>
auto onAnotherConnection(Use use)
{
    const QString name = QStringLiteral("another-counter");
    const QString path = Database::connection().databaseName();
    decltype(use(std::declval<QSqlDatabase &>())) answer{};
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(path);
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!other.open())
            qFatal("cannot open a second connection: %s", qPrintable(other.lastError().text()));
        answer = use(other);
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
}

} // namespace

QVariant TestEnv::scalarElsewhere(const QString &statement)
{
    return onAnotherConnection([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        return q.next() ? q.value(0) : QVariant();
    });
}

bool TestEnv::anotherCounterCanWrite()
{
    return onAnotherConnection([](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return false;
        q.exec(QStringLiteral("ROLLBACK"));
        return true;
    });
}
