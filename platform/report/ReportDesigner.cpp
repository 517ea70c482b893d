// The report designer window.
#include "ReportDesigner.h"

#include "AppError.h"
#include "DesignerDialogs.h"
#include "DesignerPanels.h"
#include "Dialogs.h"
#include "Report.h"
#include "ReportDataSource.h"
#include "ReportLayout.h"
#include "ReportPreview.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QGuiApplication>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <memory>

namespace {

// Builds the report designer window around one shared document, which the canvas, the property
// panel and the commands all edit. The document's signals lead back to refreshing the commands,
// title and status line, so an edit needs no refresh of its own. Commands are QActions found again
// by object name, which ties the menus, the tool bars and the enabling code together. Values still
// being typed in the property panel are committed before undo, page setup, preview and saving.
// Preview lays the template out over sample rows; saving first checks that the template can be
// read back, then goes to the window's handler or to a file.
struct ToolName { DesignerCanvas::Tool tool; const char *name; const char *text; };
// One table serves the Insert menu, the palette, the way back from the canvas's tool to its
// action, and the enabling of tools. A new tool needs its row here and a case in place().
constexpr ToolName Tools[] = {
    {DesignerCanvas::Tool::Select, "toolSelect", "选择"},
    {DesignerCanvas::Tool::Text, "toolText", "文本"},
    {DesignerCanvas::Tool::Line, "toolLine", "线条"},
    {DesignerCanvas::Tool::Rect, "toolRect", "矩形"},
    {DesignerCanvas::Tool::Picture, "toolPicture", "图片"},
    {DesignerCanvas::Tool::Barcode, "toolBarcode", "条码"},
    {DesignerCanvas::Tool::CrossTab, "toolCrossTab", "交叉表"},
};

// Qt's own file dialog (scriptable through the message service) with Chinese labels.
void chineseLabels(QFileDialog &dialog, const QString &accept)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
}

QString mm(double v)
{
    // One decimal for the status line: 12.34 shows as "12.3".
    return QString::number(v, 'f', 1);
}

// The rows the preview prints: every dataset the template names, three rows of sample values.
class SampleData
{
public:
    // Gathers datasets and fields from the offered list and from everything the template refers
    // to, then builds one source for each dataset. A field the template uses is therefore present
    // even when the window never offered it.
    SampleData(const ReportTemplate &t, const QStringList &offered, const ReportDesigner::SampleHandler &sample)
    {
        std::map<QString, std::pair<QString, QStringList>> fields; // lower-case dataset -> name, fields
        auto add = [&](const QString &ds, const QString &field) {
            if (ds.isEmpty())
                return;
            // The key is lower case, so "Orders" and "ORDERS" share one entry; the spelling met
            // first is the one kept for the sample expressions.
            auto &entry = fields[ds.toLower()];
            if (entry.first.isEmpty())
                entry.first = ds;
            if (!field.isEmpty() && !entry.second.contains(field, Qt::CaseInsensitive))
                entry.second << field;
        };
        for (const QString &f : offered)
            add(Designer::fieldDataset(f), Designer::fieldName(f));
        // Finds field references inside object text, plain or summed: [Orders."Qty"] and
        // [SUM(Orders."Qty")] both capture Orders and Qty. Text in brackets without a dot and a
        // quoted field, such as a variable, does not match.
        static const QRegularExpression ref(QStringLiteral(R"re(\[\s*(?:SUM\s*\(\s*)?([A-Za-z0-9_]+)\s*\.\s*"([^"\]]+)")re"),
                                            QRegularExpression::CaseInsensitiveOption);
        const ReportBand *master = t.band(ReportBand::Type::MasterData);
        for (const ReportBand &b : t.bands) {
            // Adding the dataset with an empty field still creates its entry, so a master band
            // whose fields nobody mentions gets a source with three rows.
            if (b.type == ReportBand::Type::MasterData)
                add(b.dataset, {});
            // A group band names only a field; the dataset it belongs to is the master band's.
            if (master && !b.groupField.isEmpty())
                add(master->dataset, b.groupField);
            for (const ReportObject &o : b.objects) {
                auto it = ref.globalMatch(o.text);
                while (it.hasNext()) {
                    const auto m = it.next();
                    add(m.captured(1), m.captured(2));
                }
                if (o.kind == ReportObject::Kind::CrossTab) {
                    add(o.crossTab.dataset, o.crossTab.rowField);
                    add(o.crossTab.dataset, o.crossTab.columnField);
                    add(o.crossTab.dataset, o.crossTab.valueField);
                }
            }
        }
        for (const auto &[lower, entry] : fields) {
            auto source = std::make_unique<MemoryDataSource>(entry.second);
            QVariantList row;
            for (const QString &f : entry.second) {
                // The handler is asked with the full reference, such as Orders."Qty". Without a
                // handler, or when it has no answer, the field's own name is the sample value, so
                // the preview shows which field prints where.
                const QString expr = entry.first + QStringLiteral(".\"") + f + u'"';
                const auto v = sample ? sample(expr) : std::nullopt;
                row << (v ? *v : f);
            }
            // The three rows are identical, so a group field has the same value in all of them.
            for (int i = 0; i < 3; ++i)
                source->addRow(row);
            source->first(); // as a window's dataset stands on a row when it prints
            // The map holds plain pointers. Moving the unique_ptr into m_owned afterwards does not
            // move the source itself, so the pointer stays valid.
            m_sources.insert(lower, source.get());
            m_owned.push_back(std::move(source));
        }
    }

    const ReportSources &sources() const { return m_sources; }

private:
    // Owns the sources that m_sources points to, so this object has to live until the layout has
    // finished reading them.
    std::vector<std::unique_ptr<MemoryDataSource>> m_owned;
    ReportSources m_sources;
};

} // namespace

// Builds the whole window once. The order matters: the document comes before the views that are
// given it, the actions before the tool bars that look them up by name, and the first reset of the
// document last, when all the actions that updateCommands() needs exist.
ReportDesigner::ReportDesigner(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Large, but inside the screens of the front desk's small monitors too.
    QSize size(1400, 900);
    // Each side is limited separately: an available area of 1366 by 768 gives a window of 1298 by
    // 730. A parent's screen is preferred, so the window is sized for the monitor the user is
    // working on.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);
    m_doc = new DesignerDocument(this);
    m_canvas = new DesignerCanvas(m_doc, this);
    m_properties = new DesignerPropertyPanel(m_doc, this);
    m_fields = new DesignerFieldList(this);

    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("文件(&F)"));
    QMenu *edit = menuBar->addMenu(QStringLiteral("编辑(&E)"));
    QMenu *insert = menuBar->addMenu(QStringLiteral("插入(&I)"));
    m_bandMenu = menuBar->addMenu(QStringLiteral("区(&B)"));
    QMenu *arrange = menuBar->addMenu(QStringLiteral("对齐(&A)"));

    QAction *saveAction = addCommand(file, QStringLiteral("save"), QStringLiteral("保存(&S)"), QKeySequence::Save);
    QAction *saveAsAction = addCommand(file, QStringLiteral("saveAs"), QStringLiteral("另存为(&A)…"),
                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    QAction *previewAction = addCommand(file, QStringLiteral("preview"), QStringLiteral("预览(&V)"),
                                        QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction *pageAction = addCommand(file, QStringLiteral("pageSetup"), QStringLiteral("页面设置(&U)…"));
    file->addSeparator();
    QAction *closeAction = addCommand(file, QStringLiteral("close"), QStringLiteral("关闭(&C)"));
    connect(saveAction, &QAction::triggered, this, &ReportDesigner::save);
    connect(saveAsAction, &QAction::triggered, this, &ReportDesigner::saveAs);
    connect(previewAction, &QAction::triggered, this, &ReportDesigner::preview);
    connect(pageAction, &QAction::triggered, this, &ReportDesigner::pageSetup);
    connect(closeAction, &QAction::triggered, this, &QDialog::reject);

    QAction *undo = addCommand(edit, QStringLiteral("undo"), QStringLiteral("撤销(&U)"), QKeySequence::Undo);
    QAction *redo = addCommand(edit, QStringLiteral("redo"), QStringLiteral("重做(&R)"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    // Replaces the single shortcut given to addCommand(), so Ctrl+Y has to be listed again beside
    // Ctrl+Shift+Z.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
    QAction *copyAction = addCommand(edit, QStringLiteral("copy"), QStringLiteral("复制(&C)"), QKeySequence::Copy);
    QAction *pasteAction = addCommand(edit, QStringLiteral("paste"), QStringLiteral("粘贴(&P)"), QKeySequence::Paste);
    QAction *deleteAction = addCommand(edit, QStringLiteral("delete"), QStringLiteral("删除(&D)"), QKeySequence::Delete);
    // Text still in the property panel is committed first, so that undo starts from what the user
    // sees there.
    connect(undo, &QAction::triggered, this, [this] {
        m_properties->commitPending();
        m_doc->settle();
        m_doc->undoStack()->undo();
    });
    // Pending text is not committed here, unlike in undo: pushing a new command on a QUndoStack
    // deletes the commands that could still be redone.
    connect(redo, &QAction::triggered, this, [this] {
        m_doc->settle();
        m_doc->undoStack()->redo();
    });
    connect(copyAction, &QAction::triggered, this, &ReportDesigner::copy);
    connect(pasteAction, &QAction::triggered, this, &ReportDesigner::paste);
    connect(deleteAction, &QAction::triggered, m_doc, &DesignerDocument::deleteSelection);

    auto *tools = new QActionGroup(this);
    // Exclusive, so checking one tool unchecks the previous one in the menu and the palette alike.
    tools->setExclusive(true);
    for (const ToolName &t : Tools) {
        QAction *a = addCommand(insert, QString::fromLatin1(t.name), QString::fromUtf8(t.text));
        a->setCheckable(true);
        a->setChecked(t.tool == DesignerCanvas::Tool::Select);
        tools->addAction(a);
        const DesignerCanvas::Tool tool = t.tool;
        // Focus moves to the canvas so that the next keys, such as Enter to place or Esc to
        // cancel, reach it and not the tool bar.
        connect(a, &QAction::triggered, this, [this, tool] {
            m_canvas->setTool(tool);
            m_canvas->setFocus(Qt::OtherFocusReason);
        });
        if (t.tool == DesignerCanvas::Tool::Select)
            insert->addSeparator();
    }
    // Keeps the checked action in step when the tool changes on the canvas itself. setChecked()
    // does not emit triggered(), so this does not call setTool() again.
    connect(m_canvas, &DesignerCanvas::toolChanged, this, [this](DesignerCanvas::Tool tool) {
        for (const ToolName &t : Tools) {
            if (t.tool == tool)
                action(QString::fromLatin1(t.name))->setChecked(true);
        }
        updateStatus();
    });

    QMenu *addBandMenu = m_bandMenu->addMenu(QStringLiteral("添加区(&A)"));
    for (const ReportBandKind &b : ReportBandKinds) {
        // The name is "addBand." plus the band's key; updateCommands() builds the same name to
        // enable or disable the action.
        QAction *a = addCommand(addBandMenu, QStringLiteral("addBand.") + QString::fromLatin1(b.key),
                                Designer::bandCaption(b.type));
        const ReportBand::Type type = b.type;
        connect(a, &QAction::triggered, this, [this, type] { addBand(type); });
    }
    QAction *removeBandAction = addCommand(m_bandMenu, QStringLiteral("removeBand"), QStringLiteral("删除区(&D)"));
    connect(removeBandAction, &QAction::triggered, this, &ReportDesigner::removeBand);

    static const char *const alignNames[] = {"alignLeft", "alignRight", "alignTop", "alignBottom"};
    static const char *const alignTexts[] = {"左对齐(&L)", "右对齐(&R)", "顶端对齐(&T)", "底端对齐(&B)"};
    for (int i = 0; i < 4; ++i) {
        QAction *a = addCommand(arrange, QString::fromLatin1(alignNames[i]), QString::fromUtf8(alignTexts[i]));
        // The index is cast straight to Align, so both arrays must keep the order of that enum:
        // "alignRight" at index 1 has to stand for the value 1.
        const auto how = DesignerDocument::Align(i);
        connect(a, &QAction::triggered, this, [this, how] { m_doc->align(how); });
    }
    arrange->addSeparator();
    QAction *snap = addCommand(arrange, QStringLiteral("snap"), QStringLiteral("对齐网格(&G)"));
    snap->setCheckable(true);
    // The state is read from the canvas before the signal is connected, so setting it up does not
    // change the canvas.
    snap->setChecked(m_canvas->snap());
    connect(snap, &QAction::toggled, this, [this](bool on) { m_canvas->setSnap(on); });

    // Tool bars: the commands, and the palette of objects.
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(saveAction);
    bar->addAction(saveAsAction);
    bar->addSeparator();
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();
    bar->addAction(copyAction);
    bar->addAction(pasteAction);
    bar->addAction(deleteAction);
    bar->addSeparator();
    // The tool bars reuse the menu's actions, so enabling, shortcuts and checked state are shared
    // and need no code here.
    for (const char *n : alignNames)
        bar->addAction(action(QString::fromLatin1(n)));
    bar->addSeparator();
    bar->addAction(pageAction);
    auto *addBandButton = new QToolButton(bar);
    addBandButton->setText(QStringLiteral("添加区"));
    addBandButton->setObjectName(QStringLiteral("addBandButton"));
    addBandButton->setMenu(addBandMenu);
    addBandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(addBandButton);
    bar->addAction(removeBandAction);
    bar->addSeparator();
    bar->addAction(previewAction);
    bar->addSeparator();
    bar->addAction(closeAction);

    auto *palette = new QToolBar(this);
    palette->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolName &t : Tools)
        palette->addAction(action(QString::fromLatin1(t.name)));
    palette->addSeparator();
    palette->addAction(snap);
    palette->addWidget(new QLabel(QStringLiteral(" 网格："), palette));
    m_grid = new QComboBox(palette);
    m_grid->setObjectName(QStringLiteral("gridStep"));
    // The step in millimetres travels as item data, so the handler never has to parse the caption.
    for (double g : {0.5, 1.0, 2.0, 2.5, 5.0})
        m_grid->addItem(QStringLiteral("%1 毫米").arg(g), g);
    // Index 1 is 1 mm. It is selected before the handler is connected, so the canvas is not told,
    // and its own starting grid has to agree with this choice.
    m_grid->setCurrentIndex(1);
    connect(m_grid, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_canvas->setGrid(m_grid->itemData(i).toDouble());
        // The panel is given the grid read back from the canvas, so the two use the same step.
        m_properties->setGridStep(m_canvas->grid());
    });
    palette->addWidget(m_grid);
    palette->addWidget(new QLabel(QStringLiteral("  缩放："), palette));
    m_zoom = new QComboBox(palette);
    m_zoom->setObjectName(QStringLiteral("zoom"));
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Index 2 is 100%, stored as the factor 1.0. As with the grid, the canvas is not told, so a
    // different starting index would also need a call to setZoom().
    m_zoom->setCurrentIndex(2);
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_canvas->setZoom(m_zoom->itemData(i).toDouble());
    });
    palette->addWidget(m_zoom);

    auto *propertyBox = new QGroupBox(QStringLiteral("属性"), this);
    auto *propertyLayout = new QVBoxLayout(propertyBox);
    propertyLayout->addWidget(m_properties);
    auto *fieldBox = new QGroupBox(QStringLiteral("变量与字段"), this);
    auto *fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->addWidget(m_fields);
    auto *side = new QSplitter(Qt::Vertical, this);
    side->addWidget(propertyBox);
    side->addWidget(fieldBox);
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 2);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_canvas);
    split->addWidget(side);
    // Extra width goes to the page; the side panels keep theirs when the window is enlarged.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({1040, 360});

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_cursorLabel = new QLabel(status);
    m_selectionLabel = new QLabel(status);
    status->addWidget(m_cursorLabel, 1);
    status->addPermanentWidget(m_selectionLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    layout->setMenuBar(menuBar);
    layout->addWidget(bar);
    layout->addWidget(palette);
    layout->addWidget(split, 1);
    layout->addWidget(status);

    connect(m_canvas, &DesignerCanvas::placeRequested, this, &ReportDesigner::place);
    connect(m_canvas, &DesignerCanvas::editTextRequested, m_properties, &DesignerPropertyPanel::focusText);
    // A negative band means the pointer is over no band, which clears the label and must be tested
    // before the number is used as an index.
    connect(m_canvas, &DesignerCanvas::cursorMoved, this, [this](int band, QPointF at) {
        m_cursorLabel->setText(band < 0 ? QString()
                                        : QStringLiteral("%1  X %2  Y %3 毫米（自区左上角）")
                                              .arg(Designer::bandCaption(m_doc->tpl().bands[size_t(band)].type),
                                                   mm(at.x()), mm(at.y())));
    });
    connect(m_canvas, &DesignerCanvas::focusHint, this, [this] {
        // The keyboard hint is for the select tool only; with another tool the same label carries
        // the placing hint from updateStatus().
        if (m_canvas->tool() == DesignerCanvas::Tool::Select)
            m_cursorLabel->setText(QStringLiteral("方向键移动，Shift+方向键改变大小，Ctrl 微调 0.1 毫米；Tab 下一个对象，"
                                                  "PageUp/PageDown 换区，Enter 编辑文本，Ctrl+Tab 离开页面。"));
    });
    connect(m_properties, &DesignerPropertyPanel::choosePictureRequested, this, &ReportDesigner::choosePicture);
    connect(m_properties, &DesignerPropertyPanel::removeBandRequested, this, &ReportDesigner::removeBand);
    connect(m_properties, &DesignerPropertyPanel::pageSetupRequested, this, &ReportDesigner::pageSetup);
    connect(m_fields, &DesignerFieldList::insertRequested, this, &ReportDesigner::insertExpression);
    // Edits, selection changes and moves along the undo stack all end in updateCommands(), which
    // refreshes the title and the status line too. cleanChanged needs only the title, for its
    // modified mark.
    connect(m_doc, &DesignerDocument::changed, this, &ReportDesigner::updateCommands);
    connect(m_doc, &DesignerDocument::selectionChanged, this, &ReportDesigner::updateCommands);
    connect(m_doc->undoStack(), &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
    connect(m_doc->undoStack(), &QUndoStack::indexChanged, this, &ReportDesigner::updateCommands);

    // Esc in the property panel goes back to the page rather than closing the window.
    m_properties->installEventFilter(this);
    // The focused editor gets the key before its parent does, so the children need the filter too.
    // Only those that exist now are covered; a widget added to the panel later has to be given the
    // filter itself.
    for (QWidget *w : m_properties->findChildren<QWidget *>())
        w->installEventFilter(this);

    // Starts with an empty template. The signals are connected by now, so a refresh they cause
    // finds every action in place.
    m_doc->reset(ReportTemplate());
    m_canvas->setFocus();
    updateTitle();
    updateCommands();
}

// The children are deleted by the base classes after this destructor, when the slots could no
// longer use the designer's own members.
ReportDesigner::~ReportDesigner()
{
    // The document, a child, clears its undo stack as it goes: no designer is left to tell.
    disconnect(m_doc->undoStack(), nullptr, this, nullptr);
}

// Creates an action owned by the window and adds it to the menu and to the window itself. The name
// has to be unique among the window's actions, because action() finds it by name alone.
QAction *ReportDesigner::addCommand(QMenu *menu, const QString &name, const QString &text, const QKeySequence &key)
{
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // Strips the mnemonic and the ellipsis for the tooltip: "另存为(&A)…" with its key becomes
        // "另存为（Ctrl+Shift+S）". A command without a shortcut keeps Qt's default tooltip.
        static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|…"));
        a->setToolTip(QString(text).remove(mnemonic) + QStringLiteral("（") + key.toString(QKeySequence::NativeText)
                      + QStringLiteral("）"));
    }
    a->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(a);
    addAction(a);
    return a;
}

QAction *ReportDesigner::action(const QString &name) const
{
    // Returns null for an unknown name. The callers use the result without a check, so renaming a
    // command means changing every place that asks for it.
    return findChild<QAction *>(name);
}

// Empty bytes are a valid start and give an empty template. When parsing fails, the exception
// comes before setTemplate() is entered, so the document being edited is untouched; the user sees
// the error and the caller gets false.
bool ReportDesigner::loadTemplate(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        setTemplate(ReportTemplate());
        return true;
    }
    try {
        setTemplate(ReportTemplate::fromXml(bytes));
        return true;
    } catch (const AppError &e) {
        Dialogs::error(e.text(), QStringLiteral("报表设计"));
        return false;
    }
}

void ReportDesigner::setTemplate(const ReportTemplate &tpl)
{
    m_doc->reset(tpl);
    updateTitle();
    updateCommands();
}

void ReportDesigner::setPaperNumber(int paper)
{
    ReportTemplate t = m_doc->tpl();
    // Out-of-range numbers go to the nearest end: 0 becomes 1, and anything above PaperCustom
    // becomes PaperCustom.
    t.page.paper = std::clamp(paper, 1, int(ReportPage::PaperCustom));
    // The document is reset only when the clamped number differs, so giving the same number again
    // disturbs nothing.
    if (!(t == m_doc->tpl()))
        m_doc->reset(t);
}

void ReportDesigner::setReportName(const QString &name)
{
    m_reportName = name;
    updateTitle();
}

void ReportDesigner::offerVariables(const QStringList &variables)
{
    m_variableChoices.clear();
    // Names are brought to one form here, so the list holds them as they are inserted into a text.
    for (const QString &v : variables)
        m_variableChoices << Designer::normalVariable(v);
    m_fields->setChoices(m_variableChoices, m_fieldChoices);
}

void ReportDesigner::offerFields(const QStringList &fields)
{
    m_fieldChoices.clear();
    for (const QString &f : fields) {
        const QString n = Designer::normalField(f);
        // Entries that cannot be brought to the form of a field come back empty and are left out.
        if (!n.isEmpty())
            m_fieldChoices << n;
    }
    m_fields->setChoices(m_variableChoices, m_fieldChoices);
    // The property panel gets the datasets as well, so this has to follow the filling of
    // m_fieldChoices, which datasets() reads.
    m_properties->setFieldChoices(datasets(), m_fieldChoices);
}

QStringList ReportDesigner::datasets() const
{
    // The offered datasets come first, in the order of their fields, then the master band's own if
    // it is new. Case is ignored and the first spelling stays, so "Orders" and "ORDERS" give one
    // entry.
    QStringList out;
    for (const QString &f : m_fieldChoices) {
        const QString ds = Designer::fieldDataset(f);
        if (!out.contains(ds, Qt::CaseInsensitive))
            out << ds;
    }
    if (const ReportBand *m = m_doc->tpl().band(ReportBand::Type::MasterData)) {
        if (!m->dataset.isEmpty() && !out.contains(m->dataset, Qt::CaseInsensitive))
            out << m->dataset;
    }
    return out;
}

void ReportDesigner::updateTitle()
{
    // The name given by the window wins over the one stored in the template.
    const QString name = m_reportName.isEmpty() ? m_doc->tpl().name : m_reportName;
    setWindowTitle(QStringLiteral("报表设计") + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name)
                   + (m_doc->isModified() ? QStringLiteral(" *") : QString()));
}

// Sets every command's state from the document, the selection and the clipboard. It keeps no state
// of its own, so it can be called at any time once the actions exist.
void ReportDesigner::updateCommands()
{
    const ReportTemplate &t = m_doc->tpl();
    const int selected = int(m_doc->selectedObjects().size());
    action(QStringLiteral("undo"))->setEnabled(m_doc->undoStack()->canUndo());
    action(QStringLiteral("redo"))->setEnabled(m_doc->undoStack()->canRedo());
    action(QStringLiteral("undo"))->setToolTip(QStringLiteral("撤销 %1（Ctrl+Z）").arg(m_doc->undoStack()->undoText()));
    action(QStringLiteral("redo"))->setToolTip(QStringLiteral("重做 %1（Ctrl+Y）").arg(m_doc->undoStack()->redoText()));
    action(QStringLiteral("copy"))->setEnabled(selected > 0);
    action(QStringLiteral("delete"))->setEnabled(selected > 0);
    // Pasting needs both something copied and a current band to receive it.
    action(QStringLiteral("paste"))->setEnabled(!m_clipboard.empty() && m_doc->currentBand() >= 0);
    // Alignment compares objects with each other, so it needs at least two.
    for (const char *n : {"alignLeft", "alignRight", "alignTop", "alignBottom"})
        action(QString::fromLatin1(n))->setEnabled(selected > 1);
    // A template holds at most one band of each type, so a type already present cannot be added.
    for (const ReportBandKind &b : ReportBandKinds)
        action(QStringLiteral("addBand.") + QString::fromLatin1(b.key))->setEnabled(!t.band(b.type));
    action(QStringLiteral("removeBand"))->setEnabled(m_doc->currentBand() >= 0);
    for (const ToolName &tool : Tools) {
        // Without a band there is nowhere to place an object; the select tool stays available even
        // then.
        if (tool.tool != DesignerCanvas::Tool::Select)
            action(QString::fromLatin1(tool.name))->setEnabled(!t.bands.empty());
    }
    updateTitle();
    updateStatus();
}

void ReportDesigner::updateStatus()
{
    // Goes from the most specific case to the least: one object, several objects, the current
    // band, nothing.
    const ReportObject *o = m_doc->singleSelected();
    if (o) {
        const QRectF r = o->rect;
        // A line shows its two end points instead of a size. Starting at (10, 5) with width -4 and
        // height 0, it reads (10.0, 5.0) — (6.0, 5.0).
        if (o->kind == ReportObject::Kind::Line)
            m_selectionLabel->setText(QStringLiteral("%1：(%2, %3) — (%4, %5) 毫米")
                                          .arg(o->name, mm(r.left()), mm(r.top()), mm(r.right()), mm(r.bottom())));
        else
            m_selectionLabel->setText(QStringLiteral("%1：X %2  Y %3  宽 %4  高 %5 毫米")
                                          .arg(o->name, mm(r.x()), mm(r.y()), mm(r.width()), mm(r.height())));
    } else if (!m_doc->selectedObjects().isEmpty()) {
        m_selectionLabel->setText(QStringLiteral("已选择 %1 个对象").arg(m_doc->selectedObjects().size()));
    } else if (m_doc->currentBand() >= 0) {
        const ReportBand &b = m_doc->tpl().bands[size_t(m_doc->currentBand())];
        m_selectionLabel->setText(QStringLiteral("%1：高 %2 毫米").arg(Designer::bandCaption(b.type), mm(b.height)));
    } else {
        m_selectionLabel->clear();
    }
    // While an object is being placed, the hint replaces the cursor position until the pointer
    // moves again.
    if (m_canvas->tool() != DesignerCanvas::Tool::Select)
        m_cursorLabel->setText(QStringLiteral("在区内单击放置对象，拖动可定大小；Enter 放在当前区的左上角；Esc 取消。"));
}

// ---- objects

std::optional<QByteArray> ReportDesigner::askPicture()
{
    // Returns the file's bytes unchanged. Cancelling, a file that is too large and one that cannot
    // be read all give nullopt, and the user has already been told where needed, so callers just
    // stop.
    QFileDialog dialog(this, QStringLiteral("选择图片"));
    dialog.setObjectName(QStringLiteral("PictureFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg)"));
    chineseLabels(dialog, QStringLiteral("打开"));
    if (Dialogs::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.read(ReportTemplate::MaxBytes / 2 + 1);
    if (bytes.size() > ReportTemplate::MaxBytes / 2) {
        Dialogs::warning(QStringLiteral("图片文件 %1 太大，模板放不下。").arg(QFileInfo(path).fileName()), windowTitle());
        return std::nullopt;
    }
    // A file that could not be opened leaves bytes empty and gets the same message. The image is
    // decoded only as a check and then dropped.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        Dialogs::warning(QStringLiteral("无法读取图片文件 %1（须为 PNG 或 JPEG 图像）。").arg(QFileInfo(path).fileName()),
                         windowTitle());
        return std::nullopt;
    }
    return bytes;
}

// Turns a placing request from the canvas into a new object with the defaults of its kind. The
// document is touched only by the last call, so leaving early, as when the picture dialog is
// cancelled, changes nothing.
void ReportDesigner::place(DesignerCanvas::Tool tool, int band, QRectF rect)
{
    if (band < 0 || band >= int(m_doc->tpl().bands.size()))
        return;
    ReportObject o;
    QSizeF size;
    switch (tool) {
    case DesignerCanvas::Tool::Select:
        return;
    case DesignerCanvas::Tool::Text:
        o.kind = ReportObject::Kind::Text;
        size = QSizeF(30, 6);
        break;
    case DesignerCanvas::Tool::Line:
        o.kind = ReportObject::Kind::Line;
        // Height 0 makes the default line horizontal.
        size = QSizeF(40, 0);
        break;
    case DesignerCanvas::Tool::Rect:
        o.kind = ReportObject::Kind::Rect;
        size = QSizeF(30, 15);
        break;
    case DesignerCanvas::Tool::Picture: {
        o.kind = ReportObject::Kind::Picture;
        size = QSizeF(30, 20);
        // The picture is asked for before the object is added, so a picture object never enters
        // the document without its image.
        const auto picture = askPicture();
        if (!picture)
            return;
        o.picture = *picture;
        break;
    }
    case DesignerCanvas::Tool::Barcode:
        o.kind = ReportObject::Kind::Barcode;
        size = QSizeF(40, 12);
        // Sample data, so that a new barcode has something to show at once.
        o.text = QStringLiteral("12345678");
        break;
    case DesignerCanvas::Tool::CrossTab: {
        o.kind = ReportObject::Kind::CrossTab;
        // The engine needs a dataset and three fields: the offered ones, else names to replace.
        const ReportBand *master = m_doc->tpl().band(ReportBand::Type::MasterData);
        // The master band's dataset is preferred; failing that, the dataset of the first offered
        // field is taken.
        QString ds = master ? master->dataset : QString();
        if (ds.isEmpty() && !m_fieldChoices.isEmpty())
            ds = Designer::fieldDataset(m_fieldChoices.front());
        QStringList names;
        for (const QString &f : m_fieldChoices) {
            if (Designer::fieldDataset(f).compare(ds, Qt::CaseInsensitive) == 0)
                names << Designer::fieldName(f);
        }
        o.crossTab.dataset = ds.isEmpty() ? QStringLiteral("DS") : ds;
        // Offered fields are used in order and the missing ones filled with names: with only QTY
        // offered, the row field is QTY, the column field COL and the value field VALUE.
        o.crossTab.rowField = names.value(0, QStringLiteral("ROW"));
        o.crossTab.columnField = names.value(1, QStringLiteral("COL"));
        o.crossTab.valueField = names.value(2, QStringLiteral("VALUE"));
        // Room for the row header with two columns, and three rows. With a header 30 mm wide and
        // cells of 20 by 6 mm, that is 70 by 18 mm.
        size = QSizeF(o.crossTab.rowHeaderWidth + 2 * o.crossTab.cellWidth, 3 * o.crossTab.cellHeight);
        break;
    }
    }
    // A negative width or height stands for no size given. A text requested at (12, 5) with size
    // (-1, -1) becomes 30 by 6 mm at the same corner.
    if (rect.width() < 0 || rect.height() < 0)
        rect = QRectF(rect.topLeft(), size);
    // A cross-tab's size follows from its header and cell sizes, so a dragged rectangle gives only
    // the position.
    if (o.kind == ReportObject::Kind::CrossTab)
        rect.setSize(size);
    o.rect = rect;
    m_doc->addObject(band, o);
}

void ReportDesigner::choosePicture()
{
    const ReportObject *o = m_doc->singleSelected();
    // Only a single selected picture is accepted, whatever asked for the change.
    if (!o || o->kind != ReportObject::Kind::Picture)
        return;
    const auto picture = askPicture();
    if (!picture)
        return;
    // The object read above is const; the change itself goes through the document, under the name
    // given here.
    m_doc->applyToSelection(QStringLiteral("图片"), {}, [&](ReportObject &obj) { obj.picture = *picture; });
}

void ReportDesigner::insertExpression(const QString &expression)
{
    // The panel refuses when no text or barcode object can take the expression, and the user is
    // told to select one first.
    if (!m_properties->insertExpression(expression))
        Dialogs::information(QStringLiteral("请先在页面上选择一个文本或条码对象，再插入变量或字段。"), windowTitle());
}

void ReportDesigner::copy()
{
    // Objects are copied by value, so editing or deleting the originals later does not change what
    // is pasted.
    m_clipboard.clear();
    m_clipboardBand = -1;
    for (const DesignerRef &r : m_doc->selectedObjects()) {
        m_clipboard.push_back(*m_doc->object(r));
        // The band is remembered so that paste() can tell whether the copies would land on top of
        // their originals.
        m_clipboardBand = r.band;
    }
    // The clipboard is not part of the document, so no signal would enable the paste command.
    updateCommands();
}

void ReportDesigner::paste()
{
    const int band = m_doc->currentBand();
    if (band < 0 || m_clipboard.empty())
        return;
    // Works on a copy, so the shift below does not build up in the clipboard from one paste to the
    // next.
    std::vector<ReportObject> objects = m_clipboard;
    if (band == m_clipboardBand) {
        // Beside the originals, so that the copies show.
        const double step = m_canvas->keyStep() > 0 ? std::max(1.0, m_canvas->keyStep()) : 1.0;
        // The shift is the canvas's key step but at least 1 mm: a step of 0.5 gives 1 mm, a step
        // of 2.5 gives 2.5 mm. In another band the objects keep their coordinates.
        for (ReportObject &o : objects)
            o.rect.translate(step, step);
    }
    m_doc->pasteObjects(band, objects);
}

// ---- bands and page

void ReportDesigner::addBand(ReportBand::Type type)
{
    const ReportTemplate &t = m_doc->tpl();
    // Checked here as well as in the menu, so a second band of a type is refused however the call
    // is made.
    if (t.band(type))
        return;
    ReportBand band;
    band.type = type;
    band.height = Designer::defaultBandHeight(type);
    const bool group = type == ReportBand::Type::GroupHeader || type == ReportBand::Type::GroupFooter;
    // Besides the message, this check guarantees the master band that is read without a test
    // further down.
    if (group && !t.band(ReportBand::Type::MasterData)) {
        Dialogs::information(QStringLiteral("分组区按主数据区的行分组，请先添加主数据区。"), windowTitle());
        return;
    }
    if (type == ReportBand::Type::MasterData || group) {
        QStringList choices;
        QString fixed;
        if (type == ReportBand::Type::MasterData) {
            // A master band chooses among datasets, while a group band chooses among the fields of
            // the master's dataset.
            choices = datasets();
        } else {
            const QString ds = t.band(ReportBand::Type::MasterData)->dataset;
            for (const QString &f : m_fieldChoices) {
                if (Designer::fieldDataset(f).compare(ds, Qt::CaseInsensitive) == 0)
                    choices << Designer::fieldName(f);
            }
            // Group header and footer have to group by the same field. If one of them exists, its
            // field is passed as fixed, so the dialog is not free to choose another.
            const ReportBand *partner = t.band(type == ReportBand::Type::GroupHeader ? ReportBand::Type::GroupFooter
                                                                                    : ReportBand::Type::GroupHeader);
            if (partner)
                fixed = partner->groupField;
        }
        DesignerBandDialog dialog(type, choices, fixed, this);
        if (Dialogs::runModal(dialog) != QDialog::Accepted)
            return;
        // The dialog's band replaces the one prepared above, height included. The other band types
        // skip the dialog and keep the default height.
        band = dialog.band();
    }
    m_doc->addBand(band);
    m_canvas->setFocus(Qt::OtherFocusReason);
}

void ReportDesigner::removeBand()
{
    const int band = m_doc->currentBand();
    if (band < 0)
        return;
    QString why;
    // The document may refuse, and then gives the reason that is shown here.
    if (!m_doc->removeBand(band, &why))
        Dialogs::information(why, windowTitle());
}

void ReportDesigner::pageSetup()
{
    // Committed first, so the dialog opens on the values the panel shows and an older entry cannot
    // be applied after it.
    m_properties->commitPending();
    DesignerPageSetupDialog dialog(m_doc->tpl().page, m_doc->tpl().name, this);
    if (Dialogs::runModal(dialog) != QDialog::Accepted)
        return;
    m_doc->setPage(dialog.page(), dialog.name());
}

// ---- preview and saving

void ReportDesigner::preview()
{
    // Without this, the preview would print the value from before the last edit.
    m_properties->commitPending();
    const ReportTemplate &t = m_doc->tpl();
    // Has to live until prepareReport() returns, because the layout reads the rows through
    // pointers into it.
    const SampleData data(t, m_fieldChoices, m_sampleHandler);
    const SampleHandler sample = m_sampleHandler;
    // Answers every variable: with the sample handler's value if it has one, else with the name
    // itself without its quotes, so "XM" prints as XM and the user sees where it stands.
    PreparedReport prepared = prepareReport(t, data.sources(), [&sample](const QString &name) -> std::optional<QString> {
        if (sample) {
            if (auto v = sample(name))
                return v;
        }
        QString plain = name;
        // The size is tested so that a single quote mark, which both starts and ends with one, is
        // not taken for a quoted name.
        if (plain.size() >= 2 && plain.startsWith(u'"') && plain.endsWith(u'"'))
            plain = plain.mid(1, plain.size() - 2);
        return plain;
    });
    if (prepared.name.isEmpty())
        prepared.name = m_reportName;
    ReportPreview dialog(prepared, this);
    Dialogs::runModal(dialog);
}

bool ReportDesigner::save()
{
    return saveTemplate(false);
}

bool ReportDesigner::saveAs()
{
    return saveTemplate(true);
}

// Returns true only when the template has really been stored. Every early return leaves the
// document marked as modified, so closing the window still asks.
bool ReportDesigner::saveTemplate(bool saveAs)
{
    m_properties->commitPending();
    const ReportTemplate &t = m_doc->tpl();
    // Only what the engine reads back is handed on.
    try {
        // The parsed result is dropped; only the exception matters. It stops the save before a
        // handler or a file receives a template that could not be loaded again.
        ReportTemplate::fromXml(t.toXml());
    } catch (const AppError &e) {
        Dialogs::warning(QStringLiteral("模板不能保存，请先改正：\n") + e.text(), windowTitle());
        return false;
    }
    bool saved = false;
    if (m_saveHandler) {
        try {
            // The window's handler has the first say, for both kinds of save. An AppError from it
            // ends the attempt and does not fall back to a file.
            saved = m_saveHandler(t, saveAs);
        } catch (const AppError &e) {
            Dialogs::errorBox(e.text());
            return false;
        }
        // When the handler returns false for "save as", a file is offered instead. For a plain
        // save, false simply means not saved.
        if (!saved && saveAs)
            saved = chooseFileAndSave();
    } else if (!saveAs && !m_filePath.isEmpty()) {
        // The file is already known from an earlier save, so it is written again without asking.
        saved = saveToFile(m_filePath);
    } else {
        saved = chooseFileAndSave();
    }
    if (saved)
        m_doc->markSaved();
    updateTitle();
    return saved;
}

bool ReportDesigner::chooseFileAndSave()
{
    QFileDialog dialog(this, QStringLiteral("另存为"));
    dialog.setObjectName(QStringLiteral("SaveTemplateDialog"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked below, in Chinese
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("报表模板 (*.rmf)"));
    dialog.setDefaultSuffix(QStringLiteral("rmf"));
    chineseLabels(dialog, QStringLiteral("保存"));
    // The known path is suggested whole, so the dialog opens in its folder; a report name that
    // contains a path is cut down to its last part.
    QString suggested = m_filePath.isEmpty() ? QFileInfo(m_reportName).fileName() : m_filePath;
    if (suggested.isEmpty())
        suggested = m_doc->tpl().name;
    if (!suggested.isEmpty())
        dialog.selectFile(suggested.endsWith(QStringLiteral(".rmf"), Qt::CaseInsensitive) ? suggested
                                                                                          : suggested + QStringLiteral(".rmf"));
    if (Dialogs::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().front();
    // A folder can come back from the dialog under AnyFile; it is treated like a cancel.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    // The default suffix is added only to names without one, so "bill.txt" reaches this line and
    // becomes "bill.txt.rmf". This has to come before the question below, which must ask about the
    // file really written.
    if (!path.endsWith(QStringLiteral(".rmf"), Qt::CaseInsensitive))
        path += QStringLiteral(".rmf");
    if (QFileInfo::exists(path)
        && !Dialogs::askYesNo(QStringLiteral("文件 %1 已存在，要替换它吗？").arg(QFileInfo(path).fileName()),
                              Dialogs::Icon::Question, windowTitle()))
        return false;
    return saveToFile(path);
}

bool ReportDesigner::saveToFile(const QString &path)
{
    // Borrows Report's writing, so the designer's files are also replaced completely or not at
    // all.
    Report report;
    report.setTemplate(m_doc->tpl());
    try {
        report.saveToFile(path);
    } catch (const AppError &e) {
        Dialogs::error(e.text(), windowTitle());
        return false;
    }
    // Remembered only after success, so a failed attempt does not become the target of the next
    // plain save.
    m_filePath = path;
    return true;
}

bool ReportDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // Only Esc without modifiers is taken. Returning true ends the event here; passed on, it would
    // reach QDialog and close the window.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        m_canvas->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ReportDesigner::done(int result)
{
    // Closing by command, by Esc or by the window's button comes through here, because QDialog
    // routes all of them to done(). Returning without calling the base class keeps the window open
    // with its changes.
    if (m_doc->isModified()
        && !Dialogs::askYesNo(QStringLiteral("模板已修改但尚未保存。放弃修改并关闭吗？"), Dialogs::Icon::Question,
                              windowTitle()))
        return;
    QDialog::done(result);
}
