#pragma once

#include "base/result.h"
#include "db/dialect.h"

#include <QSqlDatabase>
#include <QStringList>

// The four tables, as the program creates them in a new database file and as
// it expects to find them in an existing one.
namespace schema {

inline const QString kCards = QStringLiteral("卡信息");
inline const QString kJournal = QStringLiteral("流水");
inline const QString kCollections = QStringLiteral("收款记录");
inline const QString kOperators = QStringLiteral("操作员");

// Operation categories written to 流水.操作类别 and 收款记录.类别.
inline const QString kNewCardRecharge = QStringLiteral("新卡充值");
inline const QString kRecharge = QStringLiteral("旧卡充值");
inline const QString kPayment = QStringLiteral("刷卡消费");
inline const QString kClearing = QStringLiteral("旧卡清空");

// The version of the table layout this program makes and expects. 0: the
// first layout (card numbers and operator ids compared letter case and all);
// 1: card numbers and operator ids compared without regard to letter case,
// and the journal indexed by card number with its amount; 2: each journal row
// carries the booking id of the save that wrote it.
constexpr int kVersion = 2;

// 流水's column of booking ids: one id per save, on each row the save wrote,
// so that a save whose commit met a broken line can be looked up. Not one of
// the columns the lists show.
inline const QString kBookingColumn = QStringLiteral("记账号");

// The columns of a table that the program reads and writes, in table order.
QStringList columns(const QString &table);
QStringList tables();

// Creates the tables, their indexes and operator "0001" (all flags, no
// password) in an empty database, in one transaction.
Status create(QSqlDatabase &db);
// The same within a transaction the caller holds.
Status createInTransaction(QSqlDatabase &db);

// The same in two steps, for a new database that is filled from elsewhere
// (a restore), within a transaction the caller holds: the empty tables
// marked with this layout's version, and, once the rows are in, their
// indexes. A unique index that the rows break is refused with the keys
// that repeat.
Status createTables(QSqlDatabase &db);
Status createIndexes(QSqlDatabase &db);

// A column as the program makes it: its name, its type and whether it must
// hold a value.
struct Column {
    QString name;
    dialect::ColumnType type;
    bool required = false;
};
// Every column of a table, "id" and the booking ids included, in table order.
QList<Column> layoutOf(const QString &table);

// The indexes of the four tables as the program makes them.
QList<dialect::TableIndex> indexes();

// Why a database of a later layout is refused.
QString newerVersionText(int version);

// Whether db holds the four tables with their columns. On a server, shared
// by whatever else may live there, the database must hold these four tables
// and nothing else, each with exactly the columns the program makes.
Status verify(QSqlDatabase &db);

// Brings a database of an earlier layout to this one in place, in one
// transaction: every row is kept, with its id. Nothing changes when it
// fails. A database of a later layout is refused.
Status upgrade(QSqlDatabase &db);

// Double-quoted SQL identifier.
QString quoted(const QString &identifier);

} // namespace schema
