// The payment and recharge windows on a shared database server whose line
// breaks: the action that meets the break says so, and the next action,
// from whichever window, works on a new line. A line the server closed while
// the counter stood idle is made again by the next action itself.

#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "lists/dm1frm.h"
#include "windows/transactions/chongzhifrm.h"
#include "windows/transactions/mimafrm.h"
#include "windows/transactions/xiaofeifrm.h"

#include "support/controls.h"
#include "support/dropproxy.h"
#include "support/pgtestdb.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using windowtest::readerSwipes;

namespace {

// The administrator at the server ends the program's session, as a server
// restart or a broken line does.
void cutTheLine(const QString &connectionString)
{
    const qint64 session = TestEnv::scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    const QString name = QStringLiteral("administrator");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(connectionString);
        if (!db.open())
            qFatal("administrator: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(session)))
            qFatal("%s", qPrintable(q.lastError().text()));
        // Wait until the session's process has ended, its line closed.
        QTRY_VERIFY_WITH_TIMEOUT(PgTestDatabase::sessionProcessGone(session), 60000);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

class TestServerLine : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Tmima> m_mima;
    std::unique_ptr<TDM1> m_dm;

    template <typename Window>
    std::unique_ptr<Window> open()
    {
        std::unique_ptr<Window> window;
        if constexpr (std::is_same_v<Window, Txiaofei>)
            window = std::make_unique<Window>(*m_dm, m_mima.get());
        else
            window = std::make_unique<Window>(*m_dm);
        window->show();
        window->FormShow();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("window not shown");
        QApplication::setActiveWindow(window.get());
        return window;
    }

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
        m_dialogs = std::make_unique<ScriptedDialogs>();
        Session::logIn(QStringLiteral("0001"), QString());
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"), QStringLiteral("王芳"));
        m_mima = std::make_unique<Tmima>();
        m_dm = std::make_unique<TDM1>();
    }
    void cleanup()
    {
        m_dm.reset();
        m_mima.reset();
        m_dialogs.reset();
        m_env.reset();
    }

    void aWindowOpenedAgainWorksOnANewLine_data()
    {
        QTest::addColumn<bool>("rechargeWindowNext");
        QTest::newRow("payment window again") << false;
        QTest::newRow("recharge window next") << true;
    }
    // The line breaks while a swipe's lookup is on its way to the server.
    void aWindowOpenedAgainWorksOnANewLine()
    {
        QFETCH(bool, rechargeWindowNext);
        const DatabaseSettings direct = m_env->settings();
        DropProxy proxy(direct.parameter(QStringLiteral("host")), direct.parameter(QStringLiteral("port")).toUShort());
        QVERIFY(proxy.ok());
        DatabaseSettings relayed = direct;
        for (auto &[keyword, value] : relayed.parameters) {
            if (keyword == QLatin1String("port"))
                value = QString::number(proxy.port());
        }
        relayed.parameters.append({QStringLiteral("sslmode"), QStringLiteral("disable")});
        QVERIFY(Database::open(relayed).ok());
        {
            auto window = open<Txiaofei>();
            readerSwipes(QStringLiteral("8001"));
            QCOMPARE(ctl<QLineEdit>(window, "Edit7")->text(), QStringLiteral("50"));
            proxy.dropAfter(QByteArrayLiteral("8001"), DropProxy::Cut::AfterPassingOn);
            readerSwipes(QStringLiteral("8001"));
            QVERIFY(proxy.dropped());
            QCOMPARE(m_dialogs->messages.size(), 1); // the break, said once
            QVERIFY2(m_dialogs->lastText().startsWith(QStringLiteral("与数据库服务器的连接断开了")), qPrintable(m_dialogs->lastText()));
            m_dialogs->clear();
            window->close();
        }
        if (rechargeWindowNext) {
            auto window = open<Tchongzhi>();
            readerSwipes(QStringLiteral("8001"));
            QCOMPARE(m_dialogs->texts(), QStringList());
            QCOMPARE(ctl<QLineEdit>(window, "Edit3")->text(), QStringLiteral("50"));
        } else {
            auto window = open<Txiaofei>();
            readerSwipes(QStringLiteral("8001"));
            QCOMPARE(m_dialogs->texts(), QStringList());
            QCOMPARE(ctl<QLineEdit>(window, "Edit7")->text(), QStringLiteral("50"));
        }
    }

    // The server ended the session while the window stood idle (restarted,
    // or a standby took over): the next swipe sees the closed line, makes
    // it again and shows the card, with nothing to say.
    void aLineClosedWhileIdleIsMadeAgainAtOnce()
    {
        auto window = open<Txiaofei>();
        readerSwipes(QStringLiteral("8001"));
        QCOMPARE(ctl<QLineEdit>(window, "Edit7")->text(), QStringLiteral("50"));
        const qint64 session = TestEnv::scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        cutTheLine(m_env->where());
        ctl<QLineEdit>(window, "Edit7")->clear();
        readerSwipes(QStringLiteral("8001"));
        QCOMPARE(m_dialogs->texts(), QStringList());
        QCOMPARE(ctl<QLineEdit>(window, "Edit7")->text(), QStringLiteral("50"));
        QVERIFY(TestEnv::scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != session);
    }
};

QTEST_MAIN(TestServerLine)
#include "tst_serverline.moc"
