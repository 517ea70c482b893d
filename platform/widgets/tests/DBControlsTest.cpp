// The look-up combo: shows the list's name, writes the key, survives list changes and its end.
#include "DBControls.h"
#include "MemDataSet.h"

#include <QAbstractItemView>
#include <gtest/gtest.h>

namespace {

void makeTable(MemDataSet &ds, const QList<QVariantList> &rows)
{
    ds.addFieldDef(QStringLiteral("BM"), FieldType::Text, 10);
    ds.addFieldDef(QStringLiteral("MC"), FieldType::Text, 20);
    ds.createDataSet();
    for (const QVariantList &r : rows) {
        ds.append();
        ds.fieldByName(u"BM").setValue(r[0]);
        ds.fieldByName(u"MC").setValue(r[1]);
        ds.post();
    }
    ds.first();
}

} // namespace

TEST(DBLookupComboBox, ShowsTheNameWritesTheCodeAndOutlivesItsLists)
{
    MemDataSet suppliers, other, receipt;
    makeTable(suppliers, {{QStringLiteral("S1"), QStringLiteral("华北医药")}, {QStringLiteral("S2"), QStringLiteral("康泰药业")}});
    makeTable(other, {{QStringLiteral("X"), QStringLiteral("其他")}});
    receipt.addFieldDef(QStringLiteral("SUPBM"), FieldType::Text, 10);
    receipt.createDataSet();
    receipt.append();
    receipt.fieldByName(u"SUPBM").setString(QStringLiteral("S2"));
    receipt.post();

    {
        DBLookupComboBox combo;
        combo.setDataField(&receipt, QStringLiteral("SUPBM"));
        combo.setListSource(&other, QStringLiteral("BM"), QStringLiteral("MC"));
        combo.setListSource(&suppliers, QStringLiteral("BM"), QStringLiteral("MC"), {QStringLiteral("BM"), QStringLiteral("MC")});
        EXPECT_EQ(combo.currentText(), QStringLiteral("康泰药业"));
        EXPECT_EQ(combo.keyValue().toString(), QStringLiteral("S2"));

        combo.setCurrentIndex(0);
        emit combo.activated(0); // what a user's choice sends
        EXPECT_EQ(receipt.fieldByName(u"SUPBM").asString(), QStringLiteral("S1"));
        receipt.post();

        combo.setListSource(nullptr, QString(), QString());
        EXPECT_EQ(combo.count(), 0);
        combo.setListSource(&suppliers, QStringLiteral("BM"), QStringLiteral("MC"));
        EXPECT_EQ(combo.currentText(), QStringLiteral("华北医药"));
    } // destroying the combo with a list attached must not touch a freed model
    EXPECT_EQ(receipt.fieldByName(u"SUPBM").asString(), QStringLiteral("S1"));
}
