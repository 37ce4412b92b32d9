#pragma once

#include "domain/ledger/ledgerreport.h"

#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;
struct PrintDocument;

// The ledger check window (账目核对, for the administrator "0001"): runs the
// check when shown and on request, shows the report, and prints it.
class Tzhangmuhedui : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "账目核对"

    explicit Tzhangmuhedui(QWidget *parent = nullptr);

    Q_INVOKABLE void FormShow();

    void BitBtn1Click(); // "重新核对"
    void BitBtn2Click(); // "打印"

    const std::optional<LedgerReport> &report() const { return m_report; }
    // The report as a printed page (A4 wide, as long as the report needs).
    static PrintDocument document(const LedgerReport &report);

private:
    void check();

    QPlainTextEdit *m_reportMemo = nullptr; // Memo1
    QPushButton *m_checkButton = nullptr;   // BitBtn1 "重新核对"
    QPushButton *m_printButton = nullptr;   // BitBtn2 "打印"
    QPushButton *m_closeButton = nullptr;   // BitBtn3 "关闭"
    std::optional<LedgerReport> m_report;
};
