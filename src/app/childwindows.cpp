#include "app/childwindows.h"

#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "windows/cards/kamimaxiugaifrm.h"
#include "windows/cards/xinkafafangfrm.h"
#include "windows/cards/zhaohuimimafrm.h"
#include "windows/operators/caozuorenyuanfrm.h"
#include "windows/operators/xinzengcaozuorenyuanfrm.h"
#include "windows/operators/xiugaicaozuoyuanfrm.h"
#include "windows/operators/xiugaimimafrm.h"
#include "windows/receipts/dayinshezhifrm.h"
#include "windows/records/baobiaofrm.h"
#include "windows/records/chongzhijilufrm.h"
#include "windows/records/liushuijilufrm.h"
#include "windows/shell/daorujiushujufrm.h"
#include "windows/shell/guanyufrm.h"
#include "windows/shell/mainfrm.h"
#include "windows/shell/zhangmuheduifrm.h"
#include "windows/transactions/chongzhifrm.h"
#include "windows/transactions/mimafrm.h"
#include "windows/transactions/xiaofeifrm.h"

#include <QWidget>

#include <memory>

ChildWindows::ChildWindows(TDM1 &dataModule)
    : m_dataModule(dataModule)
{
}

QWidget *ChildWindows::createChild(const QString &windowKey)
{
    if (windowKey == Txinkafafang::kWindowKey)
        return new Txinkafafang(m_dataModule, m_cardEdit, m_batchIssue);
    if (windowKey == Txiaofei::kWindowKey)
        return new Txiaofei(m_dataModule, m_passwordPrompt);
    if (windowKey == Tchongzhi::kWindowKey)
        return new Tchongzhi(m_dataModule);
    if (windowKey == Tkamimaxiugai::kWindowKey)
        return new Tkamimaxiugai;
    if (windowKey == Tzhaohuimima::kWindowKey)
        return new Tzhaohuimima;
    if (windowKey == Tcaozuorenyuan::kWindowKey)
        return new Tcaozuorenyuan(m_modifyOperator, [this](const QString &key) {
            if (m_main)
                m_main->openChild(key);
        });
    if (windowKey == Txinzengcaozuorenyuan::kWindowKey)
        return new Txinzengcaozuorenyuan;
    if (windowKey == Txiugaimima::kWindowKey)
        return new Txiugaimima;
    if (windowKey == Tzhangmuhedui::kWindowKey)
        return new Tzhangmuhedui();
    if (windowKey == Tdaorujiushuju::kWindowKey) {
        auto *window = new Tdaorujiushuju();
        QObject::connect(window, &Tdaorujiushuju::imported, window, [this] { databaseReopened(); });
        return window;
    }
    if (windowKey == Tliushuijilu::kWindowKey)
        return new Tliushuijilu(m_dataModule);
    if (windowKey == Tchongzhijilu::kWindowKey)
        return new Tchongzhijilu(m_dataModule);
    if (windowKey == Tbaobiao::kWindowKey)
        return new Tbaobiao(m_dataModule);
    return nullptr;
}

bool ChildWindows::runModal(const QString &menuItem, QWidget *parent)
{
    if (menuItem == QStringLiteral("关于")) {
        if (m_about)
            m_about->exec();
        return true;
    }
    if (menuItem == QStringLiteral("小票打印及店铺名称设置")) {
        // Created for this showing only, so it starts from the settings file.
        const auto dialog = std::make_unique<Tdayinshezhi>(parent);
        if (m_main)
            QObject::connect(dialog.get(), &Tdayinshezhi::backgroundChosen, m_main, &TMAIN::loadBackground);
        dialog->exec();
        return true;
    }
    return false;
}

void ChildWindows::databaseReopened()
{
    for (SqlListModel *list : m_dataModule.findChildren<SqlListModel *>()) {
        // A list that cannot be read again stays empty; its window says so
        // when it is used.
        if (list->isOpen())
            static_cast<void>(list->rerun());
    }
}
