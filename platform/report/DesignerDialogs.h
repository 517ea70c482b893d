// The designer's small dialogs: page setup, and the dataset or group field of a new band.
#pragma once

#include "ReportTemplate.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// The page: report name, paper (standard sizes set width and height), paper number, orientation,
// size and margins in mm.
class DesignerPageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    DesignerPageSetupDialog(const ReportPage &page, const QString &name, QWidget *parent = nullptr);

    ReportPage page() const;
    QString name() const;

    void accept() override;

private:
    void paperChosen(int index);
    void numberChanged(int number);
    void orientationChanged();
    void sizeEdited();
    void showPaper(int number);

    QLineEdit *m_name;
    QComboBox *m_paper;
    QSpinBox *m_number;
    QRadioButton *m_portrait;
    QRadioButton *m_landscape;
    QDoubleSpinBox *m_width, *m_height;
    QDoubleSpinBox *m_margins[4]; // left, top, right, bottom
    bool m_updating = false;
};

// The dataset of a new master band, or the group field of a new group band.
class DesignerBandDialog : public QDialog
{
    Q_OBJECT
public:
    // choices: datasets for a master band, field names for a group band. A group band whose
    // partner exists takes the partner's field (fixedField), as the two must form the same groups.
    DesignerBandDialog(ReportBand::Type type, const QStringList &choices, const QString &fixedField,
                       QWidget *parent = nullptr);

    ReportBand band() const;
    void accept() override;

private:
    ReportBand::Type m_type;
    QComboBox *m_value;
    QDoubleSpinBox *m_height;
};

namespace Designer {
// The height a new band of the type starts with, mm.
double defaultBandHeight(ReportBand::Type type);
}
