/*
 * Drives the password-change window through its three password boxes and its confirm button,
 * against a test environment whose operator 0002 is stored with the password "Old pw" and logged
 * in. Each test gets a fresh environment, scripted dialog recorder and window in init, and cleanup
 * drops them in reverse order so the window goes before the environment it reads. Results are
 * judged by the messages the scripted dialogs recorded and by the password read back from the
 * operator store.
 */
#include "base/session.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "windows/operators/xiugaimimafrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestXiugaimima : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Txiugaimima> m_window;

    // The find result is unwrapped with value(), so this expects the operator id to exist in the
    // store.
    QString stored(const QString &id) { return OperatorStore::find(id).value()->password; }
    void fill(const QString &oldPassword, const QString &newPassword, const QString &again)
    {
        // The counter walks the three texts alongside the box names, so Edit2 gets the old
        // password, Edit3 the new one and Edit4 the repeat.
        int i = 0;
        for (const char *name : {"Edit2", "Edit3", "Edit4"}) {
            auto *box = ctl<QLineEdit>(m_window, name);
            const QString text = QStringList{oldPassword, newPassword, again}[i++];
            // Clearing first lets a second fill in the same test replace what an earlier fill
            // left, rather than append to it.
            box->clear();
            // Texts over 100 characters, such as the 10000-character password below, go in with
            // setText as a paste would; shorter ones are typed key by key.
            if (text.size() > 100)
                box->setText(text); // pasted
            else
                windowtest::typeText(box, text);
        }
    }
    void confirm() { QTest::mouseClick(ctl<QPushButton>(m_window, "BitBtn1"), Qt::LeftButton); }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        // The login below uses a different letter case from the stored password, so the rows of
        // checks show the old box is compared with the store, not with what was typed at login.
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银员"), QStringLiteral("Old pw"), {6});
        Session::logIn(QStringLiteral("0002"), QStringLiteral("OLD PW"));
        m_window = std::make_unique<Txiugaimima>();
        m_window->show();
        // FormShow fills Edit1 with the logged-in operator's id; changeAgainAndAdministrator calls
        // it again after a new login.
        m_window->FormShow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The window goes before the environment it was built against.
        m_window.reset();
        m_dialogs.reset();
        m_env.reset();
    }

    // The old password exactly as stored (no trimming, letter case counts),
    // then the two new ones alike; the old password is checked first.
    void checks_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("storedAfter");
        // Blanks around the new password are kept as typed and stored as they are.
        QTest::newRow("changed") << "Old pw" << " new 1 " << " new 1 " << "修改成功！" << "提示！" << " new 1 ";
        QTest::newRow("emptied") << "Old pw" << "" << "" << "修改成功！" << "提示！" << "";
        QTest::newRow("old in another case") << "OLD PW" << "n" << "n" << "旧密码不正确！" << "错误！" << "Old pw";
        QTest::newRow("old with a blank") << "Old pw " << "n" << "n" << "旧密码不正确！" << "错误！" << "Old pw";
        // Both checks would fail here, but only the old-password message appears, since that check
        // comes first.
        QTest::newRow("old wrong, new differ") << "x" << "a" << "b" << "旧密码不正确！" << "错误！" << "Old pw";
        // The two new entries differ only by a trailing blank, so the repeat is compared exactly
        // as well.
        QTest::newRow("new differ") << "Old pw" << "a" << "a " << "两次密码不一致！" << "错误！" << "Old pw";
    }
    void checks()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, again);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(QString, storedAfter);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("0002"));
        QVERIFY(!ctl<QLineEdit>(m_window, "Edit1")->isEnabled());
        for (const char *name : {"Edit2", "Edit3", "Edit4"})
            QCOMPARE(ctl<QLineEdit>(m_window, name)->echoMode(), QLineEdit::Password);
        fill(oldPassword, newPassword, again);
        confirm();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->messages[0].caption, caption);
        QCOMPARE(stored(QStringLiteral("0002")), storedAfter);
        // Operator 0001 must keep its empty password: the update touches only the logged-in
        // operator's row.
        QCOMPARE(stored(QStringLiteral("0001")), QString()); // nobody else's
        // Nothing is cleared; the login's password stays what was typed then.
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), oldPassword);
        QCOMPARE(Session::loginPassword(), QStringLiteral("OLD PW"));
    }

    // Twice in a row: the second change needs the password the first set.
    // The administrator without a password passes with an empty old box.
    void changeAgainAndAdministrator()
    {
        fill(QStringLiteral("Old pw"), QStringLiteral("second"), QStringLiteral("second"));
        confirm();
        // Nothing was refilled, so the old box still holds "Old pw", which no longer matches the
        // stored "second"; the second click reports the old-password error.
        confirm();
        QCOMPARE(m_dialogs->texts(), (QStringList{QStringLiteral("修改成功！"), QStringLiteral("旧密码不正确！")}));
        // A 10000-character password is stored whole.
        fill(QStringLiteral("second"), QString(10000, u'长'), QString(10000, u'长'));
        confirm();
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("修改成功！"));
        QCOMPARE(stored(QStringLiteral("0002")), QString(10000, u'长'));

        // After logging in as 0001, FormShow puts the new id in Edit1 and empties Edit2, which
        // still held "second".
        Session::logIn(QStringLiteral("0001"), QString());
        m_window->FormShow();
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("0001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QString());
        fill(QString(), QStringLiteral("admin"), QStringLiteral("admin"));
        confirm();
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("修改成功！"));
        QCOMPARE(stored(QStringLiteral("0001")), QStringLiteral("admin"));
    }

    // The operator was deleted meanwhile: the stored password reads as
    // empty, but no row changes, so no success is reported.
    void deletedOperatorIsNotReportedChanged()
    {
        // The row goes with raw SQL behind the window's back; an empty old box then matches the
        // password that reads as empty.
        TestEnv::exec(QStringLiteral("DELETE FROM \"操作员\" WHERE \"操作员\" = '0002'"));
        fill(QString(), QStringLiteral("n"), QStringLiteral("n"));
        confirm();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("密码没有修改：该操作人员已经不存在，或者密码刚被修改过，请重试！")});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        // Only the deleted row is gone; the failed update must not add one back.
        QCOMPARE(TestEnv::count(schema::kOperators), 1);
    }
};

QTEST_MAIN(TestXiugaimima)
#include "tst_xiugaimima.moc"
