// The program on a PostgreSQL server that several counters share: what it
// does with the database it finds at start, with rows another counter keeps
// locked, and with a line that breaks before, during or after a save.

#include "base/clock.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "domain/transactions/cardpayment.h"

#include "support/dropproxy.h"
#include "support/pgtestdb.h"
#include "support/testenv.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <libpq-fe.h>

namespace {

DatabaseSettings settingsOf(const QString &connectionString)
{
    DatabaseSettings s;
    s.engine = DatabaseSettings::Engine::PostgreSQL;
    s.parameters = DatabaseSettings::parseConnectionString(connectionString).value();
    return s;
}

// A connection of the test's own to the same database: another counter, or
// the administrator at the server.
class OtherConnection {
public:
    explicit OtherConnection(const QString &connectionString)
        : m_name(QStringLiteral("other-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setConnectOptions(connectionString);
        if (!db.open())
            qFatal("other connection: %s", qPrintable(db.lastError().text()));
    }
    ~OtherConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    void exec(const QString &statement)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
    }
    QStringList column(const QString &statement)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

private:
    QString m_name;
    static inline int s_count = 0;
};

// What a refusal must leave as it was: every table and column with its type,
// the rows in each table, the layout mark.
QStringList snapshot(OtherConnection &c)
{
    QStringList s = c.column(QStringLiteral(
        "SELECT table_name || '.' || column_name || ':' || data_type FROM information_schema.columns "
        "WHERE table_schema = 'public' ORDER BY 1"));
    for (const QString &table : c.column(QStringLiteral(
             "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1")))
        s << table + QStringLiteral(" rows ")
                 + c.column(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0);
    s << c.column(QStringLiteral(R"(SELECT COALESCE(obj_description(to_regclass('"卡信息"'), 'pg_class'), '-'))"));
    return s;
}

qint64 sessionOfProgram()
{
    return TestEnv::scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
}

// The parameters libpq connected the program's connection with, as libpq
// itself holds them.
QHash<QString, QString> parametersInUse()
{
    const QVariant handle = Database::connection().driver()->handle();
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    QHash<QString, QString> inUse;
    PQconninfoOption *options = PQconninfo(connection);
    for (PQconninfoOption *o = options; o && o->keyword; ++o) {
        if (o->val)
            inUse.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    }
    PQconninfoFree(options);
    return inUse;
}

QString port(const QString &connectionString)
{
    return settingsOf(connectionString).parameter(QStringLiteral("port"));
}

CardPayment::Booking payment(const QString &number, const char *amount)
{
    CardRecord holder;
    holder.number = number;
    holder.name = QStringLiteral("王芳");
    return {holder, Money::parse(QString::fromUtf8(amount)).value(), QStringLiteral("0001")};
}

int journalRows(const QString &number)
{
    return TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "卡号" = ?)"), {number}).toInt();
}

QString balanceOf(const QString &number)
{
    return CardStore::find(number).value()->balance.toString();
}

} // namespace

class TestServerConnection : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        VADAZORED_REQUIRE_POSTGRES();
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(14, 30, 5)));
    }
    void cleanup()
    {
        Database::close();
        Clock::setFixedForTesting({});
    }

    // The first counter on an empty database makes the four tables and the
    // administrator; the next finds them and makes nothing.
    void emptyDatabaseIsMadeOnce()
    {
        PgTestDatabase server;
        QVERIFY(server.ok());
        QVERIFY2(Database::open(settingsOf(server.connectionString())).ok(), "first open");
        QVERIFY(Database::createdNew());
        QVERIFY(Database::onServer());
        QVERIFY(Database::path().contains(server.name()));
        QCOMPARE(OperatorStore::all().value().size(), 1);
        QCOMPARE(OperatorStore::all().value().first().id, QStringLiteral("0001"));
        TestEnv::exec(QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES ('8001', 2500000000000))"));
        Database::close();

        QVERIFY(Database::open(settingsOf(server.connectionString())).ok());
        QVERIFY(!Database::createdNew());
        QCOMPARE(OperatorStore::all().value().size(), 1);
        // 250,000,000 yuan: the money columns hold more than 32 bits.
        QCOMPARE(balanceOf(QStringLiteral("8001")), QStringLiteral("250000000"));
        // Card numbers match without regard to letter case, as on SQLite.
        TestEnv::exec(QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES ('AB7', 0))"));
        QVERIFY(CardStore::find(QStringLiteral("ab7")).value().has_value());
        QVERIFY(!CardStore::insert(CardRecord{QStringLiteral("aB7"), Money(), {}, {}, {}, {}, {}}).ok());
    }

    void refusesWhatIsNotThisSystems_data()
    {
        QTest::addColumn<bool>("madeFirst"); // the program's tables made, then changed
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another program's table")
            << false << QStringLiteral(R"(CREATE TABLE "orders" ("id" int); INSERT INTO "orders" VALUES (1))")
            << QStringLiteral("“orders”");
        QTest::newRow("a table beside this system's")
            << true << QStringLiteral(R"(CREATE TABLE "别的表" ("x" text))") << QStringLiteral("“别的表”");
        QTest::newRow("a column missing")
            << true << QStringLiteral(R"(ALTER TABLE "流水" DROP COLUMN "经手人")") << QStringLiteral("“经手人”");
        QTest::newRow("a column more")
            << true << QStringLiteral(R"(ALTER TABLE "卡信息" ADD COLUMN "积分" int)") << QStringLiteral("“积分”");
        QTest::newRow("one table of the four")
            << false << QStringLiteral(R"(CREATE TABLE "卡信息" ("卡号" text, "金额" int))")
            << QStringLiteral("没有表");
        QTest::newRow("tables not made by this program")
            << true << QStringLiteral(R"(COMMENT ON TABLE "卡信息" IS NULL)") << QStringLiteral("版本");
    }

    // Refused untouched, with the reason.
    void refusesWhatIsNotThisSystems()
    {
        QFETCH(bool, madeFirst);
        QFETCH(QString, change);
        QFETCH(QString, reason);
        PgTestDatabase server;
        if (madeFirst) {
            QVERIFY(Database::open(settingsOf(server.connectionString())).ok());
            Database::close();
        }
        OtherConnection admin(server.connectionString());
        for (const QString &statement : change.split(QStringLiteral("; ")))
            admin.exec(statement);
        const QStringList before = snapshot(admin);

        const Status opened = Database::open(settingsOf(server.connectionString()));
        QVERIFY(!opened.ok());
        QVERIFY2(opened.errorText().contains(reason), qPrintable(opened.errorText()));
        QVERIFY(!Database::isOpen());
        QCOMPARE(snapshot(admin), before);
    }

    void serverNotReached_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing listens") << QStringLiteral(" port=1") << QStringLiteral("无法连接数据库服务器");
        QTest::newRow("no such database")
            << QStringLiteral(" dbname=vadazored_none") << QStringLiteral("无法登录数据库服务器");
    }

    void serverNotReached()
    {
        QFETCH(QString, parameters);
        QFETCH(QString, message);
        const Status opened = Database::open(settingsOf(PgTestDatabase::serverConnectionString() + parameters));
        QVERIFY(!opened.ok());
        QVERIFY2(opened.errorText().contains(message), qPrintable(opened.errorText()));
        QVERIFY(!Database::isOpen());
    }

    // Another counter holds the card's row: the payment waits a bounded
    // time, then says why, and books nothing; once the row is free it goes
    // through.
    void aLockedCardWaitsThenRefuses()
    {
        PgTestDatabase server;
        QVERIFY(Database::open(settingsOf(server.connectionString())).ok());
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"));
        OtherConnection counter(server.connectionString());
        counter.exec(QStringLiteral("BEGIN"));
        counter.exec(QStringLiteral(R"(UPDATE "卡信息" SET "备注" = '另一台' WHERE "卡号" = '8001')"));

        const auto refused = CardPayment::book(payment(QStringLiteral("8001"), "12.5"), {});
        QVERIFY(!refused.ok());
        QVERIFY2(refused.errorText().contains(QStringLiteral("另一台收银机")), qPrintable(refused.errorText()));
        counter.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(journalRows(QStringLiteral("8001")), 0);
        QCOMPARE(balanceOf(QStringLiteral("8001")), QStringLiteral("50"));

        const auto paid = CardPayment::book(payment(QStringLiteral("8001"), "12.5"), {});
        QVERIFY2(paid.ok(), qPrintable(paid.errorText()));
        QCOMPARE(paid->outcome, CardPayment::Outcome::Paid);
        QCOMPARE(balanceOf(QStringLiteral("8001")), QStringLiteral("37.5"));
    }

    // The line breaks while the save is open (the server ends the session
    // before the commit): reported as not booked, nothing of it in the
    // database, and the next payment reconnects and is booked once.
    void lineBreaksBeforeTheCommit()
    {
        PgTestDatabase server;
        QVERIFY(Database::open(settingsOf(server.connectionString())).ok());
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"));
        OtherConnection admin(server.connectionString());
        const qint64 session = sessionOfProgram();

        const auto broken = CardPayment::book(payment(QStringLiteral("8001"), "12.5"), [&](const Booked &) {
            admin.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(session));
            return Status();
        });
        QVERIFY(!broken.ok());
        QVERIFY2(broken.errorText().contains(QStringLiteral("没有记账")), qPrintable(broken.errorText()));
        QCOMPARE(admin.column(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "卡号" = '8001')")).value(0),
                 QStringLiteral("0"));
        QCOMPARE(admin.column(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = '8001')")).value(0),
                 QStringLiteral("500000"));

        const auto paid = CardPayment::book(payment(QStringLiteral("8001"), "12.5"), {});
        QVERIFY2(paid.ok(), qPrintable(paid.errorText()));
        QCOMPARE(paid->outcome, CardPayment::Outcome::Paid);
        QVERIFY(sessionOfProgram() != session);
        QCOMPARE(journalRows(QStringLiteral("8001")), 1);
        QCOMPARE(balanceOf(QStringLiteral("8001")), QStringLiteral("37.5"));
    }

    // The server takes the commit and the line breaks before its answer
    // comes back: the program reconnects, finds the booking, and reports the
    // payment as made: booked once, never twice.
    void lineBreaksBeforeTheCommitsAnswer()
    {
        PgTestDatabase server;
        DatabaseSettings direct = settingsOf(server.connectionString());
        DropProxy proxy(direct.parameter(QStringLiteral("host")), direct.parameter(QStringLiteral("port")).toUShort());
        QVERIFY(proxy.ok());
        DatabaseSettings relayed = direct;
        for (auto &[keyword, value] : relayed.parameters) {
            if (keyword == QLatin1String("port"))
                value = QString::number(proxy.port());
        }
        relayed.parameters.append({QStringLiteral("sslmode"), QStringLiteral("disable")});
        QVERIFY(Database::open(relayed).ok());
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"));
        const qint64 session = sessionOfProgram();

        const auto paid = CardPayment::book(payment(QStringLiteral("8001"), "12.5"), [&](const Booked &) {
            proxy.dropAfter(QByteArrayLiteral("COMMIT"));
            return Status();
        });
        QVERIFY(proxy.dropped());
        QVERIFY2(paid.ok(), qPrintable(paid.errorText()));
        QCOMPARE(paid->outcome, CardPayment::Outcome::Paid);
        QVERIFY(sessionOfProgram() != session);
        QCOMPARE(journalRows(QStringLiteral("8001")), 1);
        QCOMPARE(balanceOf(QStringLiteral("8001")), QStringLiteral("37.5"));
    }

    // The line breaks right after the COMMIT went out, while the server is
    // still committing (a deferred trigger takes its time): the old session
    // must have ended before the booking is looked up, or the payment reads
    // as not booked, commits anyway, and the operator's retry books it twice.
    void lineBreaksWhileTheServerCommits()
    {
        PgTestDatabase server;
        DatabaseSettings direct = settingsOf(server.connectionString());
        DropProxy proxy(direct.parameter(QStringLiteral("host")), direct.parameter(QStringLiteral("port")).toUShort());
        QVERIFY(proxy.ok());
        DatabaseSettings relayed = direct;
        for (auto &[keyword, value] : relayed.parameters) {
            if (keyword == QLatin1String("port"))
                value = QString::number(proxy.port());
        }
        relayed.parameters.append({QStringLiteral("sslmode"), QStringLiteral("disable")});
        QVERIFY(Database::open(relayed).ok());
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"));
        OtherConnection admin(server.connectionString());
        admin.exec(QStringLiteral("CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$ BEGIN PERFORM pg_sleep(0.5); RETURN NULL; END $$"));
        admin.exec(QStringLiteral(R"(CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON "流水" )"
                                  "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION slow_commit()"));
        const qint64 session = sessionOfProgram();

        const auto paid = CardPayment::book(payment(QStringLiteral("8001"), "12.5"), [&](const Booked &) {
            proxy.dropAfter(QByteArrayLiteral("COMMIT"), DropProxy::Cut::AfterPassingOn);
            return Status();
        });
        QVERIFY(proxy.dropped());
        QVERIFY2(paid.ok(), qPrintable(paid.errorText()));
        QCOMPARE(paid->outcome, CardPayment::Outcome::Paid);
        QVERIFY(sessionOfProgram() != session);
        QCOMPARE(admin.column(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "卡号" = '8001')")).value(0),
                 QStringLiteral("1"));
        QCOMPARE(balanceOf(QStringLiteral("8001")), QStringLiteral("37.5"));
    }

    // A session the server ended while the program stood idle (the server
    // went away, a standby took over): the line is closed, and the next
    // action sees it and works on a new line.
    void idleLineIsMadeAgainAtTheNextAction()
    {
        PgTestDatabase server;
        QVERIFY(Database::open(settingsOf(server.connectionString())).ok());
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"));
        OtherConnection admin(server.connectionString());
        const qint64 session = sessionOfProgram();
        admin.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(session));
        QTRY_VERIFY_WITH_TIMEOUT(PgTestDatabase::sessionProcessGone(session), 60000);

        const auto first = CardStore::find(QStringLiteral("8001"));
        QVERIFY2(first.ok(), qPrintable(first.errorText()));
        QCOMPARE(first.value()->balance.toString(), QStringLiteral("50"));
        QVERIFY(sessionOfProgram() != session);
    }

    // Several servers as libpq takes them, in [数据库] as a shop writes it:
    // the lists of hosts and ports and the other parameters reach libpq
    // through Qt's driver exactly as written, and the saving connection is
    // the one server of the list that takes writes (here the second: nothing
    // listens at the first).
    void severalServersReachLibpqUnchanged_data()
    {
        QTest::addColumn<QString>("section"); // %1: the test server's port, %2: its database, %3: user
        QTest::addColumn<QString>("sessionAttributes"); // what libpq is asked for
        QTest::newRow("host and port lists")
            << QStringLiteral("host=127.0.0.1,127.0.0.1\nport=1,%1\ndbname=%2\nuser=%3\n"
                              "target_session_attrs=read-write\n")
            << QStringLiteral("read-write");
        QTest::newRow("without target_session_attrs the saves ask for a writable one")
            << QStringLiteral("host=127.0.0.1,localhost\nport=1,%1\ndbname=%2\nuser=%3\n")
            << QStringLiteral("read-write");
        QTest::newRow("primary, and values to quote")
            << QStringLiteral("conninfo=host=127.0.0.1,127.0.0.1 port=1,%1 user=%3 "
                              "application_name='店 1\\'s \\\\ kasse' keepalives_idle=7 "
                              "options='-c statement_timeout=0'\n"
                              "dbname=%2\ntarget_session_attrs=primary\n")
            << QStringLiteral("primary");
        QTest::newRow("a URI with two servers")
            << QStringLiteral("conninfo=postgresql://%3@127.0.0.1:1,127.0.0.1:%1/%2"
                              "?target_session_attrs=any&connect_timeout=7\n")
            << QStringLiteral("any");
    }

    void severalServersReachLibpqUnchanged()
    {
        QFETCH(QString, section);
        QFETCH(QString, sessionAttributes);
        PgTestDatabase server;
        const QString livePort = port(server.connectionString());
        TestEnv env(false);
        env.writeSettings(QStringLiteral("[数据库]\nengine=PostgreSQL\n%1").arg(section.arg(livePort, server.name(), settingsOf(server.connectionString()).parameter(QStringLiteral("user")))).toUtf8());
        const auto settings = DatabaseSettings::read();
        QVERIFY2(settings.ok(), qPrintable(settings.errorText()));
        QCOMPARE(settings->serverCount(), 2);
        const Status opened = Database::open(settings.value());
        QVERIFY2(opened.ok(), qPrintable(opened.errorText()));

        const QHash<QString, QString> inUse = parametersInUse();
        for (const auto &[keyword, value] : settings->parameters)
            QCOMPARE(inUse.value(keyword), value);
        QCOMPARE(inUse.value(QStringLiteral("target_session_attrs")), sessionAttributes);
        QCOMPARE(inUse.value(QStringLiteral("port")).count(u','), 1);
        // Of the two servers, the one that answers.
        QCOMPARE(QString::fromUtf8(PQport(*static_cast<PGconn *const *>(Database::connection().driver()->handle().constData()))),
                 livePort);
        QCOMPARE(TestEnv::scalar(QStringLiteral("SELECT current_database()")).toString(), server.name());
    }

    // Of several servers, none that answers takes writes: not the message of
    // a switch (no standby answered either), and nothing is booked.
    void noServerOfSeveralAnswers()
    {
        const DatabaseSettings both = settingsOf(QStringLiteral("host=127.0.0.1,127.0.0.1 port=1,2"));
        const Status opened = Database::open(both);
        QVERIFY(!opened.ok());
        QVERIFY2(opened.errorText().contains(QStringLiteral("无法连接数据库服务器")), qPrintable(opened.errorText()));
        QVERIFY(!opened.errorText().startsWith(Database::kServerSwitching));
        QVERIFY(Database::lastOpenProblem() != Database::OpenProblem::ServerSwitching);
    }
};

QTEST_GUILESS_MAIN(TestServerConnection)
#include "tst_serverconnection.moc"
