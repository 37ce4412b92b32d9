// The payment and recharge windows on a shared database server whose line
// breaks: the action that meets the break says so, and the next action,
// from whichever window, works on a new line.

#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "lists/dm1frm.h"
#include "windows/transactions/chongzhifrm.h"
#include "windows/transactions/mimafrm.h"
#include "windows/transactions/xiaofeifrm.h"

#include "support/controls.h"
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
        // Wait until the session is really gone.
        QTRY_VERIFY([&] {
            QSqlQuery left(db);
            left.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(session));
            return left.next() && left.value(0).toInt() == 0;
        }());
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
    void aWindowOpenedAgainWorksOnANewLine()
    {
        QFETCH(bool, rechargeWindowNext);
        {
            auto window = open<Txiaofei>();
            readerSwipes(QStringLiteral("8001"));
            QCOMPARE(ctl<QLineEdit>(window, "Edit7")->text(), QStringLiteral("50"));
            cutTheLine(m_env->where());
            readerSwipes(QStringLiteral("8001"));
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
};

QTEST_MAIN(TestServerLine)
#include "tst_serverline.moc"
