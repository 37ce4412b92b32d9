#pragma once

#include "base/permissions.h"
#include "base/result.h"

#include <QString>

#include <array>
#include <optional>

// The boxes of the add window and the modify dialog, as a save reads them
// (already trimmed by the window).
struct OperatorForm {
    QString id;            // Edit1
    QString name;          // Edit2
    QString password;      // Edit3
    QString passwordAgain; // Edit4
    std::array<bool, permissions::kFlagCount> flags{}; // CheckBox1 .. CheckBox13
};

// A save or a delete refused by its checks: the message, and where the
// window puts the focus.
struct OperatorRefusal {
    enum class Focus { None, Id, Password };
    QString message;
    Focus focus = Focus::None;
    bool emptyId = false; // the id box is emptied
};

// Adding, changing and deleting operators. Ids are compared the way the
// login compares them, letter case ignored, so that no two operators differ
// only in case.
class OperatorManagement {
public:
    static const QString kIdEmpty;                 // "编号不能为空！"
    static const QString kIdInUse;                 // "此编号已经存在！"
    static const QString kPasswordsDiffer;         // "两次密码不一致！"
    static const QString kAdded;                   // "新增操作人员成功！"
    static const QString kModified;                // "修改操作人员成功！请牢记编号和密码！"
    static const QString kDeleted;                 // "删除操作人员成功！"
    static const QString kDeleteQuestion;          // "确实删除记录？该操作不可恢复！"
    static const QString kAdministratorNotModified;
    static const QString kAdministratorNotDeleted; // "对不起！系统管理员不能删除！"
    static const QString kLoggedInNotDeleted;
    static const QString kLoggedInNotRenamed;
    static const QString kGone;                    // the operator no longer exists

    // No value: the save was done (and committed).
    using Outcome = std::optional<OperatorRefusal>;

    // Checks, in order: an id, an id no operator holds, the two passwords
    // alike. Then one transaction inserts the operator, after looking the id
    // up again inside it (another counter may have added it meanwhile).
    static Result<Outcome> add(const OperatorForm &form);

    // The operator handed over as id gets the form's id, name and flags, and
    // its password only when passwordChanged (a password is never rewritten
    // from what the dialog loaded). Checks, in order: an id, the passwords
    // alike (when changed), the logged-in operator keeps its id, no other
    // operator holds the new id. Then one transaction, in which the id is
    // looked up again and the update must change the operator's row.
    static Result<Outcome> modify(const QString &id, const OperatorForm &form, bool passwordChanged);

    // Why the operator of that id (as the list shows it) may not be
    // deleted: the administrator "0001" never, nor the operator logged in.
    static std::optional<QString> deleteRefusal(const QString &id);
    // Deletes the operator; kGone when no row had that id.
    static Status remove(const QString &id);

    // Whether an operator other than except holds id, letter case ignored.
    static Result<bool> idInUse(const QString &id, const QString &except = QString());
};
