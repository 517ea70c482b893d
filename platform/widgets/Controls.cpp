// The check list, title panel and progress bar.
#include "Controls.h"

#include <QCheckBox>
#include <QGridLayout>

CheckList::CheckList(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(4, 4, 4, 4);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(2);
}

void CheckList::setItems(const QStringList &captions)
{
    // Deleting a box also takes it out of the grid, so relayout() meets only the new ones.
    qDeleteAll(m_boxes);
    m_boxes.clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto *box = new QCheckBox(captions[i], this);
        box->setObjectName(QStringLiteral("item%1").arg(i));
        // clicked comes from the user only (mouse or space), never from setChecked.
        connect(box, &QCheckBox::clicked, this, [this, i] {
            // The box has already toggled when clicked arrives, so isChecked(i) gives the new
            // state inside onChange.
            if (onChange)
                onChange(i);
        });
        m_boxes.append(box);
    }
    relayout();
}

void CheckList::setColumns(int columns)
{
    // relayout() divides by the column count, so zero or a negative number becomes 1.
    m_columns = std::max(1, columns);
    relayout();
}

void CheckList::relayout()
{
    // removeWidget frees the cell but keeps the box alive, ready to be placed again.
    for (QCheckBox *box : m_boxes)
        m_grid->removeWidget(box);
    // Rounds up, then fills each column downwards: 7 boxes in 3 columns give (7 + 2) / 3 = 3 rows,
    // and box 4 lands in row 1, column 1. With no boxes rows is 0.
    const int rows = (int(m_boxes.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_boxes.size(); ++i)
        m_grid->addWidget(m_boxes[i], rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    m_grid->setRowStretch(rows, 1);
}

QString CheckList::caption(int index) const
{
    // An index outside the list gives an empty caption; isChecked() answers false for it and
    // setChecked() ignores it.
    return index >= 0 && index < m_boxes.size() ? m_boxes[index]->text() : QString();
}

bool CheckList::isChecked(int index) const
{
    return index >= 0 && index < m_boxes.size() && m_boxes[index]->isChecked();
}

void CheckList::setChecked(int index, bool checked)
{
    if (index >= 0 && index < m_boxes.size())
        m_boxes[index]->setChecked(checked);
}

TitlePanel::TitlePanel(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(36);
    setStyleSheet(QStringLiteral(
        "QLabel { background: #3f6f9f; color: #ffffff; font-size: 15pt; font-weight: bold; "
        "padding: 4px; }"));
}

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(true);
}
