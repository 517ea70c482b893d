// The error guard of control actions, the field link of data-aware controls and their release.
#include "WidgetSupport.h"

#include "DataSet.h"
#include "Dialogs.h"

#include <QWidget>

namespace Widgets {

bool guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const AbortError &) {
        return false;
    } catch (const AppError &error) {
        Dialogs::errorBox(error.text());
        return false;
    }
}

} // namespace Widgets

void ReleaseDataControls(QWidget *window)
{
    if (!window)
        return;
    if (auto *control = dynamic_cast<DataControl *>(window))
        control->releaseData();
    for (QWidget *child : window->findChildren<QWidget *>())
        if (auto *control = dynamic_cast<DataControl *>(child))
            control->releaseData();
}

class FieldLink::Observer : public DataSetObserver
{
public:
    explicit Observer(FieldLink &link) : m_link(link) {}
    void dataSetReset() override { m_link.changed(Change::Row); }
    void rowInserted(int) override { m_link.changed(Change::Row); }
    void rowRemoved(int) override { m_link.changed(Change::Row); }
    void rowChanged(int pos) override
    {
        if (m_link.m_dataSet && pos == m_link.m_dataSet->recNo() - 1)
            m_link.changed(Change::Data);
    }
    void currentChanged(int) override { m_link.changed(Change::Row); }
    void stateChanged(DataSetState) override { m_link.changed(Change::State); }

private:
    FieldLink &m_link;
};

FieldLink::FieldLink(std::function<void(Change)> refresh)
    : m_refresh(std::move(refresh)), m_observer(std::make_unique<Observer>(*this))
{
}

FieldLink::~FieldLink()
{
    if (m_dataSet)
        m_dataSet->removeObserver(m_observer.get());
}

void FieldLink::bind(DataSet *dataSet, const QString &fieldName)
{
    if (m_dataSet)
        m_dataSet->removeObserver(m_observer.get());
    m_dataSet = dataSet;
    m_fieldName = fieldName;
    if (m_dataSet)
        m_dataSet->addObserver(m_observer.get());
    changed(Change::Row);
}

Field *FieldLink::field() const
{
    if (!m_dataSet || !m_dataSet->isActive() || m_fieldName.isEmpty())
        return nullptr;
    return m_dataSet->findField(m_fieldName);
}

bool FieldLink::hasRow() const
{
    return m_dataSet && m_dataSet->isActive() && !m_dataSet->isEmpty();
}

void FieldLink::startEdit()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    const DataSetState s = m_dataSet->state();
    if (s == DataSetState::Edit || s == DataSetState::Insert)
        return;
    m_writing = true;
    struct Reset { bool &w; ~Reset() { w = false; } } reset{m_writing};
    m_dataSet->edit();
}

void FieldLink::write(const QVariant &value)
{
    Field *f = field();
    if (!f)
        return;
    startEdit();
    m_writing = true;
    struct Reset { bool &w; ~Reset() { w = false; } } reset{m_writing};
    f->setValue(value);
}

void FieldLink::changed(Change why)
{
    if (!m_writing && m_refresh)
        m_refresh(why);
}
