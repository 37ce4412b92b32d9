#pragma once

#include "receipts/printdocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <vector>

// The printed collections per operator: an A4 portrait report with 15 mm
// margins. The title; the summary with its period, one line per operator with
// a running number, and the grand total; the detail, one line per collection
// with a running number, its column headings repeated at the top of every
// page it continues on; on every page a footer with the time the report was
// built and "N of M".
struct CollectionsReportData {
    QString startText; // the period's start and end texts ("当天", "本月", "本年" or days)
    QString endText;
    struct Total {
        QString operatorId; // 经手人
        QString amount;     // 总金额, as shown
    };
    QList<Total> totals;
    QString grandTotal; // jine, as shown
    struct Collection {
        QString amount; // 金额
        QString operatorId; // 经手人
        QString category;   // 类别
        QString date;       // 日期, as shown
        QString time;       // 时间, "hh:mm:ss"
        QString remark;     // 备注
    };
    std::vector<Collection> detail;
    QDateTime builtAt;
};

namespace collectionsreportlayout {

inline const QString kTitle = QStringLiteral("操作人员收款报表");

// The report as a document of as many pages as it needs; it keeps the data.
PrintDocument document(CollectionsReportData data);

} // namespace collectionsreportlayout
