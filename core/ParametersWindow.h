// Un_data: the parameter window "参数设置": the charging parameters, the invoice template in use,
// the display's slogan, the purge of old records, backup and restore, and the initialisation.
#pragma once

#include "FunctionWindows.h"
#include "Query.h"

class DBGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFrm_data : public FunctionWindow
{
    Q_OBJECT

public:
    // programFolder: where "SecScreen.dll" lives, beside the programs (the running program's
    // folder unless told otherwise).
    explicit TFrm_data(QWidget *owner = nullptr, const QString &programFolder = QString());

public slots:
    void FormShow() override;

private slots:
    void Button1Click();
    void bsSkinSpeedButton1Click();
    void bsSkinSpeedButton2Click();
    void bsSkinSpeedButton3Click();
    void RzButtonEdit1ButtonClick();
    void RzButtonEdit2ButtonClick();
    void btnIniKCClick();
    void RzBitBtn1Click();

private:
    void FormCreate();
    QString SloganFile() const;
    // The folder dialog; the edit takes its folder whether it was closed by OK or by cancel.
    void ChooseFolder(QLineEdit *edit);
    // Moves the invoice format list to the row whose key is exactly key, else to its first row.
    void LocateInvoiceReport(const QString &key);

    Query ADOQFP; // the invoice formats, ZDBB rows with XH 1

    QString FProgramFolder;
    QString FChosenFolder; // the folder chosen last in this window

    QGroupBox *GroupParameters;
    QLineEdit *Edit1; // the display's slogan
    QCheckBox *CheckBox6;
    QComboBox *cmbJD;
    QLineEdit *Edit2; // rounding unit in fen
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;
    DBGrid *DBGrid1;
    QPushButton *Button1;

    QGroupBox *GroupPurge;
    QDateEdit *bsSkinDateEdit1;
    QCheckBox *bsSkinLabel2; // prescription counter
    QLineEdit *bsSkinEdit3;
    QCheckBox *bsSkinLabel3; // outpatient counter
    QLineEdit *bsSkinEdit4;
    QPushButton *RzButton1;

    QGroupBox *GroupRestore;
    QLineEdit *RzButtonEdit2;
    QToolButton *RzButtonEdit2Button;
    QPushButton *bsSkinSpeedButton3;

    QGroupBox *GroupBackup;
    QLineEdit *edtDpath;
    QToolButton *edtDpathButton;
    QPushButton *RzButton2;

    QGroupBox *gpkcini;
    QPushButton *btnIniKC;
    QPushButton *RzBitBtn1;

    QFileDialog *bsSkinOpenDialog1;
};

extern TFrm_data *Frm_data;
