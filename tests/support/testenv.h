#pragma once

#include "db/records.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// A folder standing in for the executable's folder, with the program's
// connection open on a database in it. Each test function gets a fresh one.
class TestEnv {
public:
    // createDatabase: open (and so create) database/database.mdb at once.
    explicit TestEnv(bool createDatabase = true);
    ~TestEnv();

    QString dir() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    void writeSettings(const QByteArray &content) const;

    // Direct reads and writes for arranging and checking a test.
    static QVariant scalar(const QString &statement, const QVariantList &values = {});
    static void exec(const QString &statement, const QVariantList &values = {});
    static void addCard(const QString &number, const QString &balance, const QString &name = QString(),
                        const QString &password = QString(), const QString &sex = QStringLiteral("男"),
                        const QString &organisation = QString(), const QString &remark = QString());
    static void addOperator(const QString &id, const QString &name, const QString &password,
                            const QList<int> &flags);
    static int count(const QString &table);

    // Every row of the four tables, one line each, in table and row order:
    // what a database holds, for comparing two of them. The second reads a
    // database file through a connection of its own, opened read-only.
    static QStringList contents();
    static QStringList contents(const QString &databaseFile);
    // A shop's rows: cards named prefix0, prefix1, ... each with a journal row
    // and a collection row, and an operator prefix-op.
    static void addShopRows(const QString &prefix, int cards);
    // What another counter on the same database file sees and can do now,
    // through a connection of its own: rows only once they are committed,
    // and a write only while no transaction of the program holds the file.
    static QVariant scalarElsewhere(const QString &statement);
    static bool anotherCounterCanWrite();

private:
    QTemporaryDir m_dir;
};
