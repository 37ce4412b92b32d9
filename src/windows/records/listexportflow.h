#pragma once

#include "lists/listexporting.h"

#include <QString>

class QWidget;
class SqlListModel;

// The list export of the journal windows ("EXCEL"): the save dialog with the
// five file types (the last chosen stays selected, XLS at first), the
// extension the type asks for, a question before an existing file is
// replaced, the whole list written in the grid's order with a progress
// display over a long list, and "导出数据成功！" once the file is complete.
class ListExportFlow {
public:
    static const QString kDone; // "导出数据成功！"

    ListExportFlow(QWidget *window, SqlListModel *list, QString defaultName);

    void run();

    // The type selected in the save dialog, by its position (1 text ... 5 XLS).
    int selectedType() const { return m_type; }
    // What writes the file (tests hand their own).
    void setWriter(listexporting::Writer writer) { m_writer = std::move(writer); }

private:
    QWidget *m_window;
    SqlListModel *m_list;
    QString m_defaultName;
    int m_type = static_cast<int>(listexport::Format::Xls);
    listexporting::Writer m_writer; // none: the program's own writers
};
