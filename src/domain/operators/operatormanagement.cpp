#include "domain/operators/operatormanagement.h"

#include "base/session.h"
#include "db/operatorstore.h"
#include "db/transaction.h"

const QString OperatorManagement::kIdEmpty = QStringLiteral("编号不能为空！");
const QString OperatorManagement::kIdInUse = QStringLiteral("此编号已经存在！");
const QString OperatorManagement::kPasswordsDiffer = QStringLiteral("两次密码不一致！");
const QString OperatorManagement::kAdded = QStringLiteral("新增操作人员成功！");
const QString OperatorManagement::kModified = QStringLiteral("修改操作人员成功！请牢记编号和密码！");
const QString OperatorManagement::kDeleted = QStringLiteral("删除操作人员成功！");
const QString OperatorManagement::kDeleteQuestion = QStringLiteral("确实删除记录？该操作不可恢复！");
const QString OperatorManagement::kAdministratorNotModified =
    QStringLiteral("对不起！系统管理员的信息不能修改！如要修改密码，请点击“修改操作人员密码”！");
const QString OperatorManagement::kAdministratorNotDeleted = QStringLiteral("对不起！系统管理员不能删除！");
const QString OperatorManagement::kLoggedInNotDeleted = QStringLiteral("对不起！不能删除当前登录的操作人员！");
const QString OperatorManagement::kLoggedInNotRenamed = QStringLiteral("对不起！不能修改当前登录的操作人员的编号！");
const QString OperatorManagement::kGone = QStringLiteral("该操作人员已经不存在！");

namespace {

using Focus = OperatorRefusal::Focus;

OperatorRecord recordOf(const OperatorForm &form, bool withPassword)
{
    OperatorRecord op;
    op.id = form.id;
    op.name = form.name;
    if (withPassword)
        op.password = form.password;
    op.flags = form.flags;
    return op;
}

OperatorManagement::Outcome idInUseRefusal()
{
    return OperatorRefusal{OperatorManagement::kIdInUse, Focus::Id, true};
}

} // namespace

Result<bool> OperatorManagement::idInUse(const QString &id, const QString &except)
{
    const auto operators = OperatorStore::all();
    if (!operators)
        return operators.error();
    for (const OperatorRecord &op : operators.value()) {
        if (op.id != except && op.id.compare(id, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Result<OperatorManagement::Outcome> OperatorManagement::add(const OperatorForm &form)
{
    if (form.id.isEmpty())
        return Outcome(OperatorRefusal{kIdEmpty, Focus::Id, true});
    const Result<bool> inUse = idInUse(form.id);
    if (!inUse)
        return inUse.error();
    if (inUse.value())
        return idInUseRefusal();
    if (form.password != form.passwordAgain)
        return Outcome(OperatorRefusal{kPasswordsDiffer, Focus::Password, false});

    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();
    const Result<bool> stillFree = idInUse(form.id);
    if (!stillFree)
        return stillFree.error();
    if (stillFree.value())
        return idInUseRefusal();
    if (Status inserted = OperatorStore::insert(recordOf(form, true)); !inserted)
        return inserted.error();
    if (Status committed = transaction.commit(); !committed)
        return committed.error();
    return Outcome();
}

Result<OperatorManagement::Outcome> OperatorManagement::modify(const QString &id, const OperatorForm &form,
                                                               bool passwordChanged)
{
    if (form.id.isEmpty())
        return Outcome(OperatorRefusal{kIdEmpty, Focus::Id, false});
    if (passwordChanged && form.password != form.passwordAgain)
        return Outcome(OperatorRefusal{kPasswordsDiffer, Focus::Password, false});
    // Every booking of the run writes the logged-in id.
    if (id == Session::operatorId() && form.id != id)
        return Outcome(OperatorRefusal{kLoggedInNotRenamed, Focus::Id, false});
    const Result<bool> inUse = idInUse(form.id, id);
    if (!inUse)
        return inUse.error();
    if (inUse.value())
        return idInUseRefusal();

    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();
    const Result<bool> stillFree = idInUse(form.id, id);
    if (!stillFree)
        return stillFree.error();
    if (stillFree.value())
        return idInUseRefusal();
    const Result<int> changed = OperatorStore::update(id, recordOf(form, passwordChanged), passwordChanged);
    if (!changed)
        return changed.error();
    if (changed.value() != 1)
        return Outcome(OperatorRefusal{kGone, Focus::None, false});
    if (Status committed = transaction.commit(); !committed)
        return committed.error();
    return Outcome();
}

std::optional<QString> OperatorManagement::deleteRefusal(const QString &id)
{
    if (id == permissions::kAdministratorId)
        return kAdministratorNotDeleted;
    if (id == Session::operatorId())
        return kLoggedInNotDeleted;
    return std::nullopt;
}

Status OperatorManagement::remove(const QString &id)
{
    const Result<int> removed = OperatorStore::remove(id);
    if (!removed)
        return removed.error();
    if (removed.value() == 0)
        return Error{kGone};
    return {};
}
