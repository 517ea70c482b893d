// The application style sheet, font substitutions and drawn action icons.
#include "Skin.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>

namespace {

// The sans font is the application font, the font of the icon glyphs and the fallback behind the
// serif one.
const QString kSansFont = QStringLiteral("Noto Sans CJK SC");
const QString kSerifFont = QStringLiteral("Noto Serif CJK SC");

// Paints the tile first and the glyph over it, with the proportions taken from size, so that each
// icon size is drawn afresh and not scaled. At 32 pixels the tile is 30 wide with a corner radius
// of 7.04, and the font is set to 17 pixels (17.92 cut to an int).
QPixmap drawTile(const QString &glyph, const QColor &tile, const QColor &ink, int size)
{
    QPixmap pm(size, size);
    // A new pixmap holds undefined pixels; without the fill the corners outside the rounded tile
    // would show them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    const qreal r = size * 0.22;
    // One pixel free on each side keeps the smoothed edge inside the pixmap.
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), r, r);
    QFont f(kSansFont);
    f.setPixelSize(int(size * 0.56));
    f.setBold(true);
    p.setFont(f);
    // Text is drawn with the pen, which was switched off for the tile.
    p.setPen(ink);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

// Changes a single style hint, the password character; everything else goes on to the base style.
class AsteriskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

// The rules starting with # match object names and those with [navGroup] or [navItem] match
// dynamic properties, so renaming RzGroupBar1 or leaving out a property silently loses the look.
// Qt evaluates the property when the widget is polished: a value changed later takes effect only
// after the style is applied again.
QString ApplicationStyleSheet()
{
    return QStringLiteral(R"(
QMainWindow, QDialog { background: #eef2f7; }
QWidget { color: #22303f; }
QMenuBar { background: #f7f9fc; border-bottom: 1px solid #d5dde8; padding: 2px; }
QMenuBar::item { padding: 4px 12px; background: transparent; border-radius: 3px; }
QMenuBar::item:selected { background: #dce8f6; }
QMenuBar::item:disabled { color: #9aa6b4; }
QMenu { background: #ffffff; border: 1px solid #c9d3df; padding: 4px 0; }
QMenu::item { padding: 5px 28px 5px 24px; }
QMenu::item:selected { background: #dce8f6; color: #17324f; }
QMenu::item:disabled { color: #a3adb9; }
QMenu::separator { height: 1px; background: #e1e6ee; margin: 4px 8px; }
QToolBar { background: #f7f9fc; border: none; border-bottom: 1px solid #d5dde8; spacing: 2px; padding: 3px; }
QToolBar::separator { width: 14px; }
QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 3px 6px; }
QToolButton:hover { background: #e3edf8; border-color: #c3d5ea; }
QToolButton:pressed { background: #cddff2; }
QToolButton:disabled { color: #a3adb9; }
QToolButton:focus { border-color: #3b78c2; }
QStatusBar { background: #ffffff; border-top: 1px solid #d5dde8; }
QStatusBar QLabel { padding: 1px 6px; }
QStatusBar::item { border: none; }
QPushButton { background: #f8fafc; border: 1px solid #b8c5d4; border-radius: 4px; padding: 4px 16px; min-height: 20px; }
QPushButton:hover { background: #e8f0f9; border-color: #8fb0d4; }
QPushButton:pressed { background: #d3e3f4; }
QPushButton:focus { border-color: #3b78c2; }
QPushButton:default { border-color: #3b78c2; }
QPushButton:disabled { color: #a3adb9; background: #f1f3f6; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QDateTimeEdit, QPlainTextEdit, QTextEdit {
  background: #ffffff; border: 1px solid #b8c5d4; border-radius: 3px; padding: 2px 4px;
  selection-background-color: #3b78c2; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus, QDateTimeEdit:focus {
  border-color: #3b78c2; }
QLineEdit:disabled, QComboBox:disabled { background: #f1f3f6; color: #8893a0; }
QTableView, QTreeView, QListView { background: #ffffff; alternate-background-color: #f5f8fb;
  border: 1px solid #c9d3df; gridline-color: #e1e6ee; selection-background-color: #cfe0f3;
  selection-color: #17324f; }
QHeaderView::section { background: #eef2f7; border: none; border-right: 1px solid #d5dde8;
  border-bottom: 1px solid #d5dde8; padding: 3px 6px; }
QGroupBox { border: 1px solid #c9d3df; border-radius: 4px; margin-top: 10px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: #2c5a8c; }
QTabWidget::pane { border: 1px solid #c9d3df; background: #ffffff; }
QTabBar::tab { background: #e6ecf3; border: 1px solid #c9d3df; padding: 4px 14px; margin-right: 1px; }
QTabBar::tab:selected { background: #ffffff; border-bottom-color: #ffffff; }
#RzGroupBar1 { background: #e4ebf3; border-right: 1px solid #c9d3df; }
#RzGroupBar1 QToolButton[navGroup="true"] { background: #3f6f9f; color: #ffffff; font-weight: bold;
  border: none; border-radius: 0; padding: 6px 10px; text-align: left; }
#RzGroupBar1 QToolButton[navGroup="true"]:hover { background: #4a7eb2; }
#RzGroupBar1 QToolButton[navItem="true"] { background: transparent; border: none; border-radius: 3px;
  padding: 5px 10px 5px 22px; text-align: left; }
#RzGroupBar1 QToolButton[navItem="true"]:hover { background: #d2e0ef; }
#RzGroupBar1 QToolButton[navItem="true"]:disabled { color: #9aa6b4; }
#RzStatusPane1, #RzClockStatus1 { border-left: 1px solid #e1e6ee; }
)");
}

void ApplySkin()
{
    // Substitution goes by the requested family name, so the Chinese and Latin names of one font
    // each need an entry. The Song faces try the serif font first and then the sans one; the
    // others go straight to sans.
    QFont::insertSubstitutions(QStringLiteral("宋体"), {kSerifFont, kSansFont});
    QFont::insertSubstitutions(QStringLiteral("SimSun"), {kSerifFont, kSansFont});
    QFont::insertSubstitutions(QStringLiteral("新宋体"), {kSerifFont, kSansFont});
    QFont::insertSubstitutions(QStringLiteral("黑体"), {kSansFont});
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), {kSansFont});
    QFont font(kSansFont);
    font.setPointSize(10);
    QApplication::setFont(font);
    qApp->setStyleSheet(ApplicationStyleSheet());
}

void AttachSkin(QWidget *window)
{
    if (!window)
        return;
    // A window's own sheet adds to the application's; nothing else to do while the sheet is
    // application-wide, except to have the window pick up a sheet set after it was made.
    window->ensurePolished();
}

void MaskWithAsterisks(QLineEdit *edit)
{
    // A style of its own for the edit: a sheet rule for the mask character is not reliably
    // taken by an edit under the application's sheet.
    static QPointer<QStyle> style;
    // One style serves all masked edits. setStyle takes no ownership, so the application object is
    // the parent that deletes it; the QPointer then turns null and a later call makes a new style
    // instead of using a dead pointer.
    if (!style) {
        style = new AsteriskStyle;
        style->setParent(qApp);
    }
    // Only a password echo mode makes the edit ask for the mask character.
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(style);
}

// Holds four pixmaps, a normal and a disabled one for each of two sizes. The disabled image is
// supplied here because Qt would otherwise derive one from the normal image; it ignores tile and
// uses fixed greys.
QIcon GlyphIcon(const QString &glyph, const QColor &tile)
{
    QIcon icon;
    for (int size : {24, 32}) {
        icon.addPixmap(drawTile(glyph, tile, Qt::white, size), QIcon::Normal);
        icon.addPixmap(drawTile(glyph, QColor(0xcf, 0xd5, 0xdc), QColor(0xf4, 0xf6, 0xf8), size), QIcon::Disabled);
    }
    return icon;
}
