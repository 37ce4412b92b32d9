#include "lists/cardlists.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/quicksearch.h"

#include "support/listtexts.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

void addCards()
{
    TestEnv::addCard("1001", "37.5", "王小明", "", "男", "一车间", "");
    TestEnv::addCard("1002", "100", "李红", "", "女", "二车间", "50%折扣");
}

} // namespace

class TestQuickSearch : public QObject {
    Q_OBJECT
private slots:
    void quickSearchRunsOnTheSharedPickList()
    {
        TestEnv env;
        TDM1 dm;
        addCards();
        QuickSearch payment(QStringLiteral("ComboBox1"), QStringLiteral("Edit8"), QStringLiteral("BitBtn3"), false);
        QuickSearch recharge(QStringLiteral("ComboBox1"), QStringLiteral("Edit8"), QStringLiteral("BitBtn2"), true);
        QCOMPARE(payment.title(), QStringLiteral("快速查找"));
        payment.prepare();
        QCOMPARE(payment.fieldChooser->count(), 5);
        QCOMPARE(payment.fieldChooser->currentText(), QStringLiteral("姓名"));
        QVERIFY(payment.searchText->text().isEmpty());

        QSignalSpy paymentAsked(&payment, &QuickSearch::searchRequested);
        QSignalSpy rechargeAsked(&recharge, &QuickSearch::searchRequested);
        QTest::keyClick(payment.searchText, Qt::Key_Return);
        QTest::keyClick(recharge.searchText, Qt::Key_Return);
        QCOMPARE(paymentAsked.count(), 0);
        QCOMPARE(rechargeAsked.count(), 1);
        payment.findButton->click();
        QCOMPARE(paymentAsked.count(), 1);

        payment.fieldChooser->setEditText(QStringLiteral("使用单位"));
        payment.searchText->setText(QStringLiteral("二"));
        QVERIFY(payment.runOn(dm.ADOQuery9).ok());
        QCOMPARE(listtexts::column(*dm.ADOQuery9, 0), QStringList{"1002"});
        QCOMPARE(dm.ADOQuery5->rowCount(), 0); // the new card window's list is another one

        payment.fieldChooser->setEditText(QStringLiteral("没有"));
        QVERIFY(!payment.runOn(dm.ADOQuery9).ok());
        QCOMPARE(dm.ADOQuery9->rowCount(), 0);
    }
};

QTEST_MAIN(TestQuickSearch)
#include "tst_quicksearch.moc"
