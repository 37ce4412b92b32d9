#pragma once

#include "widgets/dialogs.h"

namespace ui {

// The real dialogs: QMessageBox, QFileDialog, QPrintPreviewDialog and the
// system's default printer, QDesktopServices, QProgressDialog.
class WidgetDialogs final : public Dialogs {
public:
    Answer message(QWidget *parent, const Message &message) override;
    QString openFile(QWidget *parent, const FileRequest &request) override;
    QString saveFile(QWidget *parent, const FileRequest &request) override;
    Status preview(QWidget *parent, const PrintDocument &document) override;
    Status print(const PrintDocument &document) override;
    void openDocument(const QString &path) override;
    std::unique_ptr<Progress> progress(QWidget *parent, const ProgressRequest &request) override;
};

} // namespace ui
