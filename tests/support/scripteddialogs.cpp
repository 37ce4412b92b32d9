#include "widgets/widgetdialogs.h"

#include "support/scripteddialogs.h"

ScriptedDialogs::ScriptedDialogs()
{
    ui::Dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    ui::Dialogs::install(nullptr);
}

ui::Answer ScriptedDialogs::message(QWidget *, const ui::Message &message)
{
    messages.append(message);
    if (onMessage)
        onMessage(message);
    return answers.isEmpty() ? ui::Answer::Ok : answers.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget *, const ui::FileRequest &request)
{
    fileRequests.append(request);
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedDialogs::saveFile(QWidget *, const ui::FileRequest &request)
{
    fileRequests.append(request);
    const QString chosen = files.isEmpty() ? QString() : files.takeFirst();
    if (request.chosenFilter && !chosen.isEmpty())
        *request.chosenFilter = chosenTypes.isEmpty() ? std::max(request.selectedFilter, 0) : chosenTypes.takeFirst();
    return chosen;
}

Status ScriptedDialogs::preview(QWidget *, const PrintDocument &document)
{
    printed.append({document.title, document.pageSize, true, document});
    return {};
}

Status ScriptedDialogs::print(const PrintDocument &document)
{
    if (!printError.isEmpty())
        return Error{printError};
    printed.append({document.title, document.pageSize, false, document});
    if (printForReal) {
        ui::WidgetDialogs real;
        return real.print(document);
    }
    return {};
}

void ScriptedDialogs::openDocument(const QString &path)
{
    openedDocuments.append(path);
}

namespace {
class ScriptedProgress final : public ui::Progress {
public:
    ScriptedProgress(ScriptedDialogs &owner) : m_owner(owner) {}
    void setValue(qint64 done) override
    {
        m_owner.progressValues.append(done);
        if (m_owner.cancelProgressAt >= 0 && done >= m_owner.cancelProgressAt)
            m_cancelled = true;
        if (m_owner.onProgress)
            m_owner.onProgress(done);
    }
    bool cancelled() const override { return m_cancelled; }

private:
    ScriptedDialogs &m_owner;
    bool m_cancelled = false;
};
} // namespace

std::unique_ptr<ui::Progress> ScriptedDialogs::progress(QWidget *, const ui::ProgressRequest &request)
{
    progressShown.append(request);
    return std::make_unique<ScriptedProgress>(*this);
}

QStringList ScriptedDialogs::texts() const
{
    QStringList list;
    for (const auto &m : messages)
        list << m.text;
    return list;
}

void ScriptedDialogs::clear()
{
    messages.clear();
    fileRequests.clear();
    printed.clear();
    openedDocuments.clear();
    progressShown.clear();
    progressValues.clear();
    cancelProgressAt = -1;
    answers.clear();
    files.clear();
    chosenTypes.clear();
}
