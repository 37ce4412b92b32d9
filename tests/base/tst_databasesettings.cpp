#include "base/apppaths.h"
#include "base/databasesettings.h"
#include "base/inifile.h"
#include "base/textcodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDatabaseSettings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    void writeSettings(const QByteArray &bytes)
    {
        QFile f(AppPaths::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void init()
    {
        AppPaths::setExeDirForTesting(m_dir.path());
        QFile::remove(AppPaths::settingsFile());
    }

    void noFileMeansSQLite()
    {
        const auto s = DatabaseSettings::read();
        QVERIFY(s.ok());
        QCOMPARE(s->engine, DatabaseSettings::Engine::SQLite);
        QVERIFY(s->parameters.isEmpty());
    }

    // What a counter's [数据库] section selects: the engine, and the libpq
    // connection string the program hands on (empty: libpq's defaults and the
    // environment decide everything).
    void section_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("connection");

        QTest::newRow("other sections only") << QString() << false << QString();
        QTest::newRow("empty section") << QStringLiteral("[数据库]\n") << false << QString();
        QTest::newRow("sqlite, server kept for later")
            << QStringLiteral("[数据库]\nengine=SQLite\nhost=10.0.0.5\n") << false << QString();
        QTest::newRow("postgres, all from libpq")
            << QStringLiteral("[数据库]\nengine=postgresql\n") << true << QString();
        QTest::newRow("four keys")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nhost=10.0.0.5\nport=5433\ndbname=卡库\nuser=kasse\n")
            << true << QStringLiteral("host='10.0.0.5' port='5433' dbname='卡库' user='kasse'");
        QTest::newRow("database for dbname")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\ndatabase=cards\n") << true
            << QStringLiteral("dbname='cards'");
        QTest::newRow("conninfo with quoting")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nconninfo=host = db1  application_name='店 1\\'s' "
                              "sslmode=require\n")
            << true << QStringLiteral("host='db1' application_name='店 1\\'s' sslmode='require'");
        QTest::newRow("own keys win over conninfo")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nuser=kasse2\nconninfo=host=db1 user=kasse1\n") << true
            << QStringLiteral("host='db1' user='kasse2'");
        QTest::newRow("uri")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nconninfo=postgresql://kasse@10.0.0.5:5433/cards"
                              "?connect_timeout=5\n")
            << true
            << QStringLiteral("host='10.0.0.5' port='5433' dbname='cards' user='kasse' connect_timeout='5'");
        QTest::newRow("a primary and its standby")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nhost=10.0.0.5,10.0.0.6\nport=5432,5433\n"
                              "target_session_attrs=read-write\n")
            << true << QStringLiteral("host='10.0.0.5,10.0.0.6' port='5432,5433' target_session_attrs='read-write'");
        QTest::newRow("uri with two servers")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nconninfo=postgresql://kasse@10.0.0.5:5432,[::1]:5433/cards"
                              "?target_session_attrs=primary\n")
            << true
            << QStringLiteral("host='10.0.0.5,::1' dbname='cards' user='kasse' target_session_attrs='primary' "
                              "port='5432,5433'");
        QTest::newRow("uri with two servers, one port")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nconninfo=postgresql://db1,db2:6432/cards\n")
            << true << QStringLiteral("host='db1,db2' dbname='cards' port=',6432'");
        QTest::newRow("empty values are not given")
            << QStringLiteral("[数据库]\nengine=PostgreSQL\nhost=\nport=\ndbname=cards\n") << true
            << QStringLiteral("dbname='cards'");
    }

    void section()
    {
        QFETCH(QString, section);
        QFETCH(bool, postgres);
        QFETCH(QString, connection);
        writeSettings(("[程序参数]\n店铺名称=老王饭庄\nhost=x\n" + section).toUtf8());
        const auto s = DatabaseSettings::read();
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(s->engine == DatabaseSettings::Engine::PostgreSQL, postgres);
        QCOMPARE(s->connectionString(), connection);
    }

    // Where the reading connections go, and how many servers are named.
    void reading_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("standby");
        QTest::addColumn<int>("servers");
        QTest::newRow("by default where the saves go") << QStringLiteral("host=db1,db2\n") << false << 2;
        QTest::newRow("standby") << QStringLiteral("host=db1,db2,db3\n读取=standby\n") << true << 3;
        QTest::newRow("Standby, one server") << QStringLiteral("host=db1\n读取=Standby\n") << true << 1;
        QTest::newRow("primary") << QStringLiteral("conninfo=hostaddr=10.0.0.5,10.0.0.6\n读取=primary\n") << false << 2;
        QTest::newRow("libpq's default server") << QStringLiteral("dbname=cards\n") << false << 1;
    }

    void reading()
    {
        QFETCH(QString, section);
        QFETCH(bool, standby);
        QFETCH(int, servers);
        writeSettings(("[数据库]\nengine=PostgreSQL\n" + section).toUtf8());
        const auto s = DatabaseSettings::read();
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(s->reading == DatabaseSettings::Reading::Standby, standby);
        QCOMPARE(s->serverCount(), servers);
        // 读取 is the program's own: it never reaches libpq.
        QVERIFY(!s->connectionString().contains(QStringLiteral("读取")));
    }

    // A section written in GBK by an older editor reads the same.
    void gbkSection()
    {
        writeSettings(textcodec::encode(QStringLiteral("[数据库]\r\nengine=PostgreSQL\r\ndbname=卡库\r\n"),
                                        textcodec::Encoding::Gbk));
        const auto s = DatabaseSettings::read();
        QVERIFY(s.ok());
        QCOMPARE(s->parameter(QStringLiteral("dbname")), QStringLiteral("卡库"));
    }

    // Refused with a message that names what is wrong, so that no counter
    // quietly works on a database other than the one meant, and no password
    // sits in the settings file.
    void refused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("message");

        QTest::newRow("password key")
            << QStringLiteral("engine=PostgreSQL\npassword=geheim\n") << QStringLiteral("PGPASSWORD");
        QTest::newRow("password key under sqlite")
            << QStringLiteral("engine=SQLite\nPassword=geheim\n") << QStringLiteral(".pgpass");
        QTest::newRow("password in conninfo")
            << QStringLiteral("engine=PostgreSQL\nconninfo=host=db1 password=geheim\n") << QStringLiteral(".pgpass");
        QTest::newRow("password in uri")
            << QStringLiteral("engine=PostgreSQL\nconninfo=postgresql://kasse:geheim@db1/cards\n")
            << QStringLiteral(".pgpass");
        QTest::newRow("password in uri query")
            << QStringLiteral("engine=PostgreSQL\nconninfo=postgres://db1/cards?password=geheim\n")
            << QStringLiteral(".pgpass");
        QTest::newRow("connection string as dbname")
            << QStringLiteral("engine=PostgreSQL\ndbname=host=db1 password=geheim\n")
            << QStringLiteral("不能是连接串");
        QTest::newRow("unknown key")
            << QStringLiteral("engine=PostgreSQL\nhots=db1\n") << QStringLiteral("“hots”");
        QTest::newRow("unknown engine")
            << QStringLiteral("engine=MySQL\n") << QStringLiteral("“MySQL”");
        QTest::newRow("server without engine")
            << QStringLiteral("host=db1\n") << QStringLiteral("engine=PostgreSQL");
        QTest::newRow("port not a number")
            << QStringLiteral("engine=PostgreSQL\nport=54a\n") << QStringLiteral("“54a”");
        QTest::newRow("port out of range")
            << QStringLiteral("engine=PostgreSQL\nconninfo=port=70000\n") << QStringLiteral("“70000”");
        QTest::newRow("port list with a word")
            << QStringLiteral("engine=PostgreSQL\nhost=db1,db2\nport=5432,54a\n") << QStringLiteral("“54a”");
        QTest::newRow("saves sent to a standby")
            << QStringLiteral("engine=PostgreSQL\nhost=db1,db2\ntarget_session_attrs=prefer-standby\n")
            << QStringLiteral("读取=standby");
        QTest::newRow("saves sent to a read-only server")
            << QStringLiteral("engine=PostgreSQL\nconninfo=host=db1,db2 target_session_attrs=read-only\n")
            << QStringLiteral("“read-only”");
        QTest::newRow("a semicolon the driver would make a blank")
            << QStringLiteral("engine=PostgreSQL\nconninfo=host=db1 application_name='a;b'\n") << QStringLiteral("分号");
        QTest::newRow("reading from somewhere unknown")
            << QStringLiteral("engine=PostgreSQL\nhost=db1,db2\n读取=backup\n") << QStringLiteral("“backup”");
        QTest::newRow("unclosed quote")
            << QStringLiteral("engine=PostgreSQL\nconninfo=host='db1\n") << QStringLiteral("单引号");
        QTest::newRow("no equals sign")
            << QStringLiteral("engine=PostgreSQL\nconninfo=host db1\n") << QStringLiteral("“=”");
    }

    void refused()
    {
        QFETCH(QString, section);
        QFETCH(QString, message);
        writeSettings(("[数据库]\n" + section).toUtf8());
        const auto s = DatabaseSettings::read();
        QVERIFY(!s.ok());
        QVERIFY2(s.errorText().contains(message), qPrintable(s.errorText()));
        QVERIFY2(s.errorText().contains(QStringLiteral("[数据库]")), qPrintable(s.errorText()));
        QVERIFY2(!s.errorText().contains(QStringLiteral("geheim")), qPrintable(s.errorText()));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseSettings)
#include "tst_databasesettings.moc"
