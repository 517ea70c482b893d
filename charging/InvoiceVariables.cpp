// Un_qtsf: the invoice's report variables and the choice of its template.
#include "InvoiceVariables.h"

#include "Cp936Text.h"
#include "MoneyFormat.h"
#include "SharedProcedures.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

// "(90%)" after an amount when the invoice marks the percents.
QString percentMark(const InvoiceContents &invoice, const InvoiceItem &item)
{
    if (invoice.reprint || !invoice.discountTicked)
        return QString();
    return QStringLiteral("(%1%)").arg(item.percent);
}

// The name padded with blanks to at least 8 bytes of code page 936, as "%-8S" pads it.
QString paddedName(const QString &name)
{
    const int bytes = Cp936Text::byteLength(name);
    return bytes >= 8 ? name : name + QString(8 - bytes, u' ');
}

// One entry per line, each followed by CR LF.
template <typename Entry> QString lineList(const InvoiceContents &invoice, Entry entry)
{
    QString out;
    for (const InvoiceLine &line : invoice.lines)
        out += entry(line) + kCrLf;
    return out;
}

std::optional<QString> fixedVariable(const InvoiceContents &invoice, const QString &name)
{
    // A date field left empty prints no date.
    const QDate &date = invoice.invoiceDate;
    auto digits = [&date](int value, int width) {
        return date.isValid() ? QStringLiteral("%1").arg(value, width, 10, QChar(u'0')) : QString();
    };
    if (name == u"\"_Y\"")
        return digits(date.year(), 4);
    if (name == u"\"_M\"")
        return digits(date.month(), 2);
    if (name == u"\"_D\"")
        return digits(date.day(), 2);
    if (name == u"\"_SFY\"")
        return invoice.cashier;
    if (name == u"\"_XH\"")
        return invoice.chargeNumber;
    if (name == u"\"_XLH\"")
        return invoice.prescriptionNumber;
    if (name == u"\"_XM\"")
        return invoice.name;
    if (name == u"\"_JSFS\"")
        return invoice.payment;
    // The capital numerals of the total's places, from the ten-thousands down to the fen.
    static const std::pair<const char16_t *, int> kDigitSlots[] = {
        {u"\"_WAN\"", 3}, {u"\"_QIAN\"", 4}, {u"\"_BAI\"", 5}, {u"\"_SHI\"", 6},
        {u"\"_YUAN\"", 7}, {u"\"_JUE\"", 9}, {u"\"_FEN\"", 10},
    };
    for (const auto &[slotName, slot] : kDigitSlots) {
        if (name == QStringView(slotName))
            return invoice.digits[size_t(slot)];
    }
    if (name == u"\"_XX\"")
        return MoneyFormat::printf(invoice.total, u"%.2n");
    if (name == u"\"_DX\"")
        return AmountInCapitals(invoice.total);
    if (name == u"\"HTDW\"")
        return invoice.contractUnit;
    return std::nullopt;
}

} // namespace

std::optional<QString> InvoiceVariable(const InvoiceContents &invoice, const QString &name)
{
    if (std::optional<QString> fixed = fixedVariable(invoice, name))
        return fixed;

    // The items by their codes.
    for (const InvoiceItem &item : invoice.items) {
        if (name == quoted(item.code))
            return item.amount.isZero() ? QString()
                                        : MoneyFormat::printf(item.amount, u"%.2n") + percentMark(invoice, item);
    }

    // The numbered slots: the items with an amount take 1, 2, ... in code order; the numbers
    // after the last of them, up to the number of items, are empty.
    int numbered = 0;
    for (const InvoiceItem &item : invoice.items) {
        if (item.amount.isZero())
            continue;
        ++numbered;
        if (name == QStringLiteral("\"FY%1\"").arg(numbered))
            return paddedName(item.name) + MoneyFormat::printf(item.amount, u"%8.2n") + percentMark(invoice, item);
    }
    for (int n = numbered + 1; n <= int(invoice.items.size()); ++n) {
        if (name == QStringLiteral("\"FY%1\"").arg(n))
            return QString();
    }

    if (name == u"\"CFNRList\"")
        return lineList(invoice, [](const InvoiceLine &l) { return l.name + l.packing; });
    if (name == u"\"CFDJList\"") {
        const QStringView format = invoice.reprint ? u"%-8.2n" : u"%8.2n";
        return lineList(invoice, [format](const InvoiceLine &l) { return MoneyFormat::printf(l.price, format); });
    }
    if (name == u"\"CFGG\"")
        return lineList(invoice, [](const InvoiceLine &l) { return MoneyFormat::printf(l.listPrice, u"%-8.2n"); });
    if (name == u"\"CFSLList\"")
        return lineList(invoice, [](const InvoiceLine &l) { return l.quantity.toDecimalText() + l.unit; });
    if (name == u"\"CFJEList\"")
        return lineList(invoice, [](const InvoiceLine &l) { return MoneyFormat::printf(l.listAmount, u"%-8.2n"); });
    if (name == u"\"CFSFList\"")
        return lineList(invoice, [](const InvoiceLine &l) { return MoneyFormat::printf(l.amount, u"%-8.2n"); });
    return std::nullopt;
}

QString InvoiceTemplateKey(const QString &invoiceReport, bool discounted)
{
    if (!discounted && invoiceReport == u"SFFPZJ.rmf")
        return QStringLiteral("SFFPZK.rmf");
    return invoiceReport;
}
