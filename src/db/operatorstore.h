#pragma once

#include "base/result.h"
#include "db/records.h"

#include <QList>

#include <optional>

// Statements on 操作员.
class OperatorStore {
public:
    // Every operator, in the order the table holds them.
    static Result<QList<OperatorRecord>> all();
    static Result<std::optional<OperatorRecord>> find(const QString &id);
    // The operator's permission flag, read from the table now; false when the
    // operator does not exist.
    static Result<bool> flag(const QString &id, int number);
    static Status insert(const OperatorRecord &op);
    // Rewrites the operator of that id with op's id, name and flags, and its
    // password only when withPassword; answers the number of rows changed.
    static Result<int> update(const QString &id, const OperatorRecord &op, bool withPassword);
    static Result<int> remove(const QString &id);
    // Sets the password only where the stored one (no value read as empty)
    // is still oldPassword, exactly; answers the number of rows changed.
    static Result<int> changePassword(const QString &id, const QString &oldPassword, const QString &newPassword);
};
