#pragma once

#include <QList>
#include <QString>

// Rows of 流水 and 收款记录 for the list and report tests: made up by a rule
// (repeated cards, names, categories and amounts, a few empty values), written
// in one transaction.
namespace journalfixture {

struct JournalRow {
    QString card;
    QString name; // null: no value
    QString sex;
    QString unit;
    QString category;
    qint64 amount = 0;   // 1/10000 yuan
    qint64 received = 0; // 1/10000 yuan
    QString date;        // yyyy-MM-dd
    QString time;        // HH:mm:ss
    QString remark;
    QString handler;
};

// count rows from 2024-05-20 on, fifteen days round: every fourth category
// repeats, every 23rd name holds no value, the 151st row's category is empty,
// every 11th remark holds a quote.
QList<JournalRow> journal(int count);
void insert(const QList<JournalRow> &rows);
// The row as a list shows it: 卡号, 姓名, 性别, 使用单位, 操作类别, 金额, 实收金额,
// 日期, 时间, 备注, 经手人 (dates in the short date form).
QStringList shown(const JournalRow &row);

struct Collection {
    QString handler;
    QString category;
    QString date;
    QString time;
    qint64 amount = 0;
    QString remark;
};
void insert(const QList<Collection> &rows);

} // namespace journalfixture
