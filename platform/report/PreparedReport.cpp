// A prepared report's pages and placed objects.
#include "PreparedReport.h"

#include "Code128.h"

#include <algorithm>

// Takes over an object's looks without its position, so that items at different places can share
// one style.
std::shared_ptr<const PreparedStyle> PreparedStyle::of(const ReportObject &o, const QImage &image)
{
    auto s = std::make_shared<PreparedStyle>();
    switch (o.kind) {
    case ReportObject::Kind::Text: s->kind = PreparedItemKind::Text; break;
    case ReportObject::Kind::Line: s->kind = PreparedItemKind::Line; break;
    case ReportObject::Kind::Rect: s->kind = PreparedItemKind::Rect; break;
    case ReportObject::Kind::Picture: s->kind = PreparedItemKind::Picture; break;
    case ReportObject::Kind::Barcode: s->kind = PreparedItemKind::Barcode; break;
    // A cross table has no item kind of its own; its style is that of a text.
    case ReportObject::Kind::CrossTab: s->kind = PreparedItemKind::Text; break;
    }
    s->size = o.rect.size();
    s->objectName = o.name;
    s->alignment = o.alignment;
    s->wordWrap = o.wordWrap;
    s->font = o.font;
    s->frames = o.frames;
    s->lineWidth = o.lineWidth;
    s->color = o.color;
    s->fill = o.fill;
    s->image = image;
    s->showText = o.showText;
    return s;
}

const PreparedStyle &PreparedItem::look() const
{
    // Stands in for an item without a style, so callers need no null check.
    static const PreparedStyle defaults;
    return m_style ? *m_style : defaults;
}

const QString &PreparedItem::objectName() const
{
    return look().objectName;
}

std::vector<bool> PreparedItem::bars() const
{
    // Encoded afresh on each call; a text that cannot be encoded gives no bars.
    const auto symbols = Code128::encode(text);
    return symbols ? Code128::modules(*symbols) : std::vector<bool>();
}

PreparedItem &PreparedPage::add(PreparedItem::Kind kind, const std::shared_ptr<const PreparedStyle> &style,
                                const QRectF &rect, const QString &text)
{
    std::shared_ptr<const PreparedStyle> s = style;
    // The given style is shared as long as kind and size fit exactly; width and height are
    // compared singly because QSizeF's own comparison is fuzzy. Otherwise the item gets a copy
    // with its own kind and size, and the shared style stays untouched.
    if (!s || s->kind != kind || s->size.width() != rect.width() || s->size.height() != rect.height()) {
        auto own = std::make_shared<PreparedStyle>(s ? *s : PreparedStyle());
        own->kind = kind;
        own->size = rect.size();
        s = std::move(own);
    }
    // The item receives a bare pointer, so the page must hold the style to keep it alive. The
    // search compares pointers, so a shared style is held once.
    if (std::find(styles.begin(), styles.end(), s) == styles.end())
        styles.push_back(s);
    return items.emplace_back(s.get(), rect.topLeft(), text);
}

QStringList PreparedReport::texts(int page) const
{
    QStringList out;
    // A page number out of range gives an empty list.
    if (page < 0 || page >= pageCount())
        return out;
    for (const PreparedItem &i : pages[size_t(page)].items) {
        if (i.kind() == PreparedItem::Kind::Text)
            out << i.text;
    }
    return out;
}

// Results come in page order, then in the order of the items. The pointers lead into this report's
// own pages and must not outlive them.
std::vector<const PreparedItem *> PreparedReport::itemsOf(const QString &objectName) const
{
    std::vector<const PreparedItem *> out;
    for (const PreparedPage &p : pages) {
        for (const PreparedItem &i : p.items) {
            if (i.objectName() == objectName)
                out.push_back(&i);
        }
    }
    return out;
}
