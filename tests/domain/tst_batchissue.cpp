#include "base/clock.h"
#include "base/session.h"
#include "db/schema.h"
#include "domain/cards/batchissue.h"

#include "support/testenv.h"

#include <QTest>

namespace {

BatchForm batch(const QString &prefix, const QString &start, const QString &count, const QString &suffix = QString())
{
    BatchForm f;
    f.prefix = prefix;
    f.suffix = suffix;
    f.start = start;
    f.count = count;
    f.name = QStringLiteral("王五");
    f.sex = QStringLiteral("女");
    f.organisation = QStringLiteral("二车间");
    f.firstRecharge = QStringLiteral("100");
    f.received = QStringLiteral("80");
    f.password = QStringLiteral("Pw1");
    f.passwordAgain = QStringLiteral("Pw1");
    f.remark = QStringLiteral("团购");
    return f;
}

int rowsWritten()
{
    return TestEnv::count(schema::kCards) + TestEnv::count(schema::kJournal) + TestEnv::count(schema::kCollections);
}

QStringList numbersInTable()
{
    QStringList numbers;
    const int n = TestEnv::count(schema::kCards);
    for (int i = 0; i < n; ++i)
        numbers << TestEnv::scalar(R"(SELECT "卡号" FROM "卡信息" ORDER BY "id" LIMIT 1 OFFSET ?)", {i}).toString();
    return numbers;
}

} // namespace

class TestBatchIssue : public QObject {
    Q_OBJECT
private slots:
    // Every test once per engine.
    void initTestCase_data() { TestEnv::addEngineRows(); }

    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        Session::logIn(QStringLiteral("0003"), QString());
        Clock::setFixedForTesting(QDateTime(QDate(2024, 7, 8), QTime(10, 11, 12)));
    }
    void cleanup() { Clock::setFixedForTesting({}); }

    void cardNumbers_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<qlonglong>("number");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("card");
        QTest::newRow("padded to the start's width") << "VIP" << 98LL << 4 << "" << "VIP0098";
        QTest::newRow("past the width in full") << "VIP" << 10000LL << 4 << "" << "VIP10000";
        QTest::newRow("prefix and suffix trimmed") << " A\t" << 7LL << 3 << " B " << "A007B";
        QTest::newRow("no prefix, no padding") << "" << 100LL << 2 << "" << "100";
        QTest::newRow("zero") << "" << 0LL << 1 << "" << "0";
        QTest::newRow("largest") << "" << 2147483647LL << 12 << "x" << "002147483647x";
    }
    void cardNumbers()
    {
        QFETCH(QString, prefix);
        QFETCH(qlonglong, number);
        QFETCH(int, width);
        QFETCH(QString, suffix);
        QFETCH(QString, card);
        QCOMPARE(BatchIssue::cardNumber(prefix, number, width, suffix), card);
    }

    // Three cards: each card row with the shared holder data, a journal row
    // per card with both amounts, one collections row of received × count.
    void writesTheRowsOfTheBatch()
    {
        TestEnv env;
        const auto issued = BatchIssue::issue(batch(QStringLiteral("VIP"), QStringLiteral("0098"), QStringLiteral("3")), {});
        QVERIFY2(issued.ok(), qPrintable(issued.errorText()));
        QCOMPARE(issued.value(), BatchIssue::Outcome::Issued);

        QCOMPARE(numbersInTable(), (QStringList{"VIP0098", "VIP0099", "VIP0100"}));
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "金额" = 1000000 AND "使用单位" = '二车间'
                                     AND "姓名" = '王五' AND "性别" = '女' AND "密码" = 'Pw1' AND "备注" = '团购')").toInt(), 3);

        QCOMPARE(TestEnv::count(schema::kJournal), 3);
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "流水" j JOIN "卡信息" c ON c."卡号" = j."卡号"
                                     WHERE j."金额" = 1000000 AND j."实收金额" = 800000 AND j."操作类别" = '新卡充值'
                                     AND j."姓名" = '王五' AND j."性别" = '女' AND j."使用单位" = '二车间' AND j."备注" = '团购'
                                     AND j."日期" = '2024-07-08' AND j."时间" = '10:11:12' AND j."经手人" = '0003')").toInt(), 3);

        QCOMPARE(TestEnv::count(schema::kCollections), 1);
        QCOMPARE(TestEnv::scalar(R"(SELECT "金额" || '|' || "类别" || '|' || "备注" || '|' || "日期" || '|' || "时间" || '|' || "经手人" FROM "收款记录")").toString(),
                 QStringLiteral("2400000|新卡充值|团购|2024-07-08|10:11:12|0003"));
    }

    // More cards than one statement writes, the last statement partly full:
    // every number once, in order, each card with its own journal row.
    void aBatchAcrossManyStatements()
    {
        TestEnv env;
        const QString start = QStringLiteral("0999");
        const int count = 613;
        QList<std::pair<qint64, qint64>> reports;
        const auto issued = BatchIssue::issue(batch(QStringLiteral("N"), start, QString::number(count)),
                                              [&](qint64 written, qint64 next) {
                                                  reports.append({written, next});
                                                  return true;
                                              });
        QVERIFY2(issued.ok(), qPrintable(issued.errorText()));

        const QStringList numbers = numbersInTable();
        QCOMPARE(numbers.size(), count);
        for (int k = 0; k < count; ++k)
            QCOMPARE(numbers[k], QStringLiteral("N%1").arg(999 + k, 4, 10, QLatin1Char('0')));
        QCOMPARE(TestEnv::count(schema::kJournal), count);
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(DISTINCT j."卡号") FROM "流水" j JOIN "卡信息" c ON c."卡号" = j."卡号")").toInt(), count);
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "姓名" = '王五' AND "密码" = 'Pw1')").toInt(), count);
        QCOMPARE(TestEnv::scalar(R"(SELECT "金额" FROM "收款记录")").toLongLong(), 800000LL * count);
        // Below a whole progress step: one report, after the last card, with
        // the number after the last.
        QCOMPARE(reports, (QList<std::pair<qint64, qint64>>{{count, 999 + count}}));
    }

    void progressAndCancel()
    {
        TestEnv env;
        QList<std::pair<qint64, qint64>> reports;
        auto issued = BatchIssue::issue(batch(QString(), QStringLiteral("1"), QStringLiteral("2500")),
                                        [&](qint64 written, qint64 next) {
                                            reports.append({written, next});
                                            return true;
                                        });
        QVERIFY(issued.ok());
        QCOMPARE(reports, (QList<std::pair<qint64, qint64>>{{1000, 1001}, {2000, 2001}, {2500, 2501}}));
        QCOMPARE(TestEnv::count(schema::kCards), 2500);

        // Cancelled at the second report: nothing of this batch stays.
        TestEnv fresh;
        reports.clear();
        issued = BatchIssue::issue(batch(QString(), QStringLiteral("1"), QStringLiteral("2500")),
                                   [&](qint64 written, qint64 next) {
                                       reports.append({written, next});
                                       return written < 2000;
                                   });
        QVERIFY(issued.ok());
        QCOMPARE(issued.value(), BatchIssue::Outcome::Cancelled);
        QCOMPARE(reports.size(), 2);
        QCOMPARE(rowsWritten(), 0);
        // Cancelled at the very last report, too.
        issued = BatchIssue::issue(batch(QString(), QStringLiteral("1"), QStringLiteral("2500")),
                                   [](qint64 written, qint64) { return written < 2500; });
        QCOMPARE(issued.value(), BatchIssue::Outcome::Cancelled);
        QCOMPARE(rowsWritten(), 0);
    }

    void countZeroBooksOnlyTheCollection()
    {
        TestEnv env;
        bool reported = false;
        const auto issued = BatchIssue::issue(batch(QString(), QStringLiteral("5"), QStringLiteral("0")),
                                              [&](qint64, qint64) { return reported = true; });
        QVERIFY(issued.ok());
        QCOMPARE(issued.value(), BatchIssue::Outcome::Issued);
        QVERIFY(!reported);
        QCOMPARE(TestEnv::count(schema::kCards), 0);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(TestEnv::scalar(R"(SELECT "金额" FROM "收款记录")").toLongLong(), 0LL);
    }

    // A number already in use, in the first statement or after several have
    // been written: the whole batch goes back.
    // The message names the first number of the batch that a card holds.
    void aNumberInUseRollsTheWholeBatchBack_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("named");
        QTest::newRow("second card") << QStringList{"VIP0099"} << "VIP0099";
        QTest::newRow("in the third statement") << QStringList{"VIP0700"} << "VIP0700";
        QTest::newRow("two in one statement") << QStringList{"VIP0130", "VIP0120"} << "VIP0120";
        QTest::newRow("in another letter case") << QStringList{"vip0655"} << "VIP0655";
    }
    void aNumberInUseRollsTheWholeBatchBack()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, named);
        TestEnv env;
        for (const QString &number : taken)
            TestEnv::addCard(number, QStringLiteral("7"));
        const auto issued = BatchIssue::issue(batch(QStringLiteral("VIP"), QStringLiteral("0098"), QStringLiteral("900")), {});
        QVERIFY(!issued.ok());
        QCOMPARE(issued.errorText(), QStringLiteral("卡号“%1”已经存在，本批次的卡一张也没有发出。").arg(named));
        QCOMPARE(rowsWritten(), int(taken.size()));

        // The connection is fine afterwards: a batch beside the taken number.
        QVERIFY(BatchIssue::issue(batch(QStringLiteral("VIP"), QStringLiteral("0001"), QStringLiteral("97")), {}).ok());
        QCOMPARE(TestEnv::count(schema::kCards), 97 + int(taken.size()));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        using F = BatchRefusal::Focus;
        QTest::newRow("start first") << "" << "" << "" << "" << "x" << BatchIssue::kStartMissing << int(F::Start);
        QTest::newRow("count") << "1" << "" << "" << "" << "x" << BatchIssue::kCountMissing << int(F::Count);
        QTest::newRow("negative count") << "1" << "-5" << "" << "" << "x" << BatchIssue::kCountNegative << int(F::Count);
        QTest::newRow("first recharge") << "1" << "5" << "" << "" << "x" << BatchIssue::kFirstRechargeMissing << int(F::FirstRecharge);
        QTest::newRow("received") << "1" << "5" << "9" << "" << "x" << BatchIssue::kReceivedMissing << int(F::Received);
        QTest::newRow("passwords") << "1" << "5" << "9" << "9" << "pw1" << BatchIssue::kPasswordsDiffer << int(F::Password);
        QTest::newRow("all given") << "1" << "5" << "9" << "9" << "Pw1" << QString() << 0;
        QTest::newRow("minus zero is zero") << "1" << "-0" << "9" << "9" << "Pw1" << QString() << 0;
        QTest::newRow("not a whole number is left to the batch") << "1" << "-2.5" << "9" << "9" << "Pw1" << QString() << 0;
    }
    void checks()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QString, first);
        QFETCH(QString, received);
        QFETCH(QString, again);
        QFETCH(QString, message);
        QFETCH(int, focus);
        BatchForm f = batch(QString(), start, count);
        f.firstRecharge = first;
        f.received = received;
        f.passwordAgain = again;
        const std::optional<BatchRefusal> refusal = BatchIssue::check(f);
        QCOMPARE(refusal.has_value(), !message.isEmpty());
        if (refusal) {
            QCOMPARE(refusal->message, message);
            QCOMPARE(int(refusal->focus), focus);
        }
    }

    // What cannot be read or lies past the card numbers' range is refused
    // with a clear message, and nothing is written.
    void plans_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("error"); // empty: the batch is planned
        QTest::addColumn<qlonglong>("total");
        QTest::newRow("last number exactly the largest") << "2147483646" << "2" << "80" << "" << 1600000LL;
        QTest::newRow("last number past the largest") << "2147483647" << "2" << "80" << "最后一张卡" << 0LL;
        QTest::newRow("start past the largest") << "2147483648" << "1" << "80" << "超出范围" << 0LL;
        QTest::newRow("very long start") << "99999999999999999999999" << "1" << "80" << "超出范围" << 0LL;
        QTest::newRow("count past the largest") << "0" << "2147483648" << "80" << "超出范围" << 0LL;
        QTest::newRow("count not whole") << "1" << "2.5" << "80" << "不是有效的整数" << 0LL;
        QTest::newRow("minus after the digits") << "1" << "5-" << "80" << "不是有效的整数" << 0LL;
        QTest::newRow("received not an amount") << "1" << "2" << "8.0.0" << "8.0.0" << 0LL;
        QTest::newRow("total beyond money") << "0" << "2147483647" << "9999999999" << "超出" << 0LL;
        QTest::newRow("decimals exact") << "1" << "3" << "0.0001" << "" << 3LL;
    }
    void plans()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QString, received);
        QFETCH(QString, error);
        QFETCH(qlonglong, total);
        BatchForm f = batch(QString(), start, count);
        f.received = received;
        const auto planned = BatchIssue::plan(f);
        QCOMPARE(planned.ok(), error.isEmpty());
        if (!error.isEmpty()) {
            QVERIFY2(planned.errorText().contains(error), qPrintable(planned.errorText()));
            TestEnv env;
            QVERIFY(!BatchIssue::issue(f, {}).ok());
            QCOMPARE(rowsWritten(), 0);
        } else {
            QCOMPARE(planned->total.units(), total);
        }
    }
};

QTEST_MAIN(TestBatchIssue)
#include "tst_batchissue.moc"
