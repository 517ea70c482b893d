// Un_data: the parameter window "参数设置".
#include "ParametersWindow.h"

#include "ChargingDataModule.h"
#include "DBGrid.h"
#include "DataHousekeeping.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "InventoryDataModule.h"
#include "SharedVariables.h"
#include "WidgetSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Handed to setInstance as the last step of the constructor, when all widgets exist and the query
// is open.
TFrm_data *Frm_data = nullptr;

namespace {

// Section, key and fallback text of the slogan. FormShow reads it and the purge button's handler
// writes it, both through SloganFile().
const QString SloganSection = QStringLiteral("SECSCREEN");
const QString SloganKey = QStringLiteral("TITLE");
const QString SloganDefault = QStringLiteral("祝您早日康复!");

// A write of the parameters that did not take.
struct SaveFailed : std::exception
{
};

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = named(new QPushButton(caption, parent), name);
    // Enter presses only the button that has the focus: a typed value never starts a purge.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// DMjxc must exist before this window is made, since the query is bound to its connection in the
// initialiser list. An empty programFolder means the program's own folder; another one moves just
// the slogan file.
TFrm_data::TFrm_data(QWidget *owner, const QString &programFolder)
    : FunctionWindow(owner), ADOQFP(DMjxc->ADOConnection1),
      FProgramFolder(programFolder.isEmpty() ? ProgramDir() : programFolder)
{
    setObjectName(QStringLiteral("Frm_data"));
    setWindowTitle(QStringLiteral("参数设置"));
    resize(780, 520);

    // --- left: the parameters ---
    GroupParameters = named(new QGroupBox(QStringLiteral("系统参数"), this), "GroupParameters");
    auto *sloganLabel = new QLabel(QStringLiteral("对外显示标语"), GroupParameters);
    Edit1 = named(new QLineEdit(GroupParameters), "Edit1");
    sloganLabel->setBuddy(Edit1);

    CheckBox6 = named(new QCheckBox(QStringLiteral("收费精度"), GroupParameters), "CheckBox6");
    cmbJD = named(new QComboBox(GroupParameters), "cmbJD");
    // The position in this list is the stored value: Button1Click saves the index under "JDFS" and
    // in RoundingMode, so 0, 1 and 2 must keep their meaning. Reordering the entries would change
    // how existing databases are read.
    cmbJD->addItems({QStringLiteral("四舍五入"), QStringLiteral("进位"), QStringLiteral("舍位")});
    Edit2 = named(new QLineEdit(QStringLiteral("10"), GroupParameters), "Edit2");
    // Whole numbers; a '-' may be typed so that a negative unit is refused with its message.
    Edit2->setValidator(new Widgets::NumberValidator(false, 0, true, Edit2));
    // Nine digits stay at or below 999999999, which fits an int, so toInt in Button1Click cannot
    // overflow.
    Edit2->setMaxLength(9);
    Edit2->setMaximumWidth(70);
    auto *fenLabel = new QLabel(QStringLiteral("分"), GroupParameters);

    CheckBox1 = named(new QCheckBox(QStringLiteral("处方划价可以修改单价"), GroupParameters), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("处方修改功能"), GroupParameters), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("处方暂存功能"), GroupParameters), "CheckBox3");
    CheckBox4 = named(new QCheckBox(QStringLiteral("改发票日期"), GroupParameters), "CheckBox4");
    CheckBox5 = named(new QCheckBox(QStringLiteral("收费项目包含输入字符"), GroupParameters), "CheckBox5");

    auto *formatLabel = new QLabel(QStringLiteral("当前使用发票格式"), GroupParameters);
    DBGrid1 = named(new DBGrid(GroupParameters), "DBGrid1");
    DBGrid1->setColumns({GridColumn(QStringLiteral("BBNAME"), QString(), 260)});
    DBGrid1->setRowSelect(true);
    DBGrid1->setGridReadOnly(true);
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // The grid shows one column, but its current row is the user's choice: Button1Click reads
    // BBFILE from that row of ADOQFP.
    DBGrid1->setDataSet(&ADOQFP);
    formatLabel->setBuddy(DBGrid1);
    Button1 = button(QStringLiteral("确定"), "Button1", GroupParameters);

    auto *precision = new QHBoxLayout;
    precision->addWidget(CheckBox6);
    precision->addWidget(cmbJD);
    precision->addWidget(Edit2);
    precision->addWidget(fenLabel);
    precision->addStretch(1);
    auto *left = new QVBoxLayout(GroupParameters);
    left->addWidget(sloganLabel);
    left->addWidget(Edit1);
    left->addLayout(precision);
    for (QCheckBox *box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        left->addWidget(box);
    left->addWidget(formatLabel);
    left->addWidget(DBGrid1, 1);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(Button1);
    left->addLayout(saveRow);

    // --- right: purge, restore, backup, initialisation ---
    GroupPurge = named(new QGroupBox(QStringLiteral("数据清理"), this), "GroupPurge");
    auto *dayLabel = new QLabel(QStringLiteral("清除下面日期以前的数据："), GroupPurge);
    bsSkinDateEdit1 = named(new QDateEdit(GroupPurge), "bsSkinDateEdit1");
    bsSkinDateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bsSkinDateEdit1->setCalendarPopup(true);
    dayLabel->setBuddy(bsSkinDateEdit1);
    // This check box and the one for the outpatient number decide whether their counter is passed
    // to the purge; the number typed beside an unticked box is ignored.
    bsSkinLabel2 = named(new QCheckBox(QStringLiteral("系统启用处方号："), GroupPurge), "bsSkinLabel2");
    bsSkinEdit3 = named(new QLineEdit(QStringLiteral("1"), GroupPurge), "bsSkinEdit3");
    bsSkinLabel3 = named(new QCheckBox(QStringLiteral("系统启用门诊号"), GroupPurge), "bsSkinLabel3");
    bsSkinEdit4 = named(new QLineEdit(QStringLiteral("1"), GroupPurge), "bsSkinEdit4");
    for (QLineEdit *counter : {bsSkinEdit3, bsSkinEdit4}) {
        // The third argument is false here, unlike at Edit2: no minus sign can be typed for a
        // starting number.
        counter->setValidator(new Widgets::NumberValidator(false, 0, false, counter));
        counter->setMaxLength(9);
    }
    RzButton1 = button(QStringLiteral("确定"), "RzButton1", GroupPurge);
    auto *purge = new QGridLayout(GroupPurge);
    purge->addWidget(dayLabel, 0, 0, 1, 2);
    purge->addWidget(bsSkinDateEdit1, 1, 0, 1, 2);
    purge->addWidget(bsSkinLabel2, 2, 0);
    purge->addWidget(bsSkinEdit3, 2, 1);
    purge->addWidget(bsSkinLabel3, 3, 0);
    purge->addWidget(bsSkinEdit4, 3, 1);
    purge->addWidget(RzButton1, 4, 1, Qt::AlignRight);

    // Builds the row shared by the restore and backup groups: label, edit, browse button, OK. The
    // edit and browse pointers are taken by reference, so the members themselves are filled. The
    // OK button is passed in ready-made.
    auto folderRow = [](QGroupBox *group, const QString &caption, QLineEdit *&edit,
                        const char *editName, QToolButton *&browse, const char *browseName,
                        QPushButton *ok) {
        auto *label = new QLabel(caption, group);
        edit = named(new QLineEdit(group), editName);
        label->setBuddy(edit);
        browse = named(new QToolButton(group), browseName);
        browse->setText(QStringLiteral("..."));
        browse->setToolTip(QStringLiteral("选择文件夹"));
        // By default a tool button takes the focus from Tab but not from a click; this allows
        // both.
        browse->setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(group);
        row->addWidget(label);
        row->addWidget(edit, 1);
        row->addWidget(browse);
        row->addWidget(ok);
    };
    GroupRestore = named(new QGroupBox(QStringLiteral("数据恢复"), this), "GroupRestore");
    // Made before its edit because folderRow needs it as an argument. It would therefore come
    // first in the Tab order, which the setTabOrder calls below put right.
    bsSkinSpeedButton3 = button(QStringLiteral("确定"), "bsSkinSpeedButton3", GroupRestore);
    folderRow(GroupRestore, QStringLiteral("源路径："), RzButtonEdit2, "RzButtonEdit2",
              RzButtonEdit2Button, "RzButtonEdit2Button", bsSkinSpeedButton3);
    GroupBackup = named(new QGroupBox(QStringLiteral("数据备份"), this), "GroupBackup");
    RzButton2 = button(QStringLiteral("确定"), "RzButton2", GroupBackup);
    folderRow(GroupBackup, QStringLiteral("目的路径："), edtDpath, "edtDpath", edtDpathButton,
              "edtDpathButton", RzButton2);
    // Widgets are reached by Tab in the order they were made: the edit, its browse button, OK.
    setTabOrder(RzButtonEdit2, RzButtonEdit2Button);
    setTabOrder(RzButtonEdit2Button, bsSkinSpeedButton3);
    setTabOrder(bsSkinSpeedButton3, edtDpath);
    setTabOrder(edtDpath, edtDpathButton);
    setTabOrder(edtDpathButton, RzButton2);

    // Shown or hidden as a whole by FormShow, according to SystemInitAllowed.
    gpkcini = named(new QGroupBox(this), "gpkcini");
    btnIniKC = button(QStringLiteral("系统初始化"), "btnIniKC", gpkcini);
    auto *init = new QHBoxLayout(gpkcini);
    init->addWidget(btnIniKC);
    init->addStretch(1);

    RzBitBtn1 = button(QStringLiteral("关闭"), "RzBitBtn1", this);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(RzBitBtn1);

    auto *right = new QVBoxLayout;
    right->addWidget(GroupPurge);
    right->addWidget(GroupRestore);
    right->addWidget(GroupBackup);
    right->addWidget(gpkcini);
    right->addStretch(1);
    right->addLayout(closeRow);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(GroupParameters, 1);
    layout->addLayout(right, 1);

    // One dialog serves both browse buttons. It lives as long as the window, so its settings are
    // made once here.
    bsSkinOpenDialog1 = named(new QFileDialog(this, QStringLiteral("Select folder")), "bsSkinOpenDialog1");
    // Set before the other properties: the labels below are applied reliably by Qt's own dialog,
    // while a native one may ignore them.
    bsSkinOpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    bsSkinOpenDialog1->setFileMode(QFileDialog::Directory);
    bsSkinOpenDialog1->setOption(QFileDialog::ShowDirsOnly);
    bsSkinOpenDialog1->setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
    bsSkinOpenDialog1->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    bsSkinOpenDialog1->setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    bsSkinOpenDialog1->setLabelText(QFileDialog::FileName, QStringLiteral("文件夹："));
    bsSkinOpenDialog1->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));

    connect(Button1, &QPushButton::clicked, this, &TFrm_data::Button1Click);
    // The slot names do not follow the button names: RzButton1 runs bsSkinSpeedButton1Click,
    // RzButton2 runs bsSkinSpeedButton2Click, and edtDpathButton runs RzButtonEdit1ButtonClick.
    // Check these lines before changing a slot.
    connect(RzButton1, &QPushButton::clicked, this, &TFrm_data::bsSkinSpeedButton1Click);
    connect(RzButton2, &QPushButton::clicked, this, &TFrm_data::bsSkinSpeedButton2Click);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, &TFrm_data::bsSkinSpeedButton3Click);
    connect(edtDpathButton, &QToolButton::clicked, this, &TFrm_data::RzButtonEdit1ButtonClick);
    connect(RzButtonEdit2Button, &QToolButton::clicked, this, &TFrm_data::RzButtonEdit2ButtonClick);
    connect(btnIniKC, &QPushButton::clicked, this, &TFrm_data::btnIniKCClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_data::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);

    // The list has the focus first: a key typed at once changes nothing, purges nothing.
    DBGrid1->setFocus();
    // Opens the format list once the grid is attached. The controls get their values later, in
    // FormShow.
    FormCreate();
    setInstance(Frm_data);
}

void TFrm_data::FormCreate()
{
    // Loads the formats offered in the grid, the rows of ZDBB with XH=1. The query then stays open
    // for the life of the window, except while a restore replaces the database file.
    ADOQFP.setSql(QStringLiteral("SELECT * FROM ZDBB WHERE XH=1"));
    ADOQFP.setReadOnly(true);
    ADOQFP.open();
}

QString TFrm_data::SloganFile() const
{
    // In spite of its extension the file is read and written as INI text.
    return QDir(FProgramFolder).filePath(QStringLiteral("SecScreen.dll"));
}

// Fills the controls from the slogan file, the database and the shared variables. Whatever was
// typed but not saved is replaced each time this runs.
void TFrm_data::FormShow()
{
    Edit1->setText(IniFile::readString(SloganFile(), SloganSection, SloganKey, SloganDefault));
    // Proposes a cut-off 365 days back. That is not quite a calendar year: with a 29 February in
    // between it falls one day later than the same day last year.
    bsSkinDateEdit1->setDate(QDate::currentDate().addDays(-365));
    edtDpath->setText(DefaultBackupFolder(DatabaseFileName()));
    // The unit as stored: the copy in memory is only read again at the next start.
    Edit2->setText(QString::number(DM->GetConfigValue(QStringLiteral("SFJD"))));
    CheckBox6->setChecked(ChargeRounding);
    // A mode outside 0 to 2 leaves the box without a selection instead of showing a mode that is
    // not the current one.
    cmbJD->setCurrentIndex(RoundingMode >= 0 && RoundingMode <= 2 ? RoundingMode : -1);
    CheckBox1->setChecked(PriceEditable);
    CheckBox2->setChecked(PrescriptionEditable);
    CheckBox3->setChecked(PrescriptionHold);
    CheckBox4->setChecked(InvoiceDateEditable);
    CheckBox5->setChecked(ItemSearchContains);
    gpkcini->setVisible(SystemInitAllowed);
    // Moves the grid to the format in use, so that saving without touching the list keeps it.
    LocateInvoiceReport(InvoiceReport);
}

// Moves the query's current row, and with it the selection in the grid, to the format whose BBFILE
// equals key. Used when the window is shown and after a restore.
void TFrm_data::LocateInvoiceReport(const QString &key)
{
    // Without rows there is nothing to select, and no field may be read.
    if (!ADOQFP.isActive() || ADOQFP.isEmpty())
        return;
    // Exact and case-sensitive: another spelling of the key is not the template in use.
    for (ADOQFP.first(); !ADOQFP.eof(); ADOQFP.next()) {
        if (ADOQFP.fieldByName(u"BBFILE").asString() == key)
            return;
    }
    // The loop has run past the last row. Going back to the first leaves a valid current row, and
    // that format is the one a save would then store.
    ADOQFP.first();
}

// Saves in a fixed order: check the unit, write the numeric parameters, update the shared
// variables, then write the invoice format. The new values of the switches thus apply in the
// running program without a restart.
void TFrm_data::Button1Click()
{
    Widgets::guarded([this] {
        bool whole = false;
        int unit = Edit2->text().toInt(&whole);
        // An empty field or a lone minus sign is no number; it becomes 0 and is refused by the
        // test below like a negative unit.
        if (!whole)
            unit = 0;
        if (unit <= 0) {
            Dialogs::plain(QStringLiteral("收费精度必须大于0"));
            return;
        }
        const auto flag = [](const QCheckBox *box) { return box->isChecked() ? 1 : 0; };
        // Each parameter's database key with its new value. The keys do not follow the numbers of
        // the check boxes: "FPXG" belongs to CheckBox4, "CFZC" to CheckBox3 and "CFXG" to
        // CheckBox2. The pairs must agree with the shared variables assigned below.
        const std::pair<const char *, int> values[] = {
            {"SFJD", unit},
            {"DJXG", flag(CheckBox1)},
            {"FPXG", flag(CheckBox4)},
            {"CFZC", flag(CheckBox3)},
            {"CFXG", flag(CheckBox2)},
            {"SRFF", flag(CheckBox5)},
            {"SFCZ", flag(CheckBox6)},
            {"JDFS", cmbJD->currentIndex()},
        };
        try {
            // A write that does not take ends the save; those before it stay written.
            for (const auto &[key, value] : values) {
                // SetConfigValue reports failure by its result; the exception turns that into the
                // same exit as an error thrown during the write.
                if (!SetConfigValue(QLatin1String(key), value))
                    throw SaveFailed();
            }
            // Reached only when all the numeric writes took, so a failure among them leaves these
            // variables as they were.
            RoundingMode = cmbJD->currentIndex();
            InvoiceDateEditable = CheckBox4->isChecked();
            PriceEditable = CheckBox1->isChecked();
            PrescriptionEditable = CheckBox2->isChecked();
            PrescriptionHold = CheckBox3->isChecked();
            ItemSearchContains = CheckBox5->isChecked();
            ChargeRounding = CheckBox6->isChecked();
            // The format is the grid's current row. With no open list or no rows, an empty name is
            // stored.
            InvoiceReport = ADOQFP.isActive() && !ADOQFP.isEmpty()
                                ? ADOQFP.fieldByName(u"BBFILE").asString()
                                : QString();
            if (!WriteSetting(QStringLiteral("FPRPT"), InvoiceReport))
                throw SaveFailed();
        } catch (const std::exception &) {
            // Refused writes and other standard exceptions end in the same message, without the
            // cause.
            Dialogs::information(QStringLiteral("失败！"));
            return;
        }
        Dialogs::information(QStringLiteral("成功！"));
    });
}

void TFrm_data::bsSkinSpeedButton1Click()
{
    Widgets::guarded([this] {
        // The slogan first, whatever the answer to the question below.
        try {
            // A slogan that cannot be written gives a warning, but does not stop the purge that
            // follows.
            if (!IniFile::writeString(SloganFile(), SloganSection, SloganKey, Edit1->text()))
                Dialogs::warning(QStringLiteral("对外显示标语未能写入“%1”。").arg(SloganFile()));
        } catch (const AppError &error) {
            Dialogs::warning(error.text());
        }
        const QDate day = bsSkinDateEdit1->date();
        const QString dayText = PurgeDayText(day);
        // Answering No leaves here with no records touched; the slogan has been written by then.
        if (Dialogs::service().question(Dialogs::Icon::Information, QString(),
                                        QStringLiteral("确认整理数据前做好数据库备份?"),
                                        Dialogs::Buttons::YesNo)
            == Dialogs::Answer::No)
            return;
        // A counter is filled in only if its box is ticked; otherwise it keeps its default, which
        // tells the purge that no new starting number was asked for.
        PurgeCounters counters;
        if (bsSkinLabel3->isChecked())
            counters.outpatient = bsSkinEdit4->text();
        if (bsSkinLabel2->isChecked())
            counters.prescription = bsSkinEdit3->text();
        // The chosen day and the counters go to the purge together, and its result alone decides
        // which message appears.
        if (PurgeBusinessRecords(DMjxc->aTmpQry, day, counters))
            Dialogs::information(dayText + QStringLiteral("之前数据清除成功！"));
        else
            Dialogs::information(QStringLiteral("数据清除失败！"));
    });
}

void TFrm_data::bsSkinSpeedButton2Click()
{
    Widgets::guarded([this] {
        // Copies from the database file in use to the folder in the edit, for which FormShow
        // proposes a default. The result picks the message.
        if (BackupDatabase(DatabaseFileName(), edtDpath->text()))
            Dialogs::information(QStringLiteral("数据备份完成！"));
        else
            Dialogs::information(QStringLiteral("数据备份出错！"));
    });
}

void TFrm_data::bsSkinSpeedButton3Click()
{
    Widgets::guarded([this] {
        // The list lets go of the file while it is replaced, and shows the restored formats.
        const QString current = ADOQFP.isActive() && !ADOQFP.isEmpty()
                                    ? ADOQFP.fieldByName(u"BBFILE").asString()
                                    : InvoiceReport;
        // The selected format had to be read before this, as a closed query has no current row.
        // The query runs on one of the two connections handed to RestoreDatabase, so it must be
        // closed before they are.
        ADOQFP.close();
        const bool restored = RestoreDatabase(DatabaseFileName(), RzButtonEdit2->text(),
                                              {&DM->ADOConnection1, &DMjxc->ADOConnection1});
        // A guard of its own, so that an error while reopening the list is dealt with here and the
        // result of the restore is still reported.
        Widgets::guarded([&] {
            // Done after a failed restore as well, because the grid needs its list back either
            // way.
            ADOQFP.open();
            LocateInvoiceReport(current);
        });
        if (restored)
            Dialogs::information(QStringLiteral("数据恢复完成！"));
        else
            Dialogs::information(QStringLiteral("数据恢复出错！"));
    });
}

// Lets the user pick a folder for the given edit. FChosenFolder is shared by both edits, so a
// folder picked for the backup is also a starting point when browsing for the restore.
void TFrm_data::ChooseFolder(QLineEdit *edit)
{
    // It opens where the edit points, else at the folder chosen last, else beside the database.
    for (const QString &start : {edit->text(), FChosenFolder, DatabasePath}) {
        // The first candidate that is an existing folder wins. If none is, the dialog opens where
        // it last stood.
        if (!start.isEmpty() && QFileInfo(start).isDir()) {
            bsSkinOpenDialog1->setDirectory(start);
            break;
        }
    }
    if (Dialogs::runModal(*bsSkinOpenDialog1) == QDialog::Accepted)
        FChosenFolder = bsSkinOpenDialog1->selectedFiles().value(0);
    edit->setText(FChosenFolder);
}

void TFrm_data::RzButtonEdit1ButtonClick()
{
    ChooseFolder(edtDpath);
}

void TFrm_data::RzButtonEdit2ButtonClick()
{
    ChooseFolder(RzButtonEdit2);
}

// Clears the business tables after one question. Success is reported only once the tables are
// empty and "KINI" has been set to 0.
void TFrm_data::btnIniKCClick()
{
    Widgets::guarded([this] {
        if (!Dialogs::askYesNo(QStringLiteral("确认清除所有的业务数据记录?")))
            return;
        // All or nothing; a failure shows nothing and leaves "KINI" as it was.
        if (!EmptyBusinessTables(DMjxc->aTmpQry))
            return;
        SetConfigValue(QStringLiteral("KINI"), 0);
        Dialogs::information(QStringLiteral("库存初始化成功！"));
    });
}

void TFrm_data::RzBitBtn1Click()
{
    close();
}
