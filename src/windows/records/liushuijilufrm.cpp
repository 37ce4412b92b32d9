#include "windows/records/liushuijilufrm.h"

#include "lists/dm1frm.h"
#include "lists/journallists.h"

const QString Tliushuijilu::kWindowKey = QStringLiteral("卡操作流水记录");

Tliushuijilu::Tliushuijilu(TDM1 &dataModule, QWidget *parent)
    : JournalWindow(dataModule.ADOQuery8,
                    {kWindowKey,
                     QStringLiteral("liushuijilu"),
                     QSize(981, 627),
                     QStringLiteral("查询全部流水记录"),
                     {QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                      QStringLiteral("使用单位"), QStringLiteral("操作类别"), QStringLiteral("备注")},
                     0,
                     QStringLiteral("卡操作历史记录(单击列头可以实现排序)"),
                     QStringLiteral("单击列头可以实现排序!"),
                     QStringLiteral("储值卡操作历史记录"),
                     {120, 70, 60, 80, 90, 65, 70, 100, 100, 80, 80}},
                    parent)
{
}

ListFilter Tliushuijilu::filterFor(const journallists::Conditions &conditions) const
{
    return journallists::journal(conditions);
}
