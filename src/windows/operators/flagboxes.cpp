#include "windows/operators/flagboxes.h"

#include <QCheckBox>

namespace flagboxes {

namespace {
const char *const kCaptions[permissions::kFlagCount] = {
    "操作人员及权限设置", "小票打印及店铺名称设置", "数据备份", "数据恢复", "储值卡密码修改",
    "新增储值卡", "旧卡充值", "刷卡消费", "充值历史记录", "卡操作流水记录",
    "操作员收款报表", "储值卡修改/删除", "手动清除卡内余额",
};
} // namespace

QList<QCheckBox *> create(QWidget *parent)
{
    QList<QCheckBox *> boxes;
    for (int n = 1; n <= permissions::kFlagCount; ++n) {
        auto *box = new QCheckBox(QString::fromUtf8(kCaptions[n - 1]), parent);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        boxes << box;
    }
    return boxes;
}

void show(const QList<QCheckBox *> &boxes, const Flags &flags)
{
    for (int i = 0; i < permissions::kFlagCount; ++i)
        boxes[i]->setChecked(flags[i]);
}

Flags read(const QList<QCheckBox *> &boxes)
{
    Flags flags{};
    for (int i = 0; i < permissions::kFlagCount; ++i)
        flags[i] = boxes[i]->isChecked();
    return flags;
}

} // namespace flagboxes
