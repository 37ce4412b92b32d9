#include "lists/dm1frm.h"

#include "lists/cardlists.h"
#include "lists/collectionsreport.h"
#include "lists/journallists.h"
#include "lists/memorylistmodel.h"
#include "lists/sqllistmodel.h"

TDM1::TDM1(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DM1"));
    ADOQuery5 = cardlists::createModel(this);
    ADOQuery5->setObjectName(QStringLiteral("ADOQuery5"));
    ADOQuery9 = cardlists::createModel(this);
    ADOQuery9->setObjectName(QStringLiteral("ADOQuery9"));
    ADOQuery7 = journallists::createRechargeHistoryModel(this);
    ADOQuery7->setObjectName(QStringLiteral("ADOQuery7"));
    ADOQuery8 = journallists::createJournalModel(this);
    ADOQuery8->setObjectName(QStringLiteral("ADOQuery8"));
    ADOQuery6 = collections::createTotalsModel(this);
    ADOQuery6->setObjectName(QStringLiteral("ADOQuery6"));
    ADOQuery11 = collections::createDetailModel(this);
    ADOQuery11->setObjectName(QStringLiteral("ADOQuery11"));
    ADOQuery14 = collections::createGrandTotalModel(this);
    ADOQuery14->setObjectName(QStringLiteral("ADOQuery14"));
}

TDM1::~TDM1() = default;
