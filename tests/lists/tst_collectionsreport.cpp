#include "base/money.h"
#include "lists/collectionsreport.h"
#include "lists/dm1frm.h"
#include "lists/memorylistmodel.h"

#include "support/journalfixture.h"
#include "support/listtexts.h"
#include "support/testenv.h"

#include <QLocale>
#include <QTest>

using journalfixture::Collection;

namespace {

const QString kNew = QStringLiteral("新卡充值");
const QString kOld = QStringLiteral("旧卡充值");

// Collections around 2024-06-01: the days before and after today, the month
// and the year, by three operators.
QList<Collection> collectionsAround()
{
    return {
        {"0002", kOld, "2024-06-01", "09:00:00", 100000, "a"},
        {"0001", kNew, "2024-06-01", "08:00:00", 500000, "b"},
        {"0002", kNew, "2024-06-01", "07:00:00", 250000, "c"},
        {"0001", kOld, "2024-06-01", "10:00:00", -70000, "删除储值卡"},
        {"0003", kNew, "2024-05-31", "23:59:59", 10000, "d"},
        {"0003", kOld, "2024-06-02", "00:00:01", 20000, "e"},
        {"0001", kNew, "2024-06-30", "12:00:00", 30000, "f"},
        {"0002", kNew, "2024-07-01", "12:00:00", 40000, "g"},
        {"0002", kOld, "2024-01-01", "12:00:00", 50000, "h"},
        {"0001", kNew, "2023-12-31", "12:00:00", 60000, "i"},
        {"0003", kNew, "2024-12-31", "12:00:00", 70000, "j"},
    };
}

} // namespace

class TestCollectionsReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
    }

    void periods_data()
    {
        QTest::addColumn<int>("period"); // 0 today, 1 month, 2 year, 3 range of days, 4 range of months
        QTest::addColumn<QStringList>("remarks"); // the detail, in its order
        QTest::addColumn<QStringList>("totals");  // operator:total
        QTest::addColumn<QString>("grandTotal");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // Each category before the next, each by day, a day's rows as booked.
        QTest::newRow("当天") << 0 << QStringList{"b", "c", "a", "删除储值卡"}
                            << QStringList{"0001:43", "0002:35"} << "78" << "当天" << "当天";
        QTest::newRow("本月") << 1 << QStringList{"b", "c", "f", "a", "删除储值卡", "e"}
                            << QStringList{"0001:46", "0002:35", "0003:2"} << "83" << "本月" << "本月";
        QTest::newRow("本年") << 2 << QStringList{"d", "b", "c", "f", "g", "j", "h", "a", "删除储值卡", "e"}
                            << QStringList{"0001:46", "0002:44", "0003:10"} << "100" << "本年" << "本年";
        QTest::newRow("区间") << 3 << QStringList{"d", "b", "c", "a", "删除储值卡"}
                            << QStringList{"0001:43", "0002:35", "0003:1"} << "79"
                            << QLocale().toString(QDate(2024, 5, 31), QLocale::ShortFormat)
                            << QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat);
        // Months: read in the table's order rather than through the index on
        // 日期, the same rows in the same order.
        QTest::newRow("区间 of months") << 4 << QStringList{"d", "b", "c", "h", "a", "删除储值卡"}
                                     << QStringList{"0001:43", "0002:40", "0003:1"} << "84"
                                     << QLocale().toString(QDate(2024, 1, 1), QLocale::ShortFormat)
                                     << QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat);
    }
    void periods()
    {
        QFETCH(int, period);
        QFETCH(QStringList, remarks);
        QFETCH(QStringList, totals);
        QFETCH(QString, grandTotal);
        QFETCH(QString, start);
        QFETCH(QString, end);
        TestEnv env;
        TDM1 dm;
        journalfixture::insert(collectionsAround());
        const QDate today(2024, 6, 1);
        const collections::Period p = period == 0   ? collections::today(today)
                                      : period == 1 ? collections::thisMonth(today)
                                      : period == 2 ? collections::thisYear(today)
                                      : period == 3 ? collections::range(QDate(2024, 5, 31), today)
                                                    : collections::range(QDate(2024, 1, 1), today);
        QCOMPARE(p.startText, start);
        QCOMPARE(p.endText, end);
        auto read = collections::read(p);
        QVERIFY2(read.ok(), qPrintable(read.errorText()));
        QVERIFY(read.value());
        collections::show(dm, std::move(*read.value()));
        QCOMPARE(listtexts::column(*dm.ADOQuery11, 5), remarks);
        QStringList listedTotals;
        for (int r = 0; r < dm.ADOQuery6->rowCount(); ++r)
            listedTotals << dm.ADOQuery6->text(r, 0) + u':' + dm.ADOQuery6->text(r, 1);
        QCOMPARE(listedTotals, totals);
        // The three agree: the totals' footer, the detail's footer, jine.
        QCOMPARE(dm.ADOQuery6->footerText(1), grandTotal);
        QCOMPARE(dm.ADOQuery11->footerText(4), grandTotal);
        QCOMPARE(dm.ADOQuery14->text(0, 0), grandTotal);
        QCOMPARE(dm.ADOQuery11->footerText(1), QString::number(remarks.size()));
        QCOMPARE(dm.ADOQuery11->footerText(0), QStringLiteral("合计笔数"));
        QCOMPARE(dm.ADOQuery11->footerText(3), QStringLiteral("合计金额"));
        QCOMPARE(dm.ADOQuery6->footerText(0), QStringLiteral("总金额"));
        QCOMPARE(dm.ADOQuery6->title(0), QStringLiteral("操作员"));
        QCOMPARE(dm.ADOQuery6->title(1), QStringLiteral("金额"));
        // The same period again gives the same lists.
        auto again = collections::read(p);
        QVERIFY(again.ok());
        collections::show(dm, std::move(*again.value()));
        QCOMPARE(listtexts::column(*dm.ADOQuery11, 5), remarks);
    }

    void monthEnds()
    {
        // The last day of a month of 31, 30 and 29 days belongs to it; the
        // first day of the next does not.
        TestEnv env;
        journalfixture::insert({{"0001", kNew, "2024-02-29", "12:00:00", 10000, "leap"},
                                {"0001", kNew, "2024-03-01", "12:00:00", 10000, "march"},
                                {"0001", kNew, "2024-01-31", "12:00:00", 10000, "january"}});
        auto february = collections::read(collections::thisMonth(QDate(2024, 2, 10)));
        QVERIFY(february.ok());
        QCOMPARE(february.value()->detail.size(), size_t(6));
        QCOMPARE(february.value()->detail[5].toString(), QStringLiteral("leap"));
    }

    void nothingCollected()
    {
        TestEnv env;
        TDM1 dm;
        journalfixture::insert(collectionsAround());
        auto read = collections::read(collections::today(QDate(2024, 6, 3)));
        QVERIFY(read.ok());
        QVERIFY(!read.value()->grandTotal);
        collections::show(dm, std::move(*read.value()));
        QCOMPARE(dm.ADOQuery6->rowCount(), 0);
        QCOMPARE(dm.ADOQuery11->rowCount(), 0);
        QCOMPARE(dm.ADOQuery11->footerText(1), QStringLiteral("0"));
        QCOMPARE(dm.ADOQuery11->footerText(4), QStringLiteral("0"));
        QVERIFY(!dm.ADOQuery14->value(0, 0).isValid());
    }

    void everythingWithoutPeriod()
    {
        TestEnv env;
        journalfixture::insert(collectionsAround());
        auto read = collections::read(collections::everything());
        QVERIFY(read.ok());
        QCOMPARE(read.value()->detail.size(), size_t(6 * collectionsAround().size()));
        QCOMPARE(read.value()->grandTotal, std::optional<Money>(Money::fromUnits(1060000)));
        QVERIFY(collections::everything().startText.isEmpty());
    }

    void aFailingStatementGivesNoResults()
    {
        // The totals read fine; the detail cannot: nothing of the period is
        // given, so that nothing can show half of it.
        TestEnv env;
        journalfixture::insert(collectionsAround());
        TestEnv::exec(QStringLiteral(R"(ALTER TABLE "收款记录" RENAME COLUMN "备注" TO "说明")"));
        auto read = collections::read(collections::today(QDate(2024, 6, 1)));
        QVERIFY(!read.ok());
        QVERIFY2(read.errorText().contains(QStringLiteral("备注")), qPrintable(read.errorText()));
    }

    void findAndNoSortInMemory()
    {
        TestEnv env;
        TDM1 dm;
        journalfixture::insert(collectionsAround());
        auto read = collections::read(collections::thisYear(QDate(2024, 6, 1)));
        collections::show(dm, std::move(*read.value()));
        MemoryListModel *detail = dm.ADOQuery11;
        QVERIFY(!detail->isSortable());
        QVERIFY(detail->toggleSort(0, false).ok());
        QVERIFY(detail->sortKeys().isEmpty());
        using M = ListModel;
        M::FindRequest r{QStringLiteral("0003"), 0, M::Match::WholeField, M::Direction::Down, false};
        QCOMPARE(detail->find(r, -1).value(), std::optional<int>(0));
        QCOMPARE(detail->find(r, 0).value(), std::optional<int>(5));
        QCOMPARE(detail->find(r, 9).value(), std::optional<int>());
        r.direction = M::Direction::Up;
        QCOMPARE(detail->find(r, 9).value(), std::optional<int>(5));
        r.direction = M::Direction::All;
        QCOMPARE(detail->find(r, 9).value(), std::optional<int>(0));
        // Days and amounts as shown.
        r = {QLocale().toString(QDate(2024, 12, 31), QLocale::ShortFormat), -1, M::Match::WholeField, M::Direction::Down, false};
        QCOMPARE(detail->find(r, -1).value(), std::optional<int>(5));
        r = {QStringLiteral("-7"), 4, M::Match::WholeField, M::Direction::Down, false};
        QCOMPARE(detail->find(r, -1).value(), std::optional<int>(8));
    }
};

QTEST_MAIN(TestCollectionsReport)
#include "tst_collectionsreport.moc"
