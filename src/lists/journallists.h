#pragma once

#include "lists/listfilter.h"
#include "lists/sqllistmodel.h"

#include <QDate>
#include <QString>

// The statements and lists of the card operation journal and the recharge
// history: every row, or the rows whose chosen column equals a value, on a
// range of days, or both; the recharge history only ever lists the two
// recharge categories.
namespace journallists {

// The windows' conditions as the operator set them.
struct Conditions {
    bool allDates = true;   // "查询全部日期"
    QDate first;            // first day of the range
    QDate last;             // last day of the range (a first day after it lists nothing)
    bool allRecords = true; // "查询全部流水记录" / "查询全部其他条件 "
    QString column;         // the field chooser's text: must name a column of 流水
    QString value;          // the value, as typed (not trimmed)
};

// The column is compared with the value as the list shows it: a money column
// with an amount, 日期 with a day, 时间 with a time of day, others as text. A
// chooser text that names no column, or a value that cannot be compared with
// the column, gives a filter the list refuses with a clear message.
ListFilter journal(const Conditions &conditions);
ListFilter rechargeHistory(const Conditions &conditions);

// 卡号, 姓名, 性别, 使用单位, 操作类别, 金额, 实收金额, 日期, 时间, 备注, 经手人; the
// footer "合计金额" (right-aligned) and the sums of 金额 and 实收金额.
SqlListModel *createJournalModel(QObject *parent);
// The same columns, 操作类别 and 金额 titled "充值类别" and "充值金额"; the
// footer adds "合计次数" and the count of names; a sort runs the statement
// again with the order.
SqlListModel *createRechargeHistoryModel(QObject *parent);

} // namespace journallists
