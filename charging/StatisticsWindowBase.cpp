// Un_ystj, Un_selfystj, Un_yscf, Un_selfyscf, Un_selfrtj, Un_dwtj: the shared statistics window.
#include "StatisticsWindowBase.h"

#include "BuiltInTemplates.h"
#include "ChargingDataModule.h"
#include "DataSetSource.h"
#include "Dialogs.h"
#include "PickListDialog.h"
#include "ReportPreview.h"
#include "SharedProcedures.h"
#include "WidgetSupport.h"

#include <QAction>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>

namespace {

// A text box with a button; F2 presses the button. onExit runs when the user moves the focus to
// another control of the window (not when the window itself loses the focus or closes).
class ButtonEdit : public QLineEdit
{
public:
    // The icon and F2 both end in press(), which reads onButton only at that moment, so the owner
    // can set the handlers after construction.
    explicit ButtonEdit(QWidget *parent) : QLineEdit(parent)
    {
        QAction *button = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                    QLineEdit::TrailingPosition);
        button->setObjectName(QStringLiteral("RzButtonEdit1Button"));
        button->setToolTip(QStringLiteral("选择医生 (F2)"));
        connect(button, &QAction::triggered, this, [this] { press(); });
    }

    std::function<void()> onButton;
    std::function<void()> onExit;

protected:
    // Only a bare F2 is taken and goes no further; with Shift, Ctrl or Alt held, the key reaches
    // the line edit as usual.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
            press();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    // Besides window changes, popups such as the context menu and plain setFocus() calls carry
    // other focus reasons and fall to the default branch, so none of them starts the check in
    // onExit. The visibility test covers focus that moves while the window is being hidden.
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::MouseFocusReason:
        case Qt::ShortcutFocusReason:
            if (onExit && window()->isVisible())
                Widgets::guarded(onExit);
            break;
        default:
            break;
        }
    }

private:
    void press()
    {
        if (onButton)
            Widgets::guarded(onButton);
    }
};

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

// A date box that Tab leaves at once (the arrow keys move between year, month and day); reached
// by Tab or Shift+Tab it stands on the year, so a whole date can be typed.
class DateBox : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    // QDateEdit's own version would step through year, month and day first; calling QWidget's
    // version skips that and moves straight to the neighbouring control.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    // The base class selects a section of its own on Tab focus, so it has to run before the year
    // is selected here. A mouse click keeps the section that was clicked.
    void focusInEvent(QFocusEvent *event) override
    {
        QDateEdit::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            setSelectedSection(QDateTimeEdit::YearSection);
    }
};

QDateEdit *dateBox(const char *name, QWidget *parent)
{
    auto *box = new DateBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    box->setDate(QDate::currentDate());
    return box;
}

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, Qt makes push buttons auto-default, and Enter in another control could then
    // press one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds only what member asks for: a doctor mode brings ADOys and RzButtonEdit1, dayList brings
// ADOQTmpRQ, and patientCount brings the export, Label2, Label3 and RzBitBtn4. Other methods test
// these pointers or the same member flags before using them, so a new optional control needs the
// same care. No statistic is read here; FormShow() runs the first one.
StatisticsWindow::StatisticsWindow(const StatisticsMember &member, QWidget *owner)
    : FunctionWindow(owner), m_member(member), ADOQData(DM->ADOConnection1)
{
    setObjectName(QString::fromLatin1(member.objectName));
    setWindowTitle(QString::fromUtf8(member.caption));
    resize(1040, 700);
    if (!member.centred)
        move(40, 30);

    ADOQData.setReadOnly(true);
    // Set before any open, so that every result, including the first, gets its display formats.
    ADOQData.afterOpen = [this](DataSet &) { ADOQDataAfterOpen(); };
    if (member.doctor != StatisticsMember::Doctor::None) {
        ADOys = std::make_unique<Query>(DM->ADOConnection1);
        // Only prepared here; FormShow() opens it. Its current row later decides which doctor the
        // statistic is limited to.
        ADOys->setSql(QStringLiteral("SELECT * FROM ZD_RY WHERE DH='医生'"));
        ADOys->setReadOnly(true);
        // BM and MC are searched with the typed text and read as strings later on, so the columns
        // are declared as text.
        for (const char *name : {"MC", "DH", "BM"})
            ADOys->setFieldType(QString::fromLatin1(name), FieldType::Text);
    }
    if (member.dayList)
        ADOQTmpRQ = std::make_unique<Query>(DM->ADOConnection1);
    if (member.patientCount)
        RMCSVExport1.emplace(); // ";" between fields, positions as placed

    // The report receives a plain pointer, while RMDBDataSet1 keeps the ownership; the source must
    // stay alive as long as the report uses it.
    RMDBDataSet1 = std::make_unique<DataSetSource>(ADOQData);
    RMReport1.attachDataSource(QStringLiteral("ADOQData"), RMDBDataSet1.get());
    RMReport1.onGetValue = [this](const QString &name) { return RMReport1GetValue(name); };
    RMReport1.setFileName(QString::fromLatin1(member.templateFile));
    // Gives the report a layout to fall back on when loadTemplateFile() finds no file.
    if (member.builtInTemplate)
        RMReport1.loadFromBytes(BuiltInTemplates::forWindow(QString::fromLatin1(member.templateFile)));

    // The condition bar.
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    Label1 = new QLabel(QString::fromUtf8(member.dateLabel), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    RzDateTimeEdit1 = dateBox("RzDateTimeEdit1", this);
    RzDateTimeEdit2 = dateBox("RzDateTimeEdit2", this);
    Label1->setBuddy(RzDateTimeEdit1);
    bar->addWidget(Label1);
    bar->addWidget(RzDateTimeEdit1);
    bar->addWidget(new QLabel(QStringLiteral("到"), this));
    bar->addWidget(RzDateTimeEdit2);

    QLabel *doctorLabel = nullptr;
    // ADOys exists exactly when the member has a doctor mode, so it also decides whether the
    // doctor box and its label are made. Without it doctorLabel stays null, and both places that
    // lay it out test RzButtonEdit1 first.
    if (ADOys) {
        auto *box = new ButtonEdit(this);
        box->onButton = [this] { RzButtonEdit1ButtonClick(); };
        box->onExit = [this] { RzButtonEdit1Exit(); };
        RzButtonEdit1 = box;
        RzButtonEdit1->setObjectName(QStringLiteral("RzButtonEdit1"));
        RzButtonEdit1->setMinimumWidth(130);
        doctorLabel = new QLabel(QStringLiteral("医生"), this);
        doctorLabel->setBuddy(RzButtonEdit1);
    }
    // The doctor box goes into this bar or, with dayList, into a second row added below it; the
    // two conditions exclude each other, so it is laid out once.
    if (RzButtonEdit1 && !member.dayList) {
        bar->addSpacing(12);
        bar->addWidget(doctorLabel);
        bar->addWidget(RzButtonEdit1);
    }
    if (member.patientCount) {
        Label2 = new QLabel(QStringLiteral("病人数:"), this);
        Label2->setObjectName(QStringLiteral("Label2"));
        Label3 = new QLabel(this);
        Label3->setObjectName(QStringLiteral("Label3"));
        // Its own style, so the application's style sheet does not take the colour back.
        Label3->setStyleSheet(QStringLiteral("color: #000080; font-weight: bold; text-decoration: underline;"));
        Label3->setMinimumWidth(80);
        bar->addSpacing(12);
        bar->addWidget(Label2);
        bar->addWidget(Label3);
    }
    bar->addSpacing(16);
    RzBitBtn1 = button(QStringLiteral("统计"), "RzBitBtn1", this);
    RzBitBtn3 = button(QStringLiteral("打印"), "RzBitBtn3", this);
    RzBitBtn2 = button(QStringLiteral("关闭"), "RzBitBtn2", this);
    for (QPushButton *b : {RzBitBtn1, RzBitBtn3, RzBitBtn2})
        bar->addWidget(b);
    if (member.patientCount) {
        RzBitBtn4 = button(QStringLiteral("保存"), "RzBitBtn4", this);
        RzBitBtn4->setVisible(false);
        bar->addWidget(RzBitBtn4);
    }
    bar->addStretch();
    root->addLayout(bar);
    if (RzButtonEdit1 && member.dayList) {
        auto *second = new QHBoxLayout;
        second->addWidget(doctorLabel);
        second->addWidget(RzButtonEdit1);
        second->addStretch();
        root->addLayout(second);
    }

    RMPreview1 = new ReportPreviewWidget(this);
    RMPreview1->setObjectName(QStringLiteral("RMPreview1"));
    RMPreview1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RMPreview1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    root->addWidget(RMPreview1, 1);

    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { Widgets::guarded([this] { RzBitBtn1Click(); }); });
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { Widgets::guarded([this] { RzBitBtn3Click(); }); });
    connect(RzBitBtn2, &QPushButton::clicked, this, &StatisticsWindow::RzBitBtn2Click);
    if (RzBitBtn4)
        connect(RzBitBtn4, &QPushButton::clicked, this, [this] { Widgets::guarded([this] { RzBitBtn4Click(); }); });
    Widgets::enterPressesButtons(this);
    RzDateTimeEdit1->setFocus();
}

StatisticsWindow::~StatisticsWindow() = default;

// Puts the window into its starting state and runs the first statistic. The dates must be set and
// the doctor box cleared before RzBitBtn1Click(), which reads them: the first result then covers
// the default period for all doctors.
void StatisticsWindow::FormShow()
{
    const QDate today = QDate::currentDate();
    if (m_member.period == StatisticsMember::Period::TodayToTomorrow) {
        RzDateTimeEdit1->setDate(today);
        RzDateTimeEdit2->setDate(today.addDays(1));
    } else {
        RzDateTimeEdit1->setDate(firstOfMonth(today));
        // The last day of the month is found by stepping to the next month's first day and one day
        // back: 2024-02-15 gives 2024-02-01, then 2024-03-01, then 2024-02-29.
        RzDateTimeEdit2->setDate(firstOfMonth(today).addMonths(1).addDays(-1));
    }
    if (ADOys) {
        // Closed first so that open() runs the query again and picks up doctors changed since the
        // last showing.
        ADOys->close();
        ADOys->open();
        RzButtonEdit1->clear();
    }
    RzDateTimeEdit1->setFocus();
    RzBitBtn1Click();
}

// Tells the statistics which doctor to filter by: nullopt means no filter, while a string, even an
// empty one, is a filter on that code. The text only decides whether to filter; the code comes
// from the current row of ADOys, so whatever moves that row changes the result.
std::optional<QString> StatisticsWindow::doctorCondition() const
{
    if (!ADOys)
        return std::nullopt;
    const QString text = RzButtonEdit1->text();
    // The modes differ on blanks: two spaces count as a filter under WhenAnyText, but are trimmed
    // away and mean no filter otherwise.
    const bool filters = m_member.doctor == StatisticsMember::Doctor::WhenAnyText ? !text.isEmpty()
                                                                                   : !text.trimmed().isEmpty();
    if (!filters)
        return std::nullopt;
    // The doctor row the look-up or the validation left current; none gives an empty code.
    if (!ADOys->isActive() || ADOys->isEmpty())
        return QStringLiteral("");
    return ADOys->fieldByName(u"BM").asString();
}

// Runs the whole chain: the conditions are read once, the rows opened, the patients counted, then
// the template is loaded, the report prepared and its pages shown. Preparing has to come last,
// since it works on the rows and labels set before it.
void StatisticsWindow::RzBitBtn1Click()
{
    const QDate from = RzDateTimeEdit1->date();
    const QDate to = RzDateTimeEdit2->date();
    const std::optional<QString> doctor = doctorCondition();
    if (m_member.dayList)
        RunDailyReport(DM->ADOConnection1, *ADOQTmpRQ, ADOQData, from, to, doctor);
    else
        OpenStatisticRows(ADOQData, m_member.statistic, from, to, doctor);
    // Uses the same dates and doctor as the rows. The text is set before prepare() because
    // RMReport1GetValue() can put it into the report's heading.
    if (m_member.patientCount)
        Label3->setText(QStringLiteral("%1个病人").arg(CountPatients(DM->tmpqry, from, to, doctor)));
    loadTemplateFile();
    RMReport1.prepare();
    RMPreview1->setReport(RMReport1.prepared());
    // The page's whole width in view; the scroll bars move down the pages.
    if (RMPreview1->isVisible())
        RMPreview1->zoomToWidth();
}

// Does nothing for a member without dayList, which has no ADOQTmpRQ. The leading :: is needed to
// reach the free function; the bare name would find this member, which takes no arguments.
void StatisticsWindow::FillDateTable()
{
    if (ADOQTmpRQ)
        ::FillDateTable(*ADOQTmpRQ, RzDateTimeEdit1->date(), RzDateTimeEdit2->date());
}

// Called through ADOQData.afterOpen. RY is formatted only for members with dayList; FY is
// formatted for all.
void StatisticsWindow::ADOQDataAfterOpen()
{
    SetDisplayFormats(ADOQData, {QStringLiteral("FY")}, true);
    if (m_member.dayList)
        SetDisplayFormats(ADOQData, {QStringLiteral("RY")}, false);
}

// Called before each prepare, so an edited template file takes effect at the next statistic or
// print without reopening the window.
void StatisticsWindow::loadTemplateFile()
{
    // Looked up in the current directory; a missing file keeps the template the report holds.
    RMReport1.loadFromFile(QString::fromLatin1(m_member.templateFile));
}

// Prepares the report again from the rows ADOQData already has. No query runs here, so a changed
// period or doctor reaches the rows only through RzBitBtn1Click().
void StatisticsWindow::RzBitBtn3Click()
{
    loadTemplateFile();
    RMReport1.prepare();
    // An empty report prints nothing; the embedded preview keeps what "统计" showed.
    RMReport1.print(m_member.printDialog, m_member.printDialog, this);
}

void StatisticsWindow::RzBitBtn2Click()
{
    reject();
}

// Answers the report's requests for values while it is being prepared. The names arrive with their
// quotation marks, so "TITLE" is compared including them; nullopt marks a name this window does
// not answer.
std::optional<QString> StatisticsWindow::RMReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("\"TITLE\""))
        return QString::fromUtf8(m_member.title);
    if (name != QStringLiteral("\"RQ\""))
        return std::nullopt;
    const QString from = RzDateTimeEdit1->date().toString(QStringLiteral("yyyy-MM-dd"));
    // With the doctor text X, three patients and 2024-05-01 this gives "X[病人数:3个病人]
    // 日期：2024-05-01"; the end date is left out. It reads the doctor box and both labels, so a
    // member with this setting needs a doctor mode and patientCount as well.
    if (m_member.periodText == StatisticsMember::PeriodText::DoctorAndCount)
        return RzButtonEdit1->text() + u'[' + Label2->text() + Label3->text() + QStringLiteral("]    日期：")
               + from;
    // For example "2024-05-01--2024-05-31".
    return from + QStringLiteral("--") + RzDateTimeEdit2->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Lets the user pick a doctor in the shared list dialog. The dialog works on ADOys itself, so the
// chosen row is already current on return and only its name has to be copied into the box;
// doctorCondition() then takes the code from that row.
void StatisticsWindow::RzButtonEdit1ButtonClick()
{
    if (!ADOys)
        return;
    // The new window is not assigned here: the constructor has to set Frm_Help itself, as the next
    // statement uses it. Later calls find the same dialog again.
    if (!Frm_Help)
        new TFrm_Help(this);
    // Set at each call, because the dialog is shared and may last have shown another list.
    Frm_Help->setDataSource(ADOys.get());
    if (Dialogs::runModal(*Frm_Help) != QDialog::Accepted)
        return; // the box keeps its text; the row the dialog was left on stays current
    // Accepting with an empty list clears the box, which removes the doctor filter.
    RzButtonEdit1->setText(ADOys->isActive() && !ADOys->isEmpty() ? ADOys->fieldByName(u"MC").asString()
                                                                   : QString());
}

// Checks the typed doctor when the user leaves the box. Blank text passes without a look-up; a
// match moves ADOys to that row, which is what doctorCondition() reads.
void StatisticsWindow::RzButtonEdit1Exit()
{
    if (!ADOys)
        return;
    const QString text = RzButtonEdit1->text();
    if (text.trimmed().isEmpty())
        return;
    // Exactly as typed, code first: a match makes that doctor current and leaves the text.
    if (ADOys->isActive() && (ADOys->locate(u"BM", text) || ADOys->locate(u"MC", text)))
        return;
    // Nothing matched, so the user picks from the list. The focus goes back to the box whether or
    // not a row was chosen; after a cancel the unmatched text is still there and is checked again
    // at the next exit.
    RzButtonEdit1ButtonClick();
    RzButtonEdit1->setFocus();
}

void StatisticsWindow::RzBitBtn4Click()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RzSaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The captions set below are meant for Qt's own dialog; a native one may not honour them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    if (Dialogs::runModal(dialog) != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    // Tested before first() is used, which requires a non-empty list.
    if (files.isEmpty() || files.first().isEmpty())
        return;
    QString path = files.first();
    // The ending is added only when the name has none: "report" becomes "report.rmf", while
    // "report.txt" stays. Whatever follows the last dot counts as an ending, so "report.2024"
    // stays too.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".rmf");
    RMReport1.saveToFile(path);
}
