// The designer's property panel and its list of variables and fields.
#include "DesignerPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Upper limit in millimetres for positions, sizes and band heights entered here. A larger value
// already in the template is shown as 5000 but stays as it is, because filling the fields does not
// write back. It changes only when the user edits that field.
constexpr double MaxMm = 5000;

// The single test for which kinds carry a font. It decides both whether the font rows are shown
// and whether an edit touches an object, so the two cannot disagree.
bool hasFont(ReportObject::Kind k)
{
    return k == ReportObject::Kind::Text || k == ReportObject::Kind::Barcode || k == ReportObject::Kind::CrossTab;
}

// The same kinds as those with a font, because the text has a use in each of them: a text's
// content, a barcode's data and the caption in a cross-tab's top left corner.
bool hasText(ReportObject::Kind k)
{
    return hasFont(k);
}

// Written as an exclusion, so a kind added to the enum later counts as having a line width until
// it is named here.
bool hasLineWidth(ReportObject::Kind k)
{
    return k != ReportObject::Kind::Picture && k != ReportObject::Kind::Barcode;
}

} // namespace

// Builds every field once and connects it to an edit. From then on control runs in a circle: a
// field's signal goes through changeObjects(), changeGeometry() or changeBand() into the document,
// the document's signals call refresh(), and refresh() fills the fields again with m_updating set
// so that their signals stop there.
DesignerPropertyPanel::DesignerPropertyPanel(DesignerDocument *doc, QWidget *parent) : QWidget(parent), m_doc(doc)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *pageRow = new QHBoxLayout;
    m_pageInfo = new QLabel(this);
    m_pageInfo->setObjectName(QStringLiteral("pageInfo"));
    m_pageInfo->setWordWrap(true);
    auto *pageButton = new QPushButton(QStringLiteral("页面设置…"), this);
    pageButton->setObjectName(QStringLiteral("pageSetup"));
    // In a dialog, an auto-default button can be pressed by Enter typed in a field. Turning this
    // off keeps Enter in a property field from opening the page setup.
    pageButton->setAutoDefault(false);
    connect(pageButton, &QPushButton::clicked, this, &DesignerPropertyPanel::pageSetupRequested);
    pageRow->addWidget(m_pageInfo, 1);
    pageRow->addWidget(pageButton);
    outer->addLayout(pageRow);

    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);

    m_emptyInfo = new QLabel(QStringLiteral("模板中还没有区。请用“区”菜单或工具栏的“添加区”添加标题、主数据等区。"), this);
    m_emptyInfo->setWordWrap(true);
    m_emptyInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The order of the addWidget() calls on m_stack fixes the page numbers refresh() uses: 0 is
    // this hint, 1 the band's page and 2 the object's page. A page inserted between them would
    // shift those numbers.
    m_stack->addWidget(m_emptyInfo);

    // The band's page.
    auto *bandPage = new QWidget(this);
    m_bandForm = new QFormLayout(bandPage);
    m_bandTitle = new QLabel(bandPage);
    QFont bold = m_bandTitle->font();
    bold.setBold(true);
    m_bandTitle->setFont(bold);
    m_bandForm->addRow(m_bandTitle);
    m_bandHeight = spin("bandHeight", 0, MaxMm, 1, 1);
    m_bandHeight->setParent(bandPage);
    m_bandForm->addRow(QStringLiteral("高度(毫米)："), m_bandHeight);
    m_bandDataset = combo("bandDataset", {}, true);
    m_bandDataset->setParent(bandPage);
    m_bandForm->addRow(QStringLiteral("数据集："), m_bandDataset);
    m_bandGroup = combo("bandGroupField", {}, true);
    m_bandGroup->setParent(bandPage);
    m_bandForm->addRow(QStringLiteral("分组字段："), m_bandGroup);
    auto *removeBand = new QPushButton(QStringLiteral("删除此区"), bandPage);
    removeBand->setObjectName(QStringLiteral("removeBand"));
    removeBand->setAutoDefault(false);
    connect(removeBand, &QPushButton::clicked, this, &DesignerPropertyPanel::removeBandRequested);
    m_bandForm->addRow(QString(), removeBand);
    auto *bandHint = new QLabel(QStringLiteral("在页面上拖动区的下边线也可改变高度。"), bandPage);
    bandHint->setWordWrap(true);
    m_bandForm->addRow(bandHint);
    m_stack->addWidget(bandPage);

    // The index b is the current band, which changeBand() has already checked to be at least 0, so
    // the cast to size_t cannot wrap around.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeBand(QStringLiteral("区高度"), QStringLiteral("band-height"), [v](ReportTemplate &t, int b) {
            t.bands[size_t(b)].height = v;
        });
    });
    connect(m_bandDataset, &QComboBox::currentTextChanged, this, [this](const QString &v) {
        changeBand(QStringLiteral("数据集"), QStringLiteral("band-dataset"), [v](ReportTemplate &t, int b) {
            t.bands[size_t(b)].dataset = v.trimmed();
        });
    });
    // The band index is ignored on purpose. Typing a field while the group header is current also
    // sets it on the group footer, and the other way round, all in the same undo step.
    connect(m_bandGroup, &QComboBox::currentTextChanged, this, [this](const QString &v) {
        // Both group bands form the same groups.
        changeBand(QStringLiteral("分组字段"), QStringLiteral("band-group"), [v](ReportTemplate &t, int) {
            for (ReportBand &band : t.bands) {
                if (band.type == ReportBand::Type::GroupHeader || band.type == ReportBand::Type::GroupFooter)
                    band.groupField = v.trimmed();
            }
        });
    });

    // The object's page.
    auto *objScroll = new QScrollArea(this);
    objScroll->setWidgetResizable(true);
    objScroll->setFrameShape(QFrame::NoFrame);
    auto *objPage = new QWidget(objScroll);
    m_objForm = new QFormLayout(objPage);
    m_objForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_objTitle = new QLabel(objPage);
    m_objTitle->setFont(bold);
    m_objForm->addRow(m_objTitle);

    m_name = new QLineEdit(objPage);
    m_name->setObjectName(QStringLiteral("name"));
    m_objForm->addRow(QStringLiteral("名称："), m_name);
    m_text = new QPlainTextEdit(objPage);
    m_text->setObjectName(QStringLiteral("text"));
    // Tab moves on to the next field as in the rest of the form, instead of putting a tab
    // character into the text.
    m_text->setTabChangesFocus(true);
    // Room for four lines of the current font plus 10 pixels. With a line spacing of 17 pixels the
    // box is 78 pixels high.
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 4 + 10);
    m_objForm->addRow(QStringLiteral("文本："), m_text);

    static const char *const geoNames[] = {"x", "y", "width", "height"};
    static const char *const geoLabels[] = {"X(毫米)：", "Y(毫米)：", "宽度(毫米)：", "高度(毫米)："};
    // The index i is the meaning of the field everywhere: 0 and 1 are the left and top position, 2
    // and 3 the size, or the end point for a line. changeGeometry() and refreshObject() rely on
    // this order. The minimum of 0 keeps typed positions from being negative.
    for (int i = 0; i < 4; ++i) {
        m_geo[i] = spin(geoNames[i], 0, MaxMm, 1, 2);
        m_geo[i]->setParent(objPage);
        m_objForm->addRow(QString::fromUtf8(geoLabels[i]), m_geo[i]);
        connect(m_geo[i], &QDoubleSpinBox::valueChanged, this, [this, i](double v) { changeGeometry(i, v); });
    }

    m_family = combo("fontFamily", {QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("仿宋"),
                                    QStringLiteral("楷体"), QStringLiteral("微软雅黑")}, true);
    m_family->setParent(objPage);
    m_objForm->addRow(QStringLiteral("字体："), m_family);
    m_size = spin("fontSize", 1, 500, 1, 1);
    m_size->setParent(objPage);
    m_objForm->addRow(QStringLiteral("字号(磅)："), m_size);
    m_bold = new QCheckBox(QStringLiteral("粗体"), objPage);
    m_bold->setObjectName(QStringLiteral("bold"));
    m_objForm->addRow(QString(), m_bold);
    m_hAlign = combo("hAlign", {QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")}, false);
    m_hAlign->setParent(objPage);
    m_objForm->addRow(QStringLiteral("水平对齐："), m_hAlign);
    m_vAlign = combo("vAlign", {QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")}, false);
    m_vAlign->setParent(objPage);
    m_objForm->addRow(QStringLiteral("垂直对齐："), m_vAlign);
    m_wrap = new QCheckBox(QStringLiteral("自动换行"), objPage);
    m_wrap->setObjectName(QStringLiteral("wrap"));
    m_objForm->addRow(QString(), m_wrap);

    m_framesRow = new QWidget(objPage);
    auto *framesLayout = new QHBoxLayout(m_framesRow);
    framesLayout->setContentsMargins(0, 0, 0, 0);
    static const char *const frameNames[] = {"frameLeft", "frameTop", "frameRight", "frameBottom"};
    static const char *const frameLabels[] = {"左", "上", "右", "下"};
    // Must stay in the order left, top, right, bottom, matching the labels above and the bits
    // array in refreshObject(). Otherwise a box would show one side and change another.
    static const int frameBits[] = {ReportObject::FrameLeft, ReportObject::FrameTop, ReportObject::FrameRight,
                                    ReportObject::FrameBottom};
    for (int i = 0; i < 4; ++i) {
        m_frames[i] = new QCheckBox(QString::fromUtf8(frameLabels[i]), m_framesRow);
        m_frames[i]->setObjectName(QString::fromLatin1(frameNames[i]));
        framesLayout->addWidget(m_frames[i]);
        const int bit = frameBits[i];
        connect(m_frames[i], &QCheckBox::toggled, this, [this, bit](bool on) {
            // Sets or clears one side's bit and leaves the other sides of each object alone. With
            // Left and Top set, unchecking Top leaves Left, while a second selected object that
            // has Right as well keeps Right. The empty merge key makes each click its own undo
            // step.
            changeObjects(QStringLiteral("边框"), {}, [bit, on](ReportObject &o) {
                if (o.kind == ReportObject::Kind::Text)
                    o.frames = on ? (o.frames | bit) : (o.frames & ~bit);
            });
        });
    }
    framesLayout->addStretch();
    m_objForm->addRow(QStringLiteral("边框："), m_framesRow);
    m_lineWidth = spin("lineWidth", 0, 50, 0.1, 2);
    m_lineWidth->setParent(objPage);
    m_objForm->addRow(QStringLiteral("线宽(毫米)："), m_lineWidth);
    // The first, empty entry stands for no display format. The box is editable, so formats beyond
    // these suggestions can be typed.
    m_format = combo("format", {QString(), QStringLiteral("#,##0.00"), QStringLiteral("##0.00"), QStringLiteral("%.2n"),
                                QStringLiteral("%8.2n"), QStringLiteral("YYYY-MM-DD"), QStringLiteral("YYYY.MM.DD"),
                                QStringLiteral("HH:NN:SS"), QStringLiteral("YYYY-MM-DD HH:NN:SS")}, true);
    m_format->setParent(objPage);
    m_objForm->addRow(QStringLiteral("显示格式："), m_format);
    m_showText = new QCheckBox(QStringLiteral("条码下显示文字"), objPage);
    m_showText->setObjectName(QStringLiteral("showText"));
    m_objForm->addRow(QString(), m_showText);

    m_ctDataset = combo("ctDataset", {}, true);
    m_ctRow = combo("ctRowField", {}, true);
    m_ctColumn = combo("ctColumnField", {}, true);
    m_ctValue = combo("ctValueField", {}, true);
    // combo() makes its boxes children of the panel, so they are moved to the page that shows them
    // before being added to its form.
    for (QComboBox *c : {m_ctDataset, m_ctRow, m_ctColumn, m_ctValue})
        c->setParent(objPage);
    m_objForm->addRow(QStringLiteral("数据集："), m_ctDataset);
    m_objForm->addRow(QStringLiteral("行字段："), m_ctRow);
    m_objForm->addRow(QStringLiteral("列字段："), m_ctColumn);
    m_objForm->addRow(QStringLiteral("值字段(求和)："), m_ctValue);
    m_ctTotal = new QLineEdit(objPage);
    m_ctTotal->setObjectName(QStringLiteral("ctTotalCaption"));
    m_objForm->addRow(QStringLiteral("合计标题："), m_ctTotal);
    m_ctRowHeader = spin("ctRowHeaderWidth", 1, MaxMm, 1, 1);
    m_ctCellWidth = spin("ctCellWidth", 1, MaxMm, 1, 1);
    m_ctCellHeight = spin("ctCellHeight", 1, MaxMm, 0.5, 1);
    for (QDoubleSpinBox *s : {m_ctRowHeader, m_ctCellWidth, m_ctCellHeight})
        s->setParent(objPage);
    m_objForm->addRow(QStringLiteral("行头宽度(毫米)："), m_ctRowHeader);
    m_objForm->addRow(QStringLiteral("单元宽度(毫米)："), m_ctCellWidth);
    m_objForm->addRow(QStringLiteral("单元高度(毫米)："), m_ctCellHeight);
    m_picture = new QPushButton(QStringLiteral("选择图片…"), objPage);
    m_picture->setObjectName(QStringLiteral("choosePicture"));
    m_picture->setAutoDefault(false);
    connect(m_picture, &QPushButton::clicked, this, &DesignerPropertyPanel::choosePictureRequested);
    m_objForm->addRow(QStringLiteral("图片："), m_picture);
    objScroll->setWidget(objPage);
    m_stack->addWidget(objScroll);

    // Every edit goes to all selected objects that have the property.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &v) {
        changeObjects(QStringLiteral("名称"), QStringLiteral("name"), [v](ReportObject &o) { o.name = v.trimmed(); });
    });
    // textChanged() of this editor carries no text, so it is read here once and captured by value
    // for use on each selected object.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        const QString v = m_text->toPlainText();
        changeObjects(QStringLiteral("文本"), QStringLiteral("text"), [v](ReportObject &o) {
            if (hasText(o.kind))
                o.text = v;
        });
    });
    // An empty name is passed over, so clearing the box to type another font leaves the objects
    // with their previous family rather than with none.
    connect(m_family, &QComboBox::currentTextChanged, this, [this](const QString &v) {
        if (v.trimmed().isEmpty())
            return;
        changeObjects(QStringLiteral("字体"), QStringLiteral("family"), [v](ReportObject &o) {
            if (hasFont(o.kind))
                o.font.family = v.trimmed();
        });
    });
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeObjects(QStringLiteral("字号"), QStringLiteral("size"), [v](ReportObject &o) {
            if (hasFont(o.kind))
                o.font.size = v;
        });
    });
    connect(m_bold, &QCheckBox::toggled, this, [this](bool on) {
        changeObjects(QStringLiteral("粗体"), {}, [on](ReportObject &o) {
            if (hasFont(o.kind))
                o.font.bold = on;
        });
    });
    // An index of -1 means that the box has no current entry, and the check keeps it from reading
    // outside the table.
    connect(m_hAlign, &QComboBox::currentIndexChanged, this, [this](int i) {
        static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        if (i < 0 || i > 2)
            return;
        // Alignment holds both directions in one value, so the vertical part is masked out of the
        // old value and put back. A text aligned left and bottom becomes centred and bottom when i
        // is 1.
        changeObjects(QStringLiteral("水平对齐"), {}, [i](ReportObject &o) {
            if (o.kind == ReportObject::Kind::Text)
                o.alignment = h[i] | (o.alignment & Qt::AlignVertical_Mask);
        });
    });
    connect(m_vAlign, &QComboBox::currentIndexChanged, this, [this](int i) {
        static const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
        if (i < 0 || i > 2)
            return;
        changeObjects(QStringLiteral("垂直对齐"), {}, [i](ReportObject &o) {
            if (o.kind == ReportObject::Kind::Text)
                o.alignment = v[i] | (o.alignment & Qt::AlignHorizontal_Mask);
        });
    });
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool on) {
        changeObjects(QStringLiteral("自动换行"), {}, [on](ReportObject &o) {
            if (o.kind == ReportObject::Kind::Text)
                o.wordWrap = on;
        });
    });
    connect(m_lineWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeObjects(QStringLiteral("线宽"), QStringLiteral("line-width"), [v](ReportObject &o) {
            if (hasLineWidth(o.kind))
                o.lineWidth = v;
        });
    });
    // A text and a cross-tab keep their format in different members. In a mixed selection one
    // typed format reaches both, each in its own place.
    connect(m_format, &QComboBox::currentTextChanged, this, [this](const QString &v) {
        changeObjects(QStringLiteral("显示格式"), QStringLiteral("format"), [v](ReportObject &o) {
            if (o.kind == ReportObject::Kind::Text)
                o.format = v.trimmed();
            else if (o.kind == ReportObject::Kind::CrossTab)
                o.crossTab.format = v.trimmed();
        });
    });
    connect(m_showText, &QCheckBox::toggled, this, [this](bool on) {
        changeObjects(QStringLiteral("显示文字"), {}, [on](ReportObject &o) {
            if (o.kind == ReportObject::Kind::Barcode)
                o.showText = on;
        });
    });
    // Connects one cross-tab text field to the member it edits. The connection keeps the key as a
    // bare pointer and reads it on later signals, so callers must pass string literals or other
    // text that lives as long as the panel. Separate keys keep edits of the row and the column
    // field from merging into one step.
    auto crossTabText = [this](QComboBox *c, const char *key, QString ReportCrossTab::*member) {
        connect(c, &QComboBox::currentTextChanged, this, [this, key, member](const QString &v) {
            if (v.trimmed().isEmpty())
                return; // the engine needs every one of them
            changeObjects(QStringLiteral("交叉表"), QString::fromLatin1(key), [v, member](ReportObject &o) {
                if (o.kind == ReportObject::Kind::CrossTab)
                    o.crossTab.*member = v.trimmed();
            });
        });
    };
    crossTabText(m_ctDataset, "ct-dataset", &ReportCrossTab::dataset);
    crossTabText(m_ctRow, "ct-row", &ReportCrossTab::rowField);
    crossTabText(m_ctColumn, "ct-column", &ReportCrossTab::columnField);
    crossTabText(m_ctValue, "ct-value", &ReportCrossTab::valueField);
    // Unlike the four fields above, the caption may be empty, and it is stored exactly as typed,
    // spaces included.
    connect(m_ctTotal, &QLineEdit::textChanged, this, [this](const QString &v) {
        changeObjects(QStringLiteral("合计标题"), QStringLiteral("ct-total"), [v](ReportObject &o) {
            if (o.kind == ReportObject::Kind::CrossTab)
                o.crossTab.totalCaption = v;
        });
    });
    // The counterpart for the sizes. It needs no check for empty input, because the ranges given
    // to spin() keep these values at 1 mm or more.
    auto crossTabNumber = [this](QDoubleSpinBox *s, const char *key, double ReportCrossTab::*member) {
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, key, member](double v) {
            changeObjects(QStringLiteral("交叉表"), QString::fromLatin1(key), [v, member](ReportObject &o) {
                if (o.kind == ReportObject::Kind::CrossTab)
                    o.crossTab.*member = v;
            });
        });
    };
    crossTabNumber(m_ctRowHeader, "ct-row-header", &ReportCrossTab::rowHeaderWidth);
    crossTabNumber(m_ctCellWidth, "ct-cell-width", &ReportCrossTab::cellWidth);
    crossTabNumber(m_ctCellHeight, "ct-cell-height", &ReportCrossTab::cellHeight);

    // Leaving a field ends its undo step.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
            w->installEventFilter(this);
    }

    // Both signals lead to the same full refresh, since an edit or an undo can change the values
    // shown and a new selection can change which page is shown.
    connect(m_doc, &DesignerDocument::changed, this, &DesignerPropertyPanel::refresh);
    connect(m_doc, &DesignerDocument::selectionChanged, this, &DesignerPropertyPanel::refresh);
    // Fills the panel from the document's present state, which has sent no signal yet.
    refresh();
}

QDoubleSpinBox *DesignerPropertyPanel::spin(const char *name, double min, double max, double step, int decimals)
{
    auto *s = new QDoubleSpinBox(this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setDecimals(decimals);
    // Without this, typing 120 would report 1, 12 and 120, and the object would jump through all
    // three sizes. Now the value is reported when Enter is pressed, the field is left or the
    // arrows are used. commitPending() exists for the digits still waiting.
    s->setKeyboardTracking(false);
    s->setAccelerated(true);
    return s;
}

QComboBox *DesignerPropertyPanel::combo(const char *name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->addItems(items);
    // The list holds the choices offered, so text typed and confirmed with Enter must not be added
    // to it as another entry.
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

// Keeps the lists and lets refresh() put them into the boxes, because which fields are offered
// depends on the dataset of the selected band or cross-tab.
void DesignerPropertyPanel::setFieldChoices(const QStringList &datasets, const QStringList &fields)
{
    m_datasets = datasets;
    m_fields = fields;
    refresh();
}

// Makes the arrows move and size objects and bands by one grid step. Font size, line width and the
// cross-tab's own sizes keep the steps they were created with.
void DesignerPropertyPanel::setGridStep(double mm)
{
    for (QDoubleSpinBox *s : {m_geo[0], m_geo[1], m_geo[2], m_geo[3], m_bandHeight})
        s->setSingleStep(mm);
}

void DesignerPropertyPanel::setSpin(QDoubleSpinBox *spin, double value)
{
    // qFuzzyCompare() compares relative to the size of its arguments and is of no use when one of
    // them is 0. Adding 1 to both avoids that: 0 and 0.00000000000001 count as equal, 0 and 0.01
    // do not. Equal values are not set again, which leaves text being typed alone.
    if (!qFuzzyCompare(spin->value() + 1, value + 1))
        spin->setValue(value);
}

void DesignerPropertyPanel::setCombo(QComboBox *combo, const QString &text)
{
    if (combo->isEditable()) {
        // Setting the same text again would move the cursor to the end while the user types in the
        // middle of it.
        if (combo->currentText() != text)
            combo->setEditText(text);
    } else {
        // A text that is not in the list gives index -1, which leaves the box without a current
        // entry.
        combo->setCurrentIndex(combo->findText(text));
    }
}

// Hides or shows the row as a whole, label included. The field must be the widget that was added
// to the object form, so for the borders it is the container, not one of its check boxes.
void DesignerPropertyPanel::setRow(QWidget *field, bool visible)
{
    m_objForm->setRowVisible(field, visible);
}

void DesignerPropertyPanel::changeObjects(const QString &what, const QString &key,
                                          const std::function<void(ReportObject &)> &change)
{
    // Fields filled by refresh() send the same signals as fields changed by the user. With several
    // objects selected they show the first one's values, so without this check merely selecting
    // would copy those values to all the others.
    if (m_updating)
        return;
    m_doc->applyToSelection(what, key, change);
}

void DesignerPropertyPanel::changeGeometry(int which, double v)
{
    // A position or size is meant for one object. Applied to several, it would put them all at the
    // same place, so the rows are also hidden then.
    if (m_updating || m_doc->selectedObjects().size() != 1)
        return;
    static const char *const keys[] = {"x", "y", "width", "height"};
    m_doc->applyToSelection(QStringLiteral("位置和大小"), QString::fromLatin1(keys[which]), [which, v](ReportObject &o) {
        QRectF &r = o.rect;
        // A line's rectangle runs from its start to its end and may have a negative width or
        // height. From (10, 10) to (60, 10), setting the end's X to 80 keeps the start and gives a
        // width of 70. An end left of the start is kept as such, since the rectangle is not
        // normalized.
        if (o.kind == ReportObject::Kind::Line) {
            // A line's two ends.
            QPointF a = r.topLeft(), b = r.bottomRight();
            switch (which) {
            case 0: a.setX(v); break;
            case 1: a.setY(v); break;
            case 2: b.setX(v); break;
            case 3: b.setY(v); break;
            }
            r = QRectF(a, b);
            return;
        }
        // moveLeft() and moveTop() keep the size, where setLeft() and setTop() would keep the
        // opposite edge. A box at 10 with a width of 50, moved to 20, then reaches from 20 to 70.
        switch (which) {
        case 0: r.moveLeft(v); break;
        case 1: r.moveTop(v); break;
        case 2: r.setWidth(v); break;
        case 3: r.setHeight(v); break;
        }
    });
}

// Runs a change on the current band as one edit. The band's index is added to the merge key,
// giving for example "band-height2", so changing the height of band 2 and then of band 3 stays two
// undo steps.
void DesignerPropertyPanel::changeBand(const QString &what, const QString &key,
                                       const std::function<void(ReportTemplate &, int)> &change)
{
    const int band = m_doc->currentBand();
    if (m_updating || band < 0)
        return;
    m_doc->edit(what, [&](ReportTemplate &t, DesignerSelection &) { change(t, band); }, key + QString::number(band));
}

bool DesignerPropertyPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Text typed before and after leaving the field becomes two undo steps, although both have the
    // same key. The event is passed on afterwards, so the field still handles its loss of focus.
    if (event->type() == QEvent::FocusOut)
        m_doc->breakMerge();
    return QWidget::eventFilter(watched, event);
}

// The one place that brings the panel in line with the document. m_updating stays set during the
// whole filling, so no early return may be added before it is cleared, or every later edit would
// be ignored.
void DesignerPropertyPanel::refresh()
{
    m_updating = true;
    const ReportPage &pg = m_doc->tpl().page;
    m_pageInfo->setText(QStringLiteral("页面 %1 × %2 毫米，%3，纸张编号 %4")
                            .arg(pg.width).arg(pg.height)
                            .arg(pg.orientation == ReportPage::Orientation::Landscape ? QStringLiteral("横向")
                                                                                       : QStringLiteral("纵向"))
                            .arg(pg.paper));
    // Selected objects go before the band, because a current band can be set at the same time as
    // the target for new objects.
    if (!m_doc->selectedObjects().isEmpty()) {
        m_stack->setCurrentIndex(2);
        refreshObject();
    } else if (m_doc->currentBand() >= 0) {
        m_stack->setCurrentIndex(1);
        refreshBand();
    } else {
        m_emptyInfo->setText(m_doc->tpl().bands.empty()
                                 ? QStringLiteral("模板中还没有区。请用“区”菜单或工具栏的“添加区”添加标题、主数据等区。")
                                 : QStringLiteral("单击页面上的区或对象以编辑其属性。"));
        m_stack->setCurrentIndex(0);
    }
    m_updating = false;
}

// Needs a current band that exists in the template; refresh() calls it only when the index is at
// least 0.
void DesignerPropertyPanel::refreshBand()
{
    const ReportBand &b = m_doc->tpl().bands[size_t(m_doc->currentBand())];
    m_bandTitle->setText(QStringLiteral("区：") + Designer::bandCaption(b.type));
    setSpin(m_bandHeight, b.height);
    const bool master = b.type == ReportBand::Type::MasterData;
    const bool group = b.type == ReportBand::Type::GroupHeader || b.type == ReportBand::Type::GroupFooter;
    // A dataset belongs to the master data band and a group field to the two group bands. For any
    // other type both rows are hidden, leaving the height and the button.
    m_bandForm->setRowVisible(m_bandDataset, master);
    m_bandForm->setRowVisible(m_bandGroup, group);
    if (master) {
        if (m_bandDataset->count() != m_datasets.size()) {
            m_bandDataset->clear();
            m_bandDataset->addItems(m_datasets);
        }
        // Must follow the filling above: clearing the box empties its text, and adding to an empty
        // box selects the first entry. The band's own dataset is then put back, even if it is not
        // in the list.
        setCombo(m_bandDataset, b.dataset);
    }
    if (group) {
        // Groups are formed over the master band's records, so only fields of its dataset are
        // offered, by bare name and ignoring case: with the dataset CDSCX, cdsCX."FY" gives FY.
        // Without a master band, the fields of all datasets are offered.
        const ReportBand *m = m_doc->tpl().band(ReportBand::Type::MasterData);
        QStringList names;
        for (const QString &f : m_fields) {
            if (!m || Designer::fieldDataset(f).compare(m->dataset, Qt::CaseInsensitive) == 0)
                names << Designer::fieldName(f);
        }
        if (m_bandGroup->count() != names.size()) {
            m_bandGroup->clear();
            m_bandGroup->addItems(names);
        }
        setCombo(m_bandGroup, b.groupField);
    }
}

// Needs at least one selected object, all valid. The first one supplies the values and decides
// which rows are visible; the edits filter by kind again. With a text first and a line second, the
// font rows appear and change the text alone. With the line first they are hidden.
void DesignerPropertyPanel::refreshObject()
{
    const QList<DesignerRef> &sel = m_doc->selectedObjects();
    const ReportObject &o = *m_doc->object(sel.front());
    const bool single = sel.size() == 1;
    const auto k = o.kind;
    m_objTitle->setText(single ? Designer::kindCaption(k) + QStringLiteral("：") + o.name
                               : QStringLiteral("已选择 %1 个对象（修改作用于全部）").arg(sel.size()));

    setRow(m_name, single);
    if (m_name->text() != o.name)
        m_name->setText(o.name);
    setRow(m_text, single && hasText(k));
    if (auto *label = qobject_cast<QLabel *>(m_objForm->labelForField(m_text)))
        label->setText(k == ReportObject::Kind::Barcode ? QStringLiteral("条码数据：")
                       : k == ReportObject::Kind::CrossTab ? QStringLiteral("左上角文字：") : QStringLiteral("文本："));
    // While the user types, the editor already equals the stored text and is left alone. Setting
    // it again would send the cursor to the start after each key.
    if (m_text->toPlainText() != o.text)
        m_text->setPlainText(o.text);

    const bool line = k == ReportObject::Kind::Line;
    static const char *const boxLabels[] = {"X(毫米)：", "Y(毫米)：", "宽度(毫米)：", "高度(毫米)："};
    static const char *const lineLabels[] = {"起点 X(毫米)：", "起点 Y(毫米)：", "终点 X(毫米)：", "终点 Y(毫米)："};
    // A line shows its end point, other kinds their size. A rectangle at X 10 with a width of 50
    // gives 60 in the third field for a line and 50 for a box.
    const double values[4] = {line ? o.rect.left() : o.rect.x(), line ? o.rect.top() : o.rect.y(),
                              line ? o.rect.right() : o.rect.width(), line ? o.rect.bottom() : o.rect.height()};
    for (int i = 0; i < 4; ++i) {
        // A cross-tab shows its position only. Its extent follows from the header and cell sizes,
        // which have rows of their own further down.
        setRow(m_geo[i], single && (i < 2 || k != ReportObject::Kind::CrossTab));
        if (auto *label = qobject_cast<QLabel *>(m_objForm->labelForField(m_geo[i])))
            label->setText(QString::fromUtf8(line ? lineLabels[i] : boxLabels[i]));
        setSpin(m_geo[i], values[i]);
    }

    const bool text = k == ReportObject::Kind::Text;
    setRow(m_family, hasFont(k));
    setRow(m_size, hasFont(k));
    setRow(m_bold, hasFont(k));
    setCombo(m_family, o.font.family);
    setSpin(m_size, o.font.size);
    m_bold->setChecked(o.font.bold);
    setRow(m_hAlign, text);
    setRow(m_vAlign, text);
    setRow(m_wrap, text);
    setRow(m_framesRow, text);
    const Qt::Alignment h = o.alignment & Qt::AlignHorizontal_Mask;
    const Qt::Alignment v = o.alignment & Qt::AlignVertical_Mask;
    // An alignment that the list does not offer, such as justified, is shown as left, and a
    // missing vertical one as centred. This affects the display alone; the object keeps its value
    // until the user picks an entry.
    m_hAlign->setCurrentIndex(h == Qt::AlignHCenter ? 1 : h == Qt::AlignRight ? 2 : 0);
    m_vAlign->setCurrentIndex(v == Qt::AlignTop ? 0 : v == Qt::AlignBottom ? 2 : 1);
    m_wrap->setChecked(o.wordWrap);
    static const int bits[] = {ReportObject::FrameLeft, ReportObject::FrameTop, ReportObject::FrameRight,
                               ReportObject::FrameBottom};
    for (int i = 0; i < 4; ++i)
        m_frames[i]->setChecked(o.frames & bits[i]);
    setRow(m_lineWidth, hasLineWidth(k));
    setSpin(m_lineWidth, o.lineWidth);
    setRow(m_format, text || k == ReportObject::Kind::CrossTab);
    // Reads from the same member that the format's edit writes to for this kind.
    setCombo(m_format, k == ReportObject::Kind::CrossTab ? o.crossTab.format : o.format);
    setRow(m_showText, k == ReportObject::Kind::Barcode);
    m_showText->setChecked(o.showText);

    const bool ct = k == ReportObject::Kind::CrossTab;
    for (QWidget *w : std::initializer_list<QWidget *>{m_ctDataset, m_ctRow, m_ctColumn, m_ctValue, m_ctTotal,
                                                       m_ctRowHeader, m_ctCellWidth, m_ctCellHeight})
        setRow(w, ct);
    if (ct) {
        const ReportCrossTab &c = o.crossTab;
        if (m_ctDataset->count() != m_datasets.size()) {
            m_ctDataset->clear();
            m_ctDataset->addItems(m_datasets);
        }
        QStringList names;
        for (const QString &f : m_fields) {
            if (Designer::fieldDataset(f).compare(c.dataset, Qt::CaseInsensitive) == 0)
                names << Designer::fieldName(f);
        }
        // Compares the entries themselves, because after a change of dataset the new one may have
        // just as many fields under other names. When they are equal the lists are left untouched.
        for (QComboBox *combo : {m_ctRow, m_ctColumn, m_ctValue}) {
            QStringList have;
            for (int i = 0; i < combo->count(); ++i)
                have << combo->itemText(i);
            if (have != names) {
                combo->clear();
                combo->addItems(names);
            }
        }
        // The texts come after the lists, since refilling a box replaces its text. A field name
        // that the dataset does not list is still shown as stored.
        setCombo(m_ctDataset, c.dataset);
        setCombo(m_ctRow, c.rowField);
        setCombo(m_ctColumn, c.columnField);
        setCombo(m_ctValue, c.valueField);
        if (m_ctTotal->text() != c.totalCaption)
            m_ctTotal->setText(c.totalCaption);
        setSpin(m_ctRowHeader, c.rowHeaderWidth);
        setSpin(m_ctCellWidth, c.cellWidth);
        setSpin(m_ctCellHeight, c.cellHeight);
    }
    setRow(m_picture, single && k == ReportObject::Kind::Picture);
}

// Inserts at the editor's cursor, replacing any text selected there. The editor's textChanged
// signal then makes the edit, so the insertion can be undone like typing. Returns false, with
// nothing changed, unless exactly one object that has text is selected.
bool DesignerPropertyPanel::insertExpression(const QString &expression)
{
    const ReportObject *o = m_doc->singleSelected();
    if (!o || !hasText(o->kind))
        return false;
    m_text->textCursor().insertText(expression);
    return true;
}

// Goes to the field most likely wanted next: the end of the text or, for an object without text,
// the X position, selected so that typing replaces it. With none or several objects selected the
// focus stays where it is.
void DesignerPropertyPanel::focusText()
{
    const ReportObject *o = m_doc->singleSelected();
    if (o && hasText(o->kind)) {
        m_text->setFocus(Qt::OtherFocusReason);
        m_text->moveCursor(QTextCursor::End);
    } else if (o) {
        m_geo[0]->setFocus(Qt::OtherFocusReason);
        m_geo[0]->selectAll();
    }
}

// Spin boxes hold typed digits back until they are left, so code that reads the template while one
// has the focus must call this first. Reading the text sends valueChanged and so makes the normal
// edit. The other boxes have nothing waiting, as losing the focus already did this.
void DesignerPropertyPanel::commitPending()
{
    for (QDoubleSpinBox *s : findChildren<QDoubleSpinBox *>()) {
        if (s->isVisible() && s->hasFocus())
            s->interpretText();
    }
}

// ---- variables and fields

DesignerFieldList::DesignerFieldList(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("fieldList"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    layout->addWidget(m_tree, 1);
    auto *buttons = new QHBoxLayout;
    m_insert = new QPushButton(QStringLiteral("插入"), this);
    m_insert->setObjectName(QStringLiteral("insertExpression"));
    m_insertSum = new QPushButton(QStringLiteral("插入合计"), this);
    m_insertSum->setObjectName(QStringLiteral("insertSum"));
    m_insert->setToolTip(QStringLiteral("把选中的变量或字段插入所选文本（也可双击）"));
    m_insertSum->setToolTip(QStringLiteral("插入所选字段的合计 [SUM(...)]"));
    for (QPushButton *b : {m_insert, m_insertSum}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_insert, &QPushButton::clicked, this, [this] { insertCurrent(false); });
    connect(m_insertSum, &QPushButton::clicked, this, [this] { insertCurrent(true); });
    // Activating a heading is harmless, because insertCurrent() returns when the item has no
    // expression.
    connect(m_tree, &QTreeWidget::itemActivated, this, [this] { insertCurrent(false); });
    // An item's UserRole holds the expression to insert and UserRole + 1 whether it is a field.
    // Headings have neither, so both buttons go off for them, and a variable enables plain
    // insertion but not the sum.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        m_insert->setEnabled(item && !item->data(0, Qt::UserRole).toString().isEmpty());
        m_insertSum->setEnabled(item && item->data(0, Qt::UserRole + 1).toBool());
    });
    // Comes last because it also switches the buttons, which must exist by then. It leaves the
    // list with the system entries alone.
    setChoices({}, {});
}

// Rebuilds the whole tree, so the current item and any headings the user collapsed are not kept.
void DesignerFieldList::setChoices(const QStringList &variables, const QStringList &fields)
{
    m_tree->clear();
    auto leaf = [](QTreeWidgetItem *parent, const QString &text, const QString &expr, bool field) {
        auto *i = new QTreeWidgetItem(parent, {text});
        i->setData(0, Qt::UserRole, expr);
        i->setData(0, Qt::UserRole + 1, field);
        i->setToolTip(0, expr);
        return i;
    };
    if (!variables.isEmpty()) {
        auto *group = new QTreeWidgetItem(m_tree, {QStringLiteral("变量")});
        for (const QString &v : variables)
            leaf(group, v, u'[' + Designer::normalVariable(v) + u']', false);
        group->setExpanded(true);
    }
    // Finds the heading of a dataset already met. The headings appear in the order in which their
    // datasets first occur in the fields, not in the map's sorted order.
    QMap<QString, QTreeWidgetItem *> datasets;
    for (const QString &f : fields) {
        const QString normal = Designer::normalField(f);
        // A field that normalField() gives back as empty has nothing to insert and gets no entry.
        if (normal.isEmpty())
            continue;
        const QString ds = Designer::fieldDataset(normal);
        // The reference points into the map, and a new key starts as a null pointer. Assigning to
        // group below therefore also stores the heading, and the next field of the same dataset
        // finds it.
        QTreeWidgetItem *&group = datasets[ds];
        if (!group) {
            group = new QTreeWidgetItem(m_tree, {QStringLiteral("字段：") + ds});
            group->setExpanded(true);
        }
        leaf(group, Designer::fieldName(normal), u'[' + normal + u']', true);
    }
    auto *system = new QTreeWidgetItem(m_tree, {QStringLiteral("系统")});
    leaf(system, QStringLiteral("页码"), QStringLiteral("[PAGE#]"), false);
    leaf(system, QStringLiteral("总页数"), QStringLiteral("[TOTALPAGES]"), false);
    leaf(system, QStringLiteral("打印日期"), QStringLiteral("[DATE]"), false);
    leaf(system, QStringLiteral("记录数"), QStringLiteral("[COUNT]"), false);
    system->setExpanded(true);
    // After a rebuild no entry has been chosen yet. The currentItemChanged handler enables the
    // buttons again once one is.
    m_insert->setEnabled(false);
    m_insertSum->setEnabled(false);
}

void DesignerFieldList::insertCurrent(bool sum)
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    QString expr = item->data(0, Qt::UserRole).toString();
    if (expr.isEmpty())
        return;
    if (sum) {
        // Variables and system entries such as the page number are no fields and cannot be summed.
        if (!item->data(0, Qt::UserRole + 1).toBool())
            return;
        // Takes off the outer brackets before wrapping: [cdsCX."FY"] has 12 characters, the 10
        // from position 1 are cdsCX."FY", and the result is [SUM(cdsCX."FY")].
        expr = QStringLiteral("[SUM(") + expr.mid(1, expr.size() - 2) + QStringLiteral(")]");
    }
    // The list knows neither the document nor the selection. It hands out the expression in the
    // bracketed form that insertExpression() puts into a text unchanged.
    emit insertRequested(expr);
}
