#include "base/apppaths.h"
#include "base/money.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/journalstore.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "db/transaction.h"

#include "support/testenv.h"
#include "support/pgtestdb.h"

#include "db/dialect.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QTest>

namespace {

const QString kSQLite = QStringLiteral("SQLite");
const QString kPostgreSQL = QStringLiteral("PostgreSQL");

QString &engineOfRow()
{
    static QString engine = kSQLite;
    return engine;
}

} // namespace

TestEnv::TestEnv(bool createDatabase)
{
    AppPaths::setExeDirForTesting(m_dir.path());
    if (onPostgres()) {
        dialect::setEngine(dialect::Engine::PostgreSQL);
        m_pg = std::make_unique<PgTestDatabase>();
        if (!m_pg->ok())
            qFatal("cannot make a test database on the server: %s", qPrintable(m_pg->error()));
    } else {
        dialect::setEngine(dialect::Engine::SQLite);
    }
    if (createDatabase) {
        const Status opened = m_pg ? Database::open(settings()) : Database::open(AppPaths::databaseFile());
        if (!opened)
            qFatal("cannot open test database: %s", qPrintable(opened.errorText()));
    }
}

TestEnv::~TestEnv()
{
    Database::close();
}

void TestEnv::addEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("SQLite") << kSQLite;
    QTest::newRow("PostgreSQL") << kPostgreSQL;
}

bool TestEnv::useEngineOfRow()
{
    QFETCH_GLOBAL(QString, engine);
    engineOfRow() = engine;
    return engine != kPostgreSQL || PgTestDatabase::available();
}

QString TestEnv::skipReason()
{
    return QStringLiteral("VADAZORED_TEST_PG names no PostgreSQL server (scripts/with-postgres.sh sets it)");
}

bool TestEnv::onPostgres()
{
    return engineOfRow() == kPostgreSQL;
}

DatabaseSettings TestEnv::settings() const
{
    DatabaseSettings s;
    if (m_pg) {
        s.engine = DatabaseSettings::Engine::PostgreSQL;
        s.parameters = DatabaseSettings::parseConnectionString(m_pg->connectionString()).value();
    }
    return s;
}

QString TestEnv::where() const
{
    return m_pg ? m_pg->connectionString() : AppPaths::databaseFile();
}

void TestEnv::writeSettings(const QByteArray &content) const
{
    QFile f(AppPaths::settingsFile());
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write settings");
    f.write(content);
}

// Statements without values run as they are (a server prepares only
// queries and row changes, no table definitions).
static bool run(QSqlQuery &q, const QString &statement, const QVariantList &values)
{
    if (values.isEmpty())
        return q.exec(statement);
    q.prepare(statement);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

QVariant TestEnv::scalar(const QString &statement, const QVariantList &values)
{
    QSqlQuery q(Database::connection());
    if (!run(q, statement, values))
        qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
    return q.next() ? q.value(0) : QVariant();
}

void TestEnv::exec(const QString &statement, const QVariantList &values)
{
    QSqlQuery q(Database::connection());
    if (!run(q, statement, values))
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
QStringList contentsOf(QSqlDatabase db)
{
    QStringList rows;
    for (const QString &table : schema::tables()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"id\"").arg(table)))
            qFatal("%s: %s", qPrintable(table), qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList cells{table};
            for (int c = 0; c < q.record().count(); ++c)
                cells << q.record().fieldName(c) + u'=' + q.value(c).toString();
            rows << cells.join(u'|');
        }
    }
    return rows;
}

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

QStringList TestEnv::contents()
{
    return contentsOf(Database::connection());
}

QStringList TestEnv::contents(const QString &databaseFile)
{
    const QString name = QStringLiteral("test-contents");
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(databaseFile));
        rows = contentsOf(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

void TestEnv::addShopRows(const QString &prefix, int cards)
{
    const QDateTime moment(QDate(2026, 12, 9), QTime(9, 8, 7));
    Transaction transaction;
    if (!transaction.begin())
        qFatal("cannot begin");
    for (int i = 0; i < cards; ++i) {
        CardRecord card{prefix + QString::number(i), Money::fromYuan(100 + i), QStringLiteral("工会"),
                        QStringLiteral("持卡人%1").arg(i), QStringLiteral("男"), QString(), QStringLiteral("备注")};
        if (!CardStore::insert(card))
            qFatal("cannot add card");
        if (!JournalStore::insert(JournalRecord::onCard(card, schema::kNewCardRecharge, card.balance,
                                                        card.balance, moment, prefix + QStringLiteral("-op"))))
            qFatal("cannot add journal row");
        if (!JournalStore::insert(CollectionRecord{QStringLiteral("备注"), card.balance, moment.date(), moment.time(),
                                                   schema::kNewCardRecharge, prefix + QStringLiteral("-op")}))
            qFatal("cannot add collection row");
    }
    addOperator(prefix + QStringLiteral("-op"), QStringLiteral("收银员"), QStringLiteral("pw"), {6, 7, 8});
    if (!transaction.commit())
        qFatal("cannot commit");
}

void TestEnv::emptyIndex(const QString &databaseFile, const QString &index)
{
    const QString name = QStringLiteral("test-damage");
    qint64 root = 0;
    qint64 pageSize = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(databaseFile));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND name = ?"));
        q.addBindValue(index);
        if (!q.exec() || !q.next())
            qFatal("no index %s", qPrintable(index));
        root = q.value(0).toLongLong();
        if (!q.exec(QStringLiteral("PRAGMA page_size")) || !q.next())
            qFatal("no page size");
        pageSize = q.value(0).toLongLong();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QFile file(databaseFile);
    if (root < 2 || !file.open(QIODevice::ReadWrite) || !file.seek((root - 1) * pageSize))
        qFatal("cannot damage %s", qPrintable(databaseFile));
    // A leaf page of an index with no cells: its content starts at the end.
    QByteArray header(8, '\0');
    header[0] = 0x0a;
    header[5] = char((pageSize >> 8) & 0xff);
    header[6] = char(pageSize & 0xff);
    if (file.write(header) != header.size())
        qFatal("cannot damage %s", qPrintable(databaseFile));
}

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
