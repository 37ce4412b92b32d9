#pragma once

#include "base/result.h"
#include "receipts/printdocument.h"
#include "receipts/printoutput.h"

#include <QString>

#include <memory>

class QWidget;

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

struct Message {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

struct ProgressRequest {
    QString caption;
    QString text;
    qint64 total = 0; // steps of the whole work; 0: unknown
};

// A modal progress display with a cancel button over a long piece of work.
// The work reports its steps; the display keeps the window responsive and
// tells when the operator pressed cancel. It closes when destroyed.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setValue(qint64 done) = 0;
    virtual bool cancelled() const = 0;
};

struct FileRequest {
    QString caption;
    QString directory;
    QString fileName;
    QString filter;
    // The type shown selected, by its position in the filter's list (types
    // separated by ";;"); -1: the first.
    int selectedFilter = -1;
    // When set, the dialog writes here the position of the type chosen.
    int *chosenFilter = nullptr;
    // Whether the dialog itself asks before an existing file is replaced (the
    // caller may ask about the name it finally writes instead).
    bool confirmOverwrite = true;
};

// The one way out to the person at the counter and to the desktop: every
// message box, file dialog, print job and preview goes through here, so that
// tests can script the answers and read what was shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual Answer message(QWidget *parent, const Message &message) = 0;
    // Empty when the dialog was cancelled.
    virtual QString openFile(QWidget *parent, const FileRequest &request) = 0;
    virtual QString saveFile(QWidget *parent, const FileRequest &request) = 0;
    // Modal preview; returns when the operator closes it.
    virtual Status preview(QWidget *parent, const PrintDocument &document) = 0;
    // One job on the system's default printer, without a print dialog.
    virtual Status print(const PrintDocument &document) = 0;
    // Asks the desktop to open a document; the outcome is ignored.
    virtual void openDocument(const QString &path) = 0;
    // Shows a progress display until the returned object is destroyed.
    virtual std::unique_ptr<Progress> progress(QWidget *parent, const ProgressRequest &request) = 0;

    static Dialogs &instance();
    // Installs another implementation (tests); nullptr restores the real one.
    // Ownership stays with the caller.
    static void install(Dialogs *dialogs);
};

// Shows a message box through the installed dialogs and counts it. Every
// message box of the program goes through here (or the short forms below),
// so that whoever hands typed keys on can tell that a box came up meanwhile.
Answer show(QWidget *parent, const Message &message);
// How many message boxes have come up since the program started.
quint64 messagesShown();

// Short forms for the common boxes.
void info(QWidget *parent, const QString &caption, const QString &text);
void error(QWidget *parent, const QString &caption, const QString &text);
// A question with OK and Cancel; true only for OK.
bool confirm(QWidget *parent, const QString &caption, const QString &text);

// Printed documents of a window go out through the dialogs: previews over
// the window, jobs on the default printer.
class DialogPrintOutput final : public PrintOutput {
public:
    explicit DialogPrintOutput(QWidget *parent) : m_parent(parent) {}
    Status preview(const PrintDocument &document) override
    {
        return Dialogs::instance().preview(m_parent, document);
    }
    Status print(const PrintDocument &document) override { return Dialogs::instance().print(document); }

private:
    QWidget *m_parent;
};

} // namespace ui
