#include "db/operatorstore.h"

#include "support/testenv.h"

#include <QTest>

class TestOperatorStore : public QObject {
    Q_OBJECT
private slots:
    // Every test once per engine.
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
    }

    // The password changes only where the stored one is still the old
    // password, exactly: another counter's change in between, another letter
    // case or a deleted operator change nothing. No stored value counts as
    // an empty password.
    void passwordChangesOnlyFromTheOldPassword()
    {
        TestEnv env;
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银员"), QStringLiteral(" Ab "), {});
        TestEnv::exec(QStringLiteral("UPDATE \"操作员\" SET \"密码\" = NULL WHERE \"操作员\" = '0001'"));
        const auto password = [](const QString &id) { return OperatorStore::find(id).value()->password; };

        QCOMPARE(OperatorStore::changePassword(QStringLiteral("0002"), QStringLiteral("Ab"), QStringLiteral("x")).value(), 0);
        QCOMPARE(OperatorStore::changePassword(QStringLiteral("0002"), QStringLiteral(" ab "), QStringLiteral("x")).value(), 0);
        QCOMPARE(password(QStringLiteral("0002")), QStringLiteral(" Ab "));
        QCOMPARE(OperatorStore::changePassword(QStringLiteral("0002"), QStringLiteral(" Ab "), QStringLiteral(" new ")).value(), 1);
        QCOMPARE(password(QStringLiteral("0002")), QStringLiteral(" new "));
        // Changed meanwhile from elsewhere: the old password no longer holds.
        QCOMPARE(OperatorStore::changePassword(QStringLiteral("0002"), QStringLiteral(" Ab "), QStringLiteral("y")).value(), 0);
        QCOMPARE(password(QStringLiteral("0002")), QStringLiteral(" new "));

        QCOMPARE(OperatorStore::changePassword(QStringLiteral("0001"), QString(), QStringLiteral("admin")).value(), 1);
        QCOMPARE(password(QStringLiteral("0001")), QStringLiteral("admin"));
        QCOMPARE(OperatorStore::changePassword(QStringLiteral("0009"), QString(), QStringLiteral("x")).value(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOperatorStore)
#include "tst_operatorstore.moc"
