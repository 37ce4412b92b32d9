// The main window on the database that myini.ini's [数据库] names: a section
// it cannot read, a server database that is not this system's, an empty one
// it makes; and backups, which on a server are the server's.

#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/apppaths.h"
#include "base/session.h"
#include "db/database.h"
#include "db/operatorstore.h"
#include "domain/maintenance/datamaintenance.h"
#include "lists/dm1frm.h"
#include "windows/shell/mainfrm.h"

#include "support/pgtestdb.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

class TestStartOnServer : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<ChildWindows> m_windows;

    void writeSection(const QString &section)
    {
        m_env->writeSettings((QStringLiteral("[程序参数]\n店铺名称=老王饭庄\n[数据库]\n") + section).toUtf8());
    }
    QString localFile() const { return AppPaths::databaseFile(); }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>(false);
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_dm = std::make_unique<TDM1>();
        m_windows = std::make_unique<ChildWindows>(*m_dm);
    }
    void cleanup()
    {
        m_windows.reset();
        m_dm.reset();
        m_dialogs.reset();
        Database::close();
        m_env.reset();
    }

    // A section the program cannot read ends the start with the reason; no
    // database file is made beside the executable meanwhile.
    void unreadableSectionEndsTheStart()
    {
        writeSection(QStringLiteral("engine=PostgreSQL\npassword=geheim\n"));
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(!main.prepare());
        QCOMPARE(m_dialogs->messages.size(), 1);
        const QString text = m_dialogs->messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("无法连接到指定的数据库！请重试！\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("PGPASSWORD")), qPrintable(text));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("错误"));
        QVERIFY(!QFile::exists(localFile()));
    }

    // A server database holding another program's table: refused with the
    // server's reason, untouched.
    void foreignServerDatabaseEndsTheStart()
    {
        VADAZORED_REQUIRE_POSTGRES();
        PgTestDatabase server;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("setup"));
            db.setConnectOptions(server.connectionString());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral(R"(CREATE TABLE "orders" ("id" int))")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        writeSection(QStringLiteral("engine=PostgreSQL\nconninfo=%1\n").arg(server.connectionString()));
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(!main.prepare());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 QStringLiteral("无法连接到指定的数据库！请重试！\n数据库中有不属于本系统的表“orders”"));
        QVERIFY(!QFile::exists(localFile()));
    }

    // An empty server database gets the tables, and the operator is told;
    // 数据备份 and 数据恢复 say that the server keeps the backups and ask
    // for no file; the close makes no backup and asks nothing more.
    void emptyServerDatabaseIsMadeAndBackupsAreTheServers()
    {
        VADAZORED_REQUIRE_POSTGRES();
        PgTestDatabase server;
        writeSection(QStringLiteral("engine=PostgreSQL\nconninfo=%1\n").arg(server.connectionString()));
        auto main = std::make_unique<TMAIN>(commandtable::table(), *m_windows);
        m_windows->setMainWindow(main.get());
        QVERIFY(main->prepare());
        QVERIFY(Database::onServer());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY2(m_dialogs->messages[0].text.startsWith(QStringLiteral("服务器上的数据库是空的")),
                 qPrintable(m_dialogs->messages[0].text));
        QVERIFY(m_dialogs->messages[0].text.contains(server.name()));
        QCOMPARE(OperatorStore::all().value().size(), 1);
        QVERIFY(!QFile::exists(localFile()));

        main->ensureInterface();
        Session::logIn(QStringLiteral("0001"), QString());
        OperatorRecord all;
        all.flags.fill(true);
        main->applyPermissions(all);
        main->show();
        m_dialogs->messages.clear();
        main->invoke(QStringLiteral("数据备份"));
        main->invoke(QStringLiteral("数据恢复"));
        QVERIFY(m_dialogs->fileRequests.isEmpty());
        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(m_dialogs->messages[0].text, DataMaintenance::kServerKeepsBackups);
        QCOMPARE(m_dialogs->messages[1].caption, QStringLiteral("数据恢复"));

        m_dialogs->messages.clear();
        m_dialogs->answers = {ui::Answer::Ok};
        QVERIFY(main->close());
        QCOMPARE(m_dialogs->messages.size(), 1); // the exit question alone
        QVERIFY(!QFile::exists(DataMaintenance::automaticTarget(QDate::currentDate())));
        main.reset();
    }
};

QTEST_MAIN(TestStartOnServer)
#include "tst_startonserver.moc"
