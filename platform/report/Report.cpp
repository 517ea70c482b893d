// The report a window prints.
#include "Report.h"

#include "AppError.h"
#include "Dialogs.h"
#include "ReportPreview.h"
#include "ReportPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Holds one template, lays it out over the attached datasets, and hands the resulting pages to the
// preview or the printer. Loading only replaces the template; the pages shown or printed are those
// of the last prepare(), so prepare() has to run after a change of template or data. Datasets are
// held as plain pointers under lower-case names and have to outlive their use in prepare().
void Report::loadFromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        m_template = ReportTemplate();
        return;
    }
    m_template = ReportTemplate::fromXml(bytes);
}

bool Report::loadFromFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    QString path = QDir::current().filePath(fileName);
    // With no such file, "daily" becomes "daily.rmf", while "daily.xml" is left as it is.
    if (!QFileInfo(path).isFile() && QFileInfo(fileName).suffix().isEmpty())
        path += QStringLiteral(".rmf");
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (info.size() > ReportTemplate::MaxBytes)
        throw AppError(QStringLiteral("报表模板无法读取：模板过大（%1 字节，最多 %2 字节）")
                           .arg(info.size()).arg(ReportTemplate::MaxBytes));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开报表模板 %1：%2").arg(path, f.errorString()));
    // Reading stops one byte past the limit, so a file that grew after the size check is not
    // loaded whole.
    const QByteArray bytes = f.read(ReportTemplate::MaxBytes + 1);
    // If parsing throws, neither the template nor the file name has changed yet.
    m_template = ReportTemplate::fromXml(bytes);
    m_fileName = info.fileName();
    return true;
}

void Report::saveToFile(const QString &fileName) const
{
    QSaveFile f(fileName);
    // QSaveFile replaces the target only in commit(), so a failed write leaves the old file
    // intact.
    if (!f.open(QIODevice::WriteOnly) || f.write(m_template.toXml()) < 0 || !f.commit())
        throw AppError(QStringLiteral("无法保存报表模板 %1：%2").arg(fileName, f.errorString()));
}

void Report::setTemplate(const ReportTemplate &tpl)
{
    m_template = tpl;
}

void Report::attachDataSource(const QString &name, ReportDataSource *source)
{
    if (source)
        m_sources.insert(name.toLower(), source);
    else
        m_sources.remove(name.toLower());
}

const PreparedReport &Report::prepare()
{
    // The pages of the last preparation go before the new ones are laid out, not after.
    m_prepared = PreparedReport();
    m_prepared = prepareReport(m_template, m_sources, onGetValue);
    if (m_prepared.name.isEmpty())
        m_prepared.name = QFileInfo(m_fileName).completeBaseName();
    return m_prepared;
}

void Report::showPreview(QWidget *parent)
{
    // Through the message service, so tests can script the modal window.
    ReportPreview preview(m_prepared, parent);
    Dialogs::runModal(preview);
}

bool Report::print(bool showDialog, bool showProgress, QWidget *parent)
{
    return ReportPrinter::print(m_prepared, showDialog, showProgress, parent);
}
