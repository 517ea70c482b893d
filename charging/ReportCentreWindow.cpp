// Un_bbc: the report format centre.
#include "ReportCentreWindow.h"

#include "Controls.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "ReportDesigner.h"
#include "ReportTemplate.h"
#include "WidgetSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

Tfrm_bbc *frm_bbc = nullptr;

std::optional<QString> CheckPrintMode(const QString &text)
{
    bool ok = false;
    const int mode = text.trimmed().toInt(&ok);
    if (ok && mode >= 0 && mode <= 2)
        return std::nullopt;
    return QStringLiteral("打印预览只能是0、1或2");
}

int PageSizeInTenths(double mm)
{
    return int(std::lround(mm * 10));
}

TemplateVocabulary VocabularyOf(const ReportTemplate &tpl)
{
    TemplateVocabulary out;
    auto addField = [&](const QString &dataset, const QString &field) {
        if (dataset.isEmpty() || field.isEmpty())
            return;
        const QString f = dataset + QStringLiteral(".\"") + field + u'"';
        if (!out.fields.contains(f, Qt::CaseInsensitive))
            out.fields << f;
    };
    // The expressions as the engine reads them: ["NAME"], DS."FIELD" and SUM(DS."FIELD").
    static const QRegularExpression bracket(QStringLiteral(R"(\[([^\[\]]*)\])"));
    static const QRegularExpression variable(QStringLiteral(R"(^"[^"]+"$)"));
    static const QRegularExpression field(
        QStringLiteral(R"re(^(?:SUM\s*\(\s*)?([A-Za-z_][A-Za-z0-9_]*)\s*\.\s*"([^"]+)"\s*\)?$)re"),
        QRegularExpression::CaseInsensitiveOption);

    QString master;
    for (const ReportBand &band : tpl.bands)
        if (band.type == ReportBand::Type::MasterData)
            master = band.dataset;
    for (const ReportBand &band : tpl.bands) {
        if (!band.groupField.isEmpty())
            addField(master, band.groupField);
        for (const ReportObject &o : band.objects) {
            if (o.kind == ReportObject::Kind::CrossTab) {
                addField(o.crossTab.dataset, o.crossTab.rowField);
                addField(o.crossTab.dataset, o.crossTab.columnField);
                addField(o.crossTab.dataset, o.crossTab.valueField);
            }
            auto it = bracket.globalMatch(o.text);
            while (it.hasNext()) {
                const QString expr = it.next().captured(1).trimmed();
                if (variable.match(expr).hasMatch()) {
                    if (!out.variables.contains(expr))
                        out.variables << expr;
                } else if (const auto m = field.match(expr); m.hasMatch()) {
                    addField(m.captured(1), m.captured(2));
                }
            }
        }
    }
    return out;
}

Tfrm_bbc::Tfrm_bbc(QWidget *owner) : FunctionWindow(owner), cdsBBdes(DMjxc->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_bbc"));
    setWindowTitle(QStringLiteral("报表中心"));
    resize(460, 440);

    // A row is written when it is posted: by moving to another row, or by "保存".
    cdsBBdes.setSql(QStringLiteral("SELECT * FROM ZDBB ORDER BY FLAG"));
    cdsBBdes.setFieldCaptions({{QStringLiteral("BBName"), QStringLiteral("报表名称")},
                               {QStringLiteral("STATE"), QStringLiteral("打印预览")}});

    TitlePanel1 = new TitlePanel(QStringLiteral("报表设计中心"), this);
    TitlePanel1->setObjectName(QStringLiteral("TitlePanel1"));

    RzBitBtn1 = new QPushButton(QStringLiteral("保存"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    BitBtn1 = new QPushButton(QStringLiteral("设计"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // No default button: Enter moves on in the grid and presses only a button that has the focus.
    for (QPushButton *b : {RzBitBtn1, BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({GridColumn(QStringLiteral("BBName"), QStringLiteral("报表名称"), 240).readOnlyColumn(),
                         GridColumn(QStringLiteral("STATE"), QStringLiteral("打印预览"), 90)
                             .nonNegative()
                             .checked(CheckPrintMode)});
    DBGrid1->setEnterAsTab(true);
    // The rows come with the database: none is added or removed here.
    DBGrid1->setAllowAppend(false);
    DBGrid1->setAllowDelete(false);
    DBGrid1->setDataSet(&cdsBBdes);

    StatusBar1 = new QLabel(QStringLiteral("打印预览：0：不打印；1：预览；2：直接打印"), this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    StatusBar1->setMinimumHeight(22);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 0, 6, 0);
    bar->addWidget(RzBitBtn1);
    bar->addWidget(BitBtn1);
    bar->addWidget(BitBtn2);
    bar->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(TitlePanel1);
    layout->addLayout(bar);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(StatusBar1);

    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_bbc::RzBitBtn1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_bbc::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_bbc::BitBtn2Click);
    Widgets::enterPressesButtons(this);
    DBGrid1->setFocus();

    setInstance(frm_bbc);
}

void Tfrm_bbc::FormShow()
{
    cdsBBdes.close();
    cdsBBdes.open();
}

void Tfrm_bbc::RzBitBtn1Click()
{
    // Whatever goes wrong, nothing is shown: a row the database refused stays in editing.
    try {
        if (cdsBBdes.state() == DataSetState::Edit || cdsBBdes.state() == DataSetState::Insert)
            cdsBBdes.post();
    } catch (const std::exception &) {
    }
}

void Tfrm_bbc::BitBtn1Click()
{
    Widgets::guarded([this] {
        if (!cdsBBdes.isActive() || cdsBBdes.isEmpty())
            return;
        ReportDesigner RMDesigner1(this);
        RMDesigner1.setObjectName(QStringLiteral("RMDesigner1"));
        // A template the engine cannot read is reported by the designer, which then starts on
        // an empty page; the stored one is replaced only when the user saves.
        RMDesigner1.loadTemplate(cdsBBdes.fieldByName(u"BBNR").asBytes());
        RMDesigner1.setReportName(cdsBBdes.fieldByName(u"BBFile").asString());
        // The row's paper number goes to the page; none (or none the engine knows) leaves it.
        if (const Field &size = cdsBBdes.fieldByName(u"BBSIZE"); !size.isNull()) {
            const qint64 paper = size.asInteger();
            if (paper >= 1 && paper <= ReportPage::PaperCustom)
                RMDesigner1.setPaperNumber(int(paper));
        }
        const TemplateVocabulary vocabulary = VocabularyOf(RMDesigner1.reportTemplate());
        RMDesigner1.offerVariables(vocabulary.variables);
        RMDesigner1.offerFields(vocabulary.fields);
        RMDesigner1.setSaveHandler([this](const ReportTemplate &tpl, bool saveAs) {
            return RMDesigner1SaveReport(tpl, saveAs);
        });
        Dialogs::runModal(RMDesigner1);
    });
}

bool Tfrm_bbc::RMDesigner1SaveReport(const ReportTemplate &tpl, bool saveAs)
{
    Field &contents = cdsBBdes.fieldByName(u"BBNR");
    Field &width = cdsBBdes.fieldByName(u"BBWIDTH");
    Field &paper = cdsBBdes.fieldByName(u"BBSIZE");
    Field &height = cdsBBdes.fieldByName(u"BBHEIGHT");
    const bool wasEditing = cdsBBdes.state() == DataSetState::Edit;
    const QVariant before[] = {contents.value(), width.value(), paper.value(), height.value()};
    try {
        cdsBBdes.edit();
        contents.setBytes(tpl.toXml());
        width.setInteger(PageSizeInTenths(tpl.page.width));
        paper.setInteger(tpl.page.paper);
        height.setInteger(PageSizeInTenths(tpl.page.height));
        cdsBBdes.post();
    } catch (const AppError &) {
        // The row keeps what it had; a print mode the user typed before stays pending.
        if (wasEditing) {
            contents.setValue(before[0]);
            width.setValue(before[1]);
            paper.setValue(before[2]);
            height.setValue(before[3]);
        } else if (cdsBBdes.state() != DataSetState::Browse) {
            cdsBBdes.cancel();
        }
        throw; // to the application's error box
    }
    // After save-as the designer goes on with its own file dialog.
    return !saveAs;
}

void Tfrm_bbc::BitBtn2Click()
{
    reject();
}
