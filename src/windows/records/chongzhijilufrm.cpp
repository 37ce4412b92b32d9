#include "windows/records/chongzhijilufrm.h"

#include "lists/dm1frm.h"
#include "lists/journallists.h"

const QString Tchongzhijilu::kWindowKey = QStringLiteral("充值历史记录");

Tchongzhijilu::Tchongzhijilu(TDM1 &dataModule, QWidget *parent)
    : JournalWindow(dataModule.ADOQuery7,
                    {kWindowKey,
                     QStringLiteral("chongzhijilu"),
                     QSize(991, 627),
                     QStringLiteral("查询全部其他条件 "),
                     {QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                      QStringLiteral("使用单位"), QStringLiteral("备注")},
                     1,
                     QStringLiteral("储值卡充值历史记录(单击列头可以实现排序)"),
                     QString(),
                     QStringLiteral("储值卡充值历史记录"),
                     {120, 70, 60, 80, 65, 65, 70, 100, 100, 120, 80}},
                    parent)
{
}

ListFilter Tchongzhijilu::filterFor(const journallists::Conditions &conditions) const
{
    return journallists::rechargeHistory(conditions);
}
