// The saves' statements on a PostgreSQL server, kept prepared on the server
// and run through libpq: values and rows as typed, failures as Qt SQL's
// driver reports them, the transaction guard on the same path, a line that
// Qt SQL's driver is still reading from, and sessions made again.

#include "base/money.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/journalstore.h"
#include "db/schema.h"
#include "db/sql.h"
#include "db/transaction.h"

#include "support/pgtestdb.h"
#include "support/testenv.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

namespace {

const QString kCard = QStringLiteral("K1");

PGconn *programLine()
{
    const QVariant handle = Database::connection().driver()->handle();
    return *static_cast<PGconn *const *>(handle.constData());
}

// The statements the program's session holds prepared on the server under
// the program's own names (Qt SQL's driver names its own qpsqlpstmt_<n>).
QStringList ownServerStatements()
{
    QSqlQuery q(Database::connection());
    if (!q.exec(QStringLiteral(R"(SELECT statement FROM pg_prepared_statements WHERE name LIKE 'vadazored\_%')")))
        qFatal("pg_prepared_statements: %s", qPrintable(q.lastError().text()));
    QStringList statements;
    while (q.next())
        statements << q.value(0).toString();
    return statements;
}

qint64 balanceOnServer(const QString &number)
{
    return TestEnv::scalar(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = ?)"), {number}).toLongLong();
}

// A connection of the test's own: the administrator at the server.
class AdminConnection {
public:
    explicit AdminConnection(const QString &connectionString)
    {
        m_line = PQconnectdb(connectionString.toUtf8().constData());
        if (PQstatus(m_line) != CONNECTION_OK)
            qFatal("admin connection: %s", PQerrorMessage(m_line));
    }
    ~AdminConnection() { PQfinish(m_line); }
    void exec(const QByteArray &statement)
    {
        PGresult *r = PQexec(m_line, statement.constData());
        const ExecStatusType s = PQresultStatus(r);
        PQclear(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            qFatal("%s: %s", statement.constData(), PQerrorMessage(m_line));
    }

private:
    PGconn *m_line;
};

} // namespace

class TestServerStatements : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("PostgreSQL") << QStringLiteral("PostgreSQL");
    }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        m_env = std::make_unique<TestEnv>();
    }
    void cleanup() { m_env.reset(); }

    // Texts of every plane, an empty text (a text, not "no value"), no value,
    // the largest amounts and SQL in the values come back as written, and
    // the save's statements run prepared on the server under the program's
    // names, not as Qt SQL's driver's texts with the values written in.
    void valuesComeBackAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("units");
        QTest::newRow("rare planes, largest amount") << QString::fromUcs4(U"𠀀𡃁 é\t\"'") << qint64(Money::kMaxUnits);
        QTest::newRow("empty text") << QString(QStringLiteral("")) << qint64(2);
        QTest::newRow("sql and placeholders") << QStringLiteral("x'); DELETE FROM \"卡信息\"; -- :number $1 ::text")
                                              << qint64(1'000'001);
    }
    void valuesComeBackAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(qint64, units);
        TestEnv::addCard(QStringLiteral("other"), QStringLiteral("1"));
        QVERIFY(CardStore::insert({kCard, Money::fromUnits(units), text, text, QStringLiteral("男"), text, text}).ok());

        const auto card = CardStore::find(kCard);
        QVERIFY2(card.ok() && card->has_value(), qPrintable(card.errorText()));
        QCOMPARE(card.value()->name, text);
        QCOMPARE(card.value()->organisation, text);
        QCOMPARE(card.value()->balance.units(), units);
        QCOMPARE(CardStore::password(kCard).value().value(), text);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息" WHERE "卡号" = ? AND "姓名" IS NOT NULL AND "姓名" = ?)"),
                                 {kCard, text}).toInt(), 1);

        {
            Transaction t;
            QVERIFY(t.begin().ok());
            const auto left = CardStore::debit(kCard, Money::fromUnits(units - 1));
            QVERIFY2(left.ok() && left->has_value(), qPrintable(left.errorText()));
            QCOMPARE(left.value()->units(), 1);
            JournalRecord row = JournalRecord::onCard(card.value().value(), text, Money::fromUnits(-(units - 1)),
                                                      Money::fromUnits(units - 1), QDateTime::currentDateTime(), text);
            QVERIFY(JournalStore::insert(row).ok()); // without a booking id: no value
            QVERIFY(t.commit().ok());
        }
        QCOMPARE(balanceOnServer(kCard), 1);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "金额" FROM "流水" WHERE "卡号" = ?)"), {kCard}).toLongLong(),
                 -(units - 1));
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "记账号" IS NULL AND "备注" = ?)"),
                                 {text}).toInt(), 1);
        QCOMPARE(balanceOnServer(QStringLiteral("other")), 10000);

        const QStringList onServer = ownServerStatements();
        const auto held = [&](const QString &part) {
            return std::any_of(onServer.begin(), onServer.end(), [&](const QString &s) { return s.contains(part); });
        };
        QVERIFY2(held(QStringLiteral(R"(SET "金额" = "金额" - $1)")), qPrintable(onServer.join(u'\n')));
        QVERIFY2(held(QStringLiteral(R"(INSERT INTO "流水")")), qPrintable(onServer.join(u'\n')));
        QVERIFY2(held(QStringLiteral(R"(SELECT "密码" FROM "卡信息" WHERE "卡号" = $1)")), qPrintable(onServer.join(u'\n')));

        // A quoted name and a cast are not placeholders; one used twice is one value.
        auto rows = sql::runKept(QStringLiteral(R"(SELECT ':number', "金额"::text, :number = "卡号" AND "卡号" = :number
                                                   FROM "卡信息" WHERE "卡号" = :number)"),
                                 {{QStringLiteral(":number"), kCard}});
        QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
        QVERIFY(rows.value()->next().value());
        QCOMPARE(rows.value()->text(0), QStringLiteral(":number"));
        QCOMPARE(rows.value()->text(1), QStringLiteral("1"));
        QCOMPARE(rows.value()->text(2), QStringLiteral("true"));
        QCOMPARE(rows.value()->integer(2), 1);
        QVERIFY(!rows.value()->next().value());
    }

    // A refused statement reads, and is judged, exactly as the same failure
    // through Qt SQL's driver: the operator is shown the same words.
    void failuresReadAsTheDriverGivesThem_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<QString>("code");
        QTest::newRow("unique violation")
            << QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES (:number, :balance))") << QVariant(qlonglong(5))
            << QStringLiteral("23505");
        QTest::newRow("no value where one is needed")
            << QStringLiteral(R"(UPDATE "卡信息" SET "金额" = :balance WHERE "卡号" = :number)")
            << QVariant(QMetaType::fromType<qlonglong>()) << QStringLiteral("23502");
    }
    void failuresReadAsTheDriverGivesThem()
    {
        QFETCH(QString, statement);
        QFETCH(QVariant, balance);
        QFETCH(QString, code);
        TestEnv::addCard(kCard, QStringLiteral("10"));
        const auto ours = sql::execute(statement, {{QStringLiteral(":number"), kCard}, {QStringLiteral(":balance"), balance}});
        QVERIFY(!ours.ok());

        QSqlQuery q(Database::connection());
        QVERIFY(q.prepare(statement));
        q.bindValue(QStringLiteral(":number"), kCard);
        q.bindValue(QStringLiteral(":balance"), balance);
        QVERIFY(!q.exec());
        QCOMPARE(q.lastError().nativeErrorCode(), code);
        QCOMPARE(ours.errorText(), dialect::errorText(q.lastError()));
        QVERIFY(!Database::lineLost());
        QCOMPARE(balanceOnServer(kCard), 100000);
    }

    // The server ends the session in the middle of a save: the save fails as
    // a lost line, nothing of it is kept, and the next action connects again
    // and prepares its statements in the new session.
    void sessionEndedMidSaveConnectsAgain()
    {
        TestEnv::addCard(kCard, QStringLiteral("10"));
        QVERIFY(CardStore::find(kCard).ok());
        {
            Transaction t;
            QVERIFY(t.begin().ok());
            QVERIFY(CardStore::debit(kCard, Money::fromUnits(10000)).value().has_value());
            const qint64 session = PQbackendPID(programLine());
            AdminConnection admin(m_env->where());
            admin.exec("SELECT pg_terminate_backend(" + QByteArray::number(session) + ")");
            QTRY_VERIFY_WITH_TIMEOUT(PgTestDatabase::sessionProcessGone(session), 60000);
            const auto password = CardStore::password(kCard);
            QVERIFY(!password.ok());
            QVERIFY2(password.errorText().startsWith(dialect::failureMessage(dialect::Failure::ConnectionLost)),
                     qPrintable(password.errorText()));
            QVERIFY(Database::lineLost());
            QVERIFY(!t.commit().ok());
        }
        const auto left = CardStore::debit(kCard, Money::fromUnits(20000));
        QVERIFY2(left.ok() && left->has_value(), qPrintable(left.errorText()));
        QCOMPARE(left.value()->units(), 80000);
        QCOMPARE(balanceOnServer(kCard), 80000);
        // The debit, prepared again in the new session.
        QCOMPARE(ownServerStatements().filter(QStringLiteral(R"(SET "金额" = "金额" - $1)")).size(), 1);

        // Made again on purpose: the same.
        QVERIFY(Database::reopen().ok());
        QVERIFY(CardStore::debit(kCard, Money::fromUnits(30000)).value().has_value());
        QCOMPARE(balanceOnServer(kCard), 50000);
    }

    // The guard on the server path: rolled back unless committed, and a
    // transaction in which a statement failed cannot be committed (the
    // server answers its COMMIT with a rollback).
    void guardKeepsASaveWholeOrNothing()
    {
        TestEnv::addCard(kCard, QStringLiteral("10"));
        {
            Transaction t;
            QVERIFY(t.begin().ok());
            QVERIFY(CardStore::debit(kCard, Money::fromUnits(10000)).value().has_value());
        }
        QCOMPARE(PQtransactionStatus(programLine()), PQTRANS_IDLE);
        QCOMPARE(balanceOnServer(kCard), 100000);
        {
            Transaction t;
            QVERIFY(t.begin().ok());
            QVERIFY(CardStore::debit(kCard, Money::fromUnits(10000)).value().has_value());
            QVERIFY(!CardStore::insert({kCard, Money(), {}, {}, {}, {}, {}}).ok());
            QVERIFY(!t.commit().ok());
        }
        QCOMPARE(PQtransactionStatus(programLine()), PQTRANS_IDLE);
        QCOMPARE(balanceOnServer(kCard), 100000);
        {
            Transaction t;
            QVERIFY(t.begin().ok());
            QVERIFY(CardStore::debit(kCard, Money::fromUnits(10000)).value().has_value());
            QVERIFY(t.commit().ok());
        }
        QCOMPARE(balanceOnServer(kCard), 90000);
    }

    // While Qt SQL's driver reads a query's rows one by one, the line is its
    // own: the program's statements then run through the driver, which
    // tells that query its rows were cut off (libpq would drop them
    // unseen), and none is prepared on the line meanwhile.
    void lineReadByTheDriverIsLeftToIt()
    {
        for (int i = 0; i < 5; ++i)
            TestEnv::addCard(QStringLiteral("K%1").arg(i), QStringLiteral("%1").arg(i + 1));
        QSqlQuery reading(Database::connection());
        reading.setForwardOnly(true);
        QVERIFY(reading.exec(QStringLiteral(R"(SELECT "卡号" FROM "卡信息" ORDER BY "卡号")")));
        QVERIFY(reading.next());
        QCOMPARE(PQtransactionStatus(programLine()), PQTRANS_ACTIVE);

        const auto card = CardStore::find(QStringLiteral("K3"));
        QVERIFY2(card.ok() && card->has_value(), qPrintable(card.errorText()));
        QCOMPARE(card.value()->balance.units(), 40000);
        QVERIFY(!reading.next());
        QVERIFY(reading.lastError().isValid());
        QVERIFY(ownServerStatements().filter(QStringLiteral(R"(FROM "卡信息" WHERE "卡号" = $1)")).isEmpty());
        // Once the line is free, the program's own again.
        QVERIFY(CardStore::find(QStringLiteral("K3")).value().has_value());
        QCOMPARE(ownServerStatements().filter(QStringLiteral(R"(FROM "卡信息" WHERE "卡号" = $1)")).size(), 1);
    }

    // Statements made for one use come and go: the server does not keep
    // more of them than the program does.
    void manyStatementsDoNotPileUpOnTheServer()
    {
        for (int i = 0; i < 150; ++i) {
            auto rows = sql::runKept(QStringLiteral("SELECT :n::bigint + %1").arg(i), {{QStringLiteral(":n"), 1}});
            QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
            QVERIFY(rows.value()->next().value());
            QCOMPARE(rows.value()->integer(0), i + 1);
        }
        const qsizetype held = ownServerStatements().size();
        QVERIFY2(held > 0 && held <= 64, qPrintable(QString::number(held)));
    }
};

QTEST_GUILESS_MAIN(TestServerStatements)
#include "tst_serverstatements.moc"
