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
#include <utility>

// Lists the stored report templates of ZDBB with their print modes and opens a designer on the
// current one. FormShow reads the rows, the grid edits STATE in place, and BitBtn1Click loads the
// bytes of BBNR into the designer together with the names it may insert. Those names join two
// sources: WindowVocabulary, a fixed table of what the printing windows supply, and VocabularyOf,
// a scan of the template's own texts. A save comes back through RMDesigner1SaveReport into the
// current row, so that row must not change while the designer is open.
Tfrm_bbc *frm_bbc = nullptr;

namespace {

// One line of the table below: a template's file name and the names its window supplies. The
// second dataset defaults to null, so a template with one dataset leaves it out.
struct KeyVocabulary
{
    const char *key;
    // True for templates that also take the invoice item codes and the FY slots, which depend on
    // the database and so cannot stand in this table.
    bool invoice;
    const char *variables; // separated by blanks, without their quotes
    const char *dataset;
    const char *fields;
    const char *dataset2 = nullptr;
    const char *fields2 = nullptr;
};

// What each printing window answers and attaches, as reports/TEMPLATES.md lists it.
constexpr const char *InvoiceVariables =
    "_Y _M _D _XH _XLH _XM _JSFS HTDW _WAN _QIAN _BAI _SHI _YUAN _JUE _FEN _XX _DX _SFY "
    "CFNRList CFSLList CFDJList CFSFList CFGG CFJEList";
// WindowVocabulary stops at the first key that matches without regard to case, so a key belongs
// here once. A name added to or dropped from a printing window has to be changed here too, or the
// designer offers a wrong list.
constexpr KeyVocabulary Vocabularies[] = {
    {"SFFPGD.rmf", true, InvoiceVariables, nullptr, nullptr},
    {"SFFPZJ.rmf", true, InvoiceVariables, nullptr, nullptr},
    {"SFFPZK.rmf", true, InvoiceVariables, nullptr, nullptr},
    {"JSD.rmf", false, "XM XB YS", "cdsCX", "SFID CFID RQ FY SSFY"},
    {"MZBB.rmf", false, "RQ YS", "cdscf", "BM MC ZL YLDW FY"},
    {"MZCF.rmf", false, "", "cdscf", "BM MC GG DJ ZL YLDW FY YDJ", "cdsCX", "SFID CFID XM XB HTDW SFFS"},
    {"CKD.rmf", false, "DH RQ CZY CZY1 BZ", "ADOQD", "GOODSID lkname QTY SPRICE clJe"},
    {"RKD.rmf", false, "DH RQ SP CZY CZY1", "ADOQD", "GOODSID lkmc PRICE clSprice clCJ QTY clJe clLRJe"},
    {"PDDK.rmf", false, "DH RQ CZY CZY1", "ADOQD", "GOODSID lkname lkgg clDNQTY SJQTY BZ"},
    {"PDD.rmf", false, "DH RQ", "ADOQuery2", "GOODSID lkname lkgg DNQTY PRICE SJQTY YK JE"},
    {"KCB.rmf", false, "RQ", "ADOQuery1", "GOODSID MC JJ DJ CJ QTY JJE SJE ZDKC"},
};

// Gives an empty list for null, which lets table rows leave out their fields or a second dataset.
// Empty parts are dropped, so "" gives no name and a doubled blank adds none; "XM XB YS" gives
// three.
QStringList words(const char *text)
{
    return text ? QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts) : QStringList();
}

// Variables are told apart by case, dataset and field names are not.
void addVariable(QStringList &list, const QString &variable)
{
    if (!list.contains(variable))
        list << variable;
}

void addField(QStringList &list, const QString &field)
{
    if (!list.contains(field, Qt::CaseInsensitive))
        list << field;
}

} // namespace

// Blanks around the number are dropped before it is read, so " 1 " passes, while "3", "-1", "1.5"
// and an empty text get the message. The ok flag is needed because toInt gives 0 for text that is
// no number, and 0 is a valid mode.
std::optional<QString> CheckPrintMode(const QString &text)
{
    bool ok = false;
    const int mode = text.trimmed().toInt(&ok);
    if (ok && mode >= 0 && mode <= 2)
        return std::nullopt;
    return QStringLiteral("打印预览只能是0、1或2");
}

// Rounds to the nearest tenth instead of cutting off: 209.97 mm becomes 2099.7 and then 2100,
// where a plain cast would give 2099.
int PageSizeInTenths(double mm)
{
    return int(std::lround(mm * 10));
}

// Reads the group fields, the cross tabs and the bracketed expressions in the objects' texts. An
// expression that is neither a quoted variable nor a field, such as a calculation, is passed over
// without an error.
TemplateVocabulary VocabularyOf(const ReportTemplate &tpl)
{
    TemplateVocabulary out;
    auto fieldOf = [&](const QString &dataset, const QString &field) {
        // A name without a dataset or a field is skipped, so a half-filled cross tab or a group
        // without a master dataset leaves no broken entry.
        if (!dataset.isEmpty() && !field.isEmpty())
            addField(out.fields, dataset + QStringLiteral(".\"") + field + u'"');
    };
    // The expressions as the engine reads them: ["NAME"], DS."FIELD" and SUM(DS."FIELD").
    static const QRegularExpression bracket(QStringLiteral(R"(\[([^\[\]]*)\])"));
    // The quotes are part of the variable's name and stay in the list: ["XM"] gives "XM" with
    // them.
    static const QRegularExpression variable(QStringLiteral(R"(^"[^"]+"$)"));
    // The pattern has to match the whole expression; SUM and its parentheses are optional and not
    // captured. [SUM(cdscf."FY")] gives cdscf and FY, so it lists the same field as [cdscf."FY"].
    static const QRegularExpression field(
        QStringLiteral(R"re(^(?:SUM\s*\(\s*)?([A-Za-z_][A-Za-z0-9_]*)\s*\.\s*"([^"]+)"\s*\)?$)re"),
        QRegularExpression::CaseInsensitiveOption);

    // A group field is stored without its dataset, and its band may stand before the master band,
    // so the master's dataset is found in a pass of its own first.
    QString master;
    for (const ReportBand &band : tpl.bands)
        if (band.type == ReportBand::Type::MasterData)
            master = band.dataset;
    for (const ReportBand &band : tpl.bands) {
        if (!band.groupField.isEmpty())
            fieldOf(master, band.groupField);
        for (const ReportObject &o : band.objects) {
            if (o.kind == ReportObject::Kind::CrossTab) {
                fieldOf(o.crossTab.dataset, o.crossTab.rowField);
                fieldOf(o.crossTab.dataset, o.crossTab.columnField);
                fieldOf(o.crossTab.dataset, o.crossTab.valueField);
            }
            auto it = bracket.globalMatch(o.text);
            while (it.hasNext()) {
                const QString expr = it.next().captured(1).trimmed();
                if (variable.match(expr).hasMatch())
                    addVariable(out.variables, expr);
                else if (const auto m = field.match(expr); m.hasMatch())
                    fieldOf(m.captured(1), m.captured(2));
            }
        }
    }
    return out;
}

// Fixed names come first, then the invoice items, then the dataset fields. With the codes 01 and
// 02 an invoice template gets "01", "02", "FY1" and "FY2" after its fixed names.
TemplateVocabulary WindowVocabulary(const QString &key, const QStringList &invoiceItemCodes)
{
    TemplateVocabulary out;
    for (const KeyVocabulary &v : Vocabularies) {
        if (key.compare(QLatin1String(v.key), Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &name : words(v.variables))
            out.variables << u'"' + name + u'"';
        if (v.invoice) {
            // addVariable drops a code that repeats or equals a fixed name; the slots below are
            // numbered by the count of codes passed in.
            for (const QString &code : invoiceItemCodes)
                addVariable(out.variables, u'"' + code + u'"');
            for (qsizetype i = 1; i <= invoiceItemCodes.size(); ++i)
                addVariable(out.variables, QStringLiteral("\"FY%1\"").arg(i));
        }
        for (const auto &[dataset, fields] : {std::pair{v.dataset, v.fields}, std::pair{v.dataset2, v.fields2}})
            for (const QString &field : words(fields))
                out.fields << QString::fromLatin1(dataset) + QStringLiteral(".\"") + field + u'"';
        break;
    }
    return out;
}

// DMjxc must exist before this window, since the query takes its connection here. The constructor
// sets the statement but reads no rows; that waits for FormShow.
Tfrm_bbc::Tfrm_bbc(QWidget *owner) : FunctionWindow(owner), cdsBBdes(DMjxc->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_bbc"));
    setWindowTitle(QStringLiteral("报表中心"));
    resize(364, 440);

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
    // The print mode alone can be typed; CheckPrintMode supplies the message for a text that is
    // refused.
    DBGrid1->setColumns({GridColumn(QStringLiteral("BBName"), QStringLiteral("报表名称"), 250).readOnlyColumn(),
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

// Closing first makes each showing run the query again, so rows changed elsewhere in the meantime
// appear.
void Tfrm_bbc::FormShow()
{
    cdsBBdes.close();
    cdsBBdes.open();
}

void Tfrm_bbc::RzBitBtn1Click()
{
    // Whatever goes wrong, nothing is shown: a row the database refused stays in editing.
    try {
        // In any other state there is no pending row to write, so the button does nothing.
        if (cdsBBdes.state() == DataSetState::Edit || cdsBBdes.state() == DataSetState::Insert)
            cdsBBdes.post();
    } catch (const std::exception &) {
    }
}

// Borrows the data module's shared scratch query, replacing its statement and whatever was open on
// it, and closes it once the codes are copied out. The caller must not be reading from that query
// itself.
QStringList Tfrm_bbc::InvoiceItemCodes()
{
    QStringList codes;
    Query &q = DMjxc->aTmpQry;
    q.close();
    q.setSql(QStringLiteral("SELECT BM FROM ZD_FYLB ORDER BY BM"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        codes << q.fieldByName(u"BM").asString();
    q.close();
    return codes;
}

void Tfrm_bbc::BitBtn1Click()
{
    Widgets::guarded([this] {
        // Without a current row there is no template to load and none a save could go to.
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
            // This has to follow loadTemplate, so that the row's number is set on the page just
            // loaded.
            const qint64 paper = size.asInteger();
            if (paper >= 1 && paper <= ReportPage::PaperCustom)
                RMDesigner1.setPaperNumber(int(paper));
        }
        // What the printing window gives the template, then whatever else the template uses.
        TemplateVocabulary offered = WindowVocabulary(RMDesigner1.reportName(), InvoiceItemCodes());
        // Taken from the designer after loading, so it describes the template being edited. Field
        // names differing in case fall together: cdscf."fy" adds nothing when cdscf."FY" is
        // already offered.
        const TemplateVocabulary own = VocabularyOf(RMDesigner1.reportTemplate());
        for (const QString &v : own.variables)
            addVariable(offered.variables, v);
        for (const QString &f : own.fields)
            addField(offered.fields, f);
        RMDesigner1.offerVariables(offered.variables);
        RMDesigner1.offerFields(offered.fields);
        RMDesigner1.setSaveHandler([this](const ReportTemplate &tpl, bool saveAs) {
            return RMDesigner1SaveReport(tpl, saveAs);
        });
        Dialogs::runModal(RMDesigner1);
    });
}

// Writes template, page size and paper number in one post, so the four fields stay in step. The
// row is written for save and save-as alike; the result just steers the designer. A failed write
// throws instead of returning.
bool Tfrm_bbc::RMDesigner1SaveReport(const ReportTemplate &tpl, bool saveAs)
{
    Field &contents = cdsBBdes.fieldByName(u"BBNR");
    Field &width = cdsBBdes.fieldByName(u"BBWIDTH");
    Field &paper = cdsBBdes.fieldByName(u"BBSIZE");
    Field &height = cdsBBdes.fieldByName(u"BBHEIGHT");
    // Must be read before edit() below, after which the state no longer tells whether the user had
    // a change pending.
    const bool wasEditing = cdsBBdes.state() == DataSetState::Edit;
    // Copies for putting back, in the order contents, width, paper, height; the indexes in the
    // error branch rely on it.
    const QVariant before[] = {contents.value(), width.value(), paper.value(), height.value()};
    try {
        cdsBBdes.edit();
        contents.setBytes(tpl.toXml());
        // A page of 210 by 297 mm goes in as 2100 here and as 2970 in BBHEIGHT.
        width.setInteger(PageSizeInTenths(tpl.page.width));
        paper.setInteger(tpl.page.paper);
        height.setInteger(PageSizeInTenths(tpl.page.height));
        // Posts the whole row, so a print mode typed but not yet saved is written along with the
        // template.
        cdsBBdes.post();
    } catch (const AppError &) {
        // The row keeps what it had; a print mode the user typed before stays pending.
        if (wasEditing) {
            // cancel() would also drop the user's pending print mode, so just the four fields set
            // above are put back.
            contents.setValue(before[0]);
            width.setValue(before[1]);
            paper.setValue(before[2]);
            height.setValue(before[3]);
        } else if (cdsBBdes.state() != DataSetState::Browse) {
            // This edit was begun here, so it can be dropped whole. If edit() itself failed and
            // the row is still in Browse, there is nothing to cancel.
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
