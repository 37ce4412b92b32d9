#include "windows/records/listexportflow.h"

#include "base/apppaths.h"
#include "lists/sqllistmodel.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/readprogress.h"

#include <QFileInfo>

const QString ListExportFlow::kDone = QStringLiteral("导出数据成功！");

namespace {
const QString kCaption = QStringLiteral("提示");
} // namespace

ListExportFlow::ListExportFlow(QWidget *window, SqlListModel *list, QString defaultName)
    : m_window(window)
    , m_list(list)
    , m_defaultName(std::move(defaultName))
{
}

void ListExportFlow::run()
{
    errordisplay::guard(m_window, [&] {
        if (!m_list->isOpen())
            throw errordisplay::ActionError(listexporting::kListClosed);
        const QStringList types = listexport::fileTypes();
        int chosenType = m_type - 1;
        ui::FileRequest request;
        request.caption = QStringLiteral("导出数据");
        request.directory = AppPaths::dataDir();
        request.fileName = m_defaultName;
        request.filter = types.join(QStringLiteral(";;"));
        request.selectedFilter = m_type - 1;
        request.chosenFilter = &chosenType;
        // The name written may differ from the name chosen (the extension
        // of the type is added): the question is asked about that one.
        request.confirmOverwrite = false;
        const QString chosen = ui::Dialogs::instance().saveFile(m_window, request);
        if (chosen.isEmpty())
            return;
        m_type = std::clamp(chosenType + 1, 1, int(types.size()));
        const auto format = static_cast<listexport::Format>(m_type);
        const QString path = listexport::completedName(chosen, format);
        if (QFileInfo::exists(path)
            && !ui::confirm(m_window, kCaption,
                            QStringLiteral("文件“%1”已经存在，要替换它吗？").arg(QFileInfo(path).fileName())))
            return;

        ReadProgress progress(m_window, QStringLiteral("导出数据"), QStringLiteral("正在导出数据……"),
                              m_list->rowCount());
        const Result<listexport::Outcome> written =
            listexporting::exportList(*m_list, path, format, progress.feedback(), m_writer);
        if (progress.cancelled())
            return;
        if (!written)
            throw errordisplay::ActionError(written.errorText());
        if (written.value() == listexport::Outcome::Written)
            ui::info(m_window, kCaption, kDone);
    });
}
