// Plain controls the windows share: the check list in columns, the title panel, the progress bar.
#pragma once

#include <QLabel>
#include <QList>
#include <QProgressBar>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QGridLayout;

// Check boxes laid out in columns, filled column by column. Setting a box from code is not a
// user change: onChange runs only when the user ticks or clears a box.
class CheckList : public QWidget
{
    Q_OBJECT

public:
    explicit CheckList(QWidget *parent = nullptr);

    void setItems(const QStringList &captions);
    void setColumns(int columns);
    int count() const { return int(m_boxes.size()); }
    QString caption(int index) const;
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    QCheckBox *item(int index) const { return m_boxes.value(index); }

    // The user ticked or cleared box index.
    std::function<void(int index)> onChange;

private:
    void relayout();

    QGridLayout *m_grid;
    QList<QCheckBox *> m_boxes;
    int m_columns = 2;
};

// The coloured caption bar at the top of a window.
class TitlePanel : public QLabel
{
    Q_OBJECT

public:
    explicit TitlePanel(const QString &caption, QWidget *parent = nullptr);
};

// A progress bar that advances by steps.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);
    void stepBy(int steps = 1) { setValue(value() + steps); }
};
