// The designer's page setup and new-band dialogs.
#include "DesignerDialogs.h"

#include "DesignerDocument.h"
#include "Dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Standard papers by their paper numbers, portrait size in mm.
struct Paper { int number; const char *name; double width; double height; };
// The order here is also the order of the rows in the paper box, so a row index doubles as an
// index into this table in showPaper and paperChosen.
constexpr Paper Papers[] = {
    {9, "A4 (210 × 297 毫米)", 210, 297},
    {11, "A5 (148 × 210 毫米)", 148, 210},
    {8, "A3 (297 × 420 毫米)", 297, 420},
    {13, "B5 (182 × 257 毫米)", 182, 257},
    {1, "Letter (216 × 279 毫米)", 215.9, 279.4},
};
// One past the table is the row for custom sizes: with five papers they take rows 0 to 4 and the
// custom row is 5. It has to be added after the papers.
constexpr int CustomIndex = int(std::size(Papers));

// Null means the number has no fixed size here; callers take that as leave to keep whatever width
// and height are entered.
const Paper *paperOf(int number)
{
    for (const Paper &p : Papers) {
        if (p.number == number)
            return &p;
    }
    return nullptr;
}

// The range also limits values set from code, and the single decimal rounds them to 0.1 mm, so a
// width of 210.04 is shown and read back as 210.0.
QDoubleSpinBox *mmSpin(QWidget *parent, const char *name, double min)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, 5000);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" 毫米"));
    return s;
}

QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // QDialog::accept is virtual, so OK runs the accept override of the dialog passed in, and its
    // checks can keep the dialog open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

DesignerPageSetupDialog::DesignerPageSetupDialog(const ReportPage &page, const QString &name, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DesignerPageSetup"));
    setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout;
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("reportName"));
    form->addRow(QStringLiteral("报表名称："), m_name);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paper"));
    for (const Paper &p : Papers)
        m_paper->addItem(QString::fromUtf8(p.name), p.number);
    m_paper->addItem(QStringLiteral("自定义 / 其他"), ReportPage::PaperCustom);
    form->addRow(QStringLiteral("纸张："), m_paper);
    m_number = new QSpinBox(this);
    m_number->setObjectName(QStringLiteral("paperNumber"));
    m_number->setRange(1, ReportPage::PaperCustom);
    form->addRow(QStringLiteral("纸张编号："), m_number);
    auto *orientation = new QHBoxLayout;
    m_portrait = new QRadioButton(QStringLiteral("纵向"), this);
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_landscape = new QRadioButton(QStringLiteral("横向"), this);
    m_landscape->setObjectName(QStringLiteral("landscape"));
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    orientation->addStretch();
    form->addRow(QStringLiteral("方向："), orientation);
    m_width = mmSpin(this, "pageWidth", 10);
    m_height = mmSpin(this, "pageHeight", 10);
    form->addRow(QStringLiteral("宽度："), m_width);
    form->addRow(QStringLiteral("高度："), m_height);

    auto *marginBox = new QGroupBox(QStringLiteral("页边距"), this);
    auto *grid = new QGridLayout(marginBox);
    static const char *const names[] = {"marginLeft", "marginTop", "marginRight", "marginBottom"};
    static const char *const labels[] = {"左：", "上：", "右：", "下："};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = mmSpin(marginBox, names[i], 0);
        // Two label and field pairs to a row: i = 2 gives row 1 with the label in column 0 and the
        // field in column 1, i = 3 the same row with columns 2 and 3.
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), marginBox), i / 2, (i % 2) * 2);
        grid->addWidget(m_margins[i], i / 2, (i % 2) * 2 + 1);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(marginBox);
    layout->addWidget(okCancel(this));

    // The fields are filled before any signal is connected, so loading a page whose size differs
    // from its paper's does not rewrite its number or size.
    m_width->setValue(page.width);
    m_height->setValue(page.height);
    (page.orientation == ReportPage::Orientation::Landscape ? m_landscape : m_portrait)->setChecked(true);
    const double margins[4] = {page.marginLeft, page.marginTop, page.marginRight, page.marginBottom};
    for (int i = 0; i < 4; ++i)
        m_margins[i]->setValue(margins[i]);
    m_number->setValue(std::clamp(page.paper, 1, int(ReportPage::PaperCustom)));
    // Needed by hand because the number's change signal is not connected yet.
    showPaper(m_number->value());

    // activated comes from the user's choice only, so the setCurrentIndex in showPaper does not
    // lead back into paperChosen.
    connect(m_paper, &QComboBox::activated, this, &DesignerPageSetupDialog::paperChosen);
    connect(m_number, &QSpinBox::valueChanged, this, &DesignerPageSetupDialog::numberChanged);
    // The two radio buttons exclude each other, so listening to one of them reports each switch
    // once.
    connect(m_portrait, &QRadioButton::toggled, this, &DesignerPageSetupDialog::orientationChanged);
    connect(m_width, &QDoubleSpinBox::valueChanged, this, &DesignerPageSetupDialog::sizeEdited);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, &DesignerPageSetupDialog::sizeEdited);
}

// Moves only the paper box and leaves number and size alone; a number that is not in the table
// selects the custom row.
void DesignerPageSetupDialog::showPaper(int number)
{
    int index = CustomIndex;
    for (int i = 0; i < CustomIndex; ++i) {
        if (Papers[i].number == number)
            index = i;
    }
    m_paper->setCurrentIndex(index);
}

// Works through the number field: changing it triggers numberChanged, which sets the size.
void DesignerPageSetupDialog::paperChosen(int index)
{
    if (index < 0 || index >= CustomIndex) {
        // Only a standard number has to give way. One that is already outside the table is kept,
        // since it belongs to the custom row as well.
        if (paperOf(m_number->value()))
            m_number->setValue(ReportPage::PaperCustom);
        return;
    }
    // Setting a spin box to the value it already has emits nothing, so the handler is called
    // directly. This happens when a page was opened with number 9, say, but a size that is not A4.
    if (m_number->value() == Papers[index].number)
        numberChanged(Papers[index].number); // the size goes back to the paper's
    else
        m_number->setValue(Papers[index].number);
}

void DesignerPageSetupDialog::numberChanged(int number)
{
    if (m_updating)
        return;
    // The size fields are set one after the other, and each emits its change. Without the flag,
    // going from A4 to A5 would show sizeEdited 148 × 297 halfway, which fits no A5 sheet, and the
    // number would jump to custom.
    m_updating = true;
    showPaper(number);
    if (const Paper *p = paperOf(number)) {
        const bool landscape = m_landscape->isChecked();
        // The table holds portrait sizes, so A4 in landscape becomes 297 wide and 210 high.
        m_width->setValue(landscape ? p->height : p->width);
        m_height->setValue(landscape ? p->width : p->height);
    }
    m_updating = false;
}

void DesignerPageSetupDialog::orientationChanged()
{
    if (m_updating)
        return;
    const bool landscape = m_landscape->isChecked();
    // Swaps only when the shape contradicts the chosen orientation: 210 × 297 turns into 297 × 210
    // for landscape, while a square page or one already wide enough stays as it is.
    if ((landscape && m_width->value() < m_height->value()) || (!landscape && m_width->value() > m_height->value())) {
        // Between the two assignments both fields hold the same value, which sizeEdited must not
        // take for a size typed by the user.
        m_updating = true;
        const double w = m_width->value();
        m_width->setValue(m_height->value());
        m_height->setValue(w);
        m_updating = false;
    }
}

// Works in one direction only: a size that leaves the standard paper makes the number custom, but
// typing 210 × 297 under a custom number does not select A4.
void DesignerPageSetupDialog::sizeEdited()
{
    if (m_updating)
        return;
    // A size of its own is a custom paper.
    if (const Paper *p = paperOf(m_number->value())) {
        const double w = m_width->value(), h = m_height->value();
        // Either way round counts as the paper, whatever orientation is selected, so 297 × 210 is
        // still A4.
        const bool fits = (qFuzzyCompare(w, p->width) && qFuzzyCompare(h, p->height))
                          || (qFuzzyCompare(w, p->height) && qFuzzyCompare(h, p->width));
        if (!fits) {
            m_updating = true;
            m_number->setValue(ReportPage::PaperCustom);
            // The flag makes numberChanged return early, so the paper box has to be moved here.
            showPaper(ReportPage::PaperCustom);
            m_updating = false;
        }
    }
}

// Only landscape is corrected: 100 × 150 comes out as 150 × 100, while a portrait page wider than
// high is returned as entered.
ReportPage DesignerPageSetupDialog::page() const
{
    ReportPage p;
    p.width = m_width->value();
    p.height = m_height->value();
    p.orientation = m_landscape->isChecked() ? ReportPage::Orientation::Landscape : ReportPage::Orientation::Portrait;
    // A landscape page is laid out wider than high.
    if (p.orientation == ReportPage::Orientation::Landscape && p.width < p.height)
        std::swap(p.width, p.height);
    p.paper = m_number->value();
    p.marginLeft = m_margins[0]->value();
    p.marginTop = m_margins[1]->value();
    p.marginRight = m_margins[2]->value();
    p.marginBottom = m_margins[3]->value();
    return p;
}

QString DesignerPageSetupDialog::name() const
{
    return m_name->text().trimmed();
}

void DesignerPageSetupDialog::accept()
{
    // The check uses the page as it will be returned, after a possible swap of width and height.
    // Margins that exactly use up the page are refused too: 105 + 105 on a width of 210 leaves
    // nothing to print on.
    const ReportPage p = page();
    if (p.marginLeft + p.marginRight >= p.width || p.marginTop + p.marginBottom >= p.height) {
        Dialogs::warning(QStringLiteral("页边距太大：左右边距之和须小于页宽，上下边距之和须小于页高。"), windowTitle());
        m_margins[0]->setFocus();
        return;
    }
    QDialog::accept();
}

DesignerBandDialog::DesignerBandDialog(ReportBand::Type type, const QStringList &choices, const QString &fixedField,
                                       QWidget *parent)
    : QDialog(parent), m_type(type)
{
    setObjectName(QStringLiteral("DesignerBand"));
    setWindowTitle(QStringLiteral("添加区：") + Designer::bandCaption(type));
    auto *form = new QFormLayout;
    m_value = new QComboBox(this);
    m_value->setObjectName(type == ReportBand::Type::MasterData ? QStringLiteral("bandDataset")
                                                                : QStringLiteral("bandGroupField"));
    // Editable, so a name that is not among the choices can be typed; NoInsert keeps typed text
    // out of the list.
    m_value->setEditable(true);
    m_value->setInsertPolicy(QComboBox::NoInsert);
    m_value->addItems(choices);
    if (!fixedField.isEmpty()) {
        m_value->setEditText(fixedField);
        // Disabling stops only the user; band() still reads the text from here.
        m_value->setEnabled(false);
    }
    form->addRow(type == ReportBand::Type::MasterData ? QStringLiteral("数据集：") : QStringLiteral("分组字段："), m_value);
    m_height = new QDoubleSpinBox(this);
    m_height->setObjectName(QStringLiteral("bandHeight"));
    m_height->setRange(0, 5000);
    m_height->setDecimals(1);
    m_height->setSuffix(QStringLiteral(" 毫米"));
    m_height->setValue(Designer::defaultBandHeight(type));
    form->addRow(QStringLiteral("高度："), m_height);
    auto *hint = new QLabel(type == ReportBand::Type::MasterData
                                ? QStringLiteral("主数据区对数据集的每一行打印一次。")
                                : QStringLiteral("分组字段的值改变时开始新的一组。"), this);
    hint->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(okCancel(this));
}

// Fills just the one of dataset and group field that fits the type; the other keeps its default.
ReportBand DesignerBandDialog::band() const
{
    ReportBand b;
    b.type = m_type;
    b.height = m_height->value();
    if (m_type == ReportBand::Type::MasterData)
        b.dataset = m_value->currentText().trimmed();
    else
        b.groupField = m_value->currentText().trimmed();
    return b;
}

void DesignerBandDialog::accept()
{
    // Trimmed as in band(), so a value of spaces counts as missing.
    if (m_value->currentText().trimmed().isEmpty()) {
        Dialogs::warning(m_type == ReportBand::Type::MasterData ? QStringLiteral("请填写主数据区的数据集。")
                                                                : QStringLiteral("请填写分组字段。"),
                         windowTitle());
        m_value->setFocus();
        return;
    }
    QDialog::accept();
}

namespace Designer {

double defaultBandHeight(ReportBand::Type type)
{
    switch (type) {
    case ReportBand::Type::Title: return 15;
    case ReportBand::Type::MasterData: return 7;
    case ReportBand::Type::ColumnHeader:
    case ReportBand::Type::GroupHeader:
    case ReportBand::Type::GroupFooter: return 8;
    // Page header, summary and page footer end up here.
    default: return 10;
    }
}

} // namespace Designer
