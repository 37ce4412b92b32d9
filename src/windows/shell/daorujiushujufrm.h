#pragma once

#include "domain/oldimport/importreport.h"

#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;

// The import of the old program's data (导入旧版数据, for the administrator
// "0001"): asks for the old database file, imports it with a progress
// display that can cancel, asks before it replaces data the database holds,
// and shows the report, which it prints.
class Tdaorujiushuju : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "导入旧版数据"
    static const QString kFileFilter;
    static const QString kImported;  // after an import
    static const QString kCancelled; // after a cancelled one
    static const QString kNotImported; // %1: the first reason

    explicit Tdaorujiushuju(QWidget *parent = nullptr);

    // The first showing asks for the file at once.
    Q_INVOKABLE void FormShow();

    void BitBtn1Click(); // "选择文件并导入"
    void BitBtn2Click(); // "打印"

    const std::optional<ImportReport> &report() const { return m_report; }

signals:
    // Rows were imported: lists over the database read them again.
    void imported();

private:
    void importFile(const QString &path);

    QPlainTextEdit *m_reportMemo = nullptr; // Memo1
    QPushButton *m_importButton = nullptr;  // BitBtn1 "选择文件并导入"
    QPushButton *m_printButton = nullptr;   // BitBtn2 "打印"
    QPushButton *m_closeButton = nullptr;   // BitBtn3 "关闭"
    std::optional<ImportReport> m_report;
    QString m_folder; // where the file dialog opens
    bool m_shown = false;
};
