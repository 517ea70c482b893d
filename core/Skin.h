// The application's look: one style sheet and the font substitutions, and the icons of the actions.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLineEdit;
class QWidget;

// The style sheet every window of the program shares.
QString ApplicationStyleSheet();

// Applies the style sheet and font to the application and maps the old Chinese font names to
// the installed Noto CJK fonts. Call once after the application object exists.
void ApplySkin();

// Attaches a window to the skin before it is shown. The sheet is application-wide, so this only
// makes sure a window that replaced its own sheet or font still follows the application's.
void AttachSkin(QWidget *window);

// Makes a password edit show every character as "*".
void MaskWithAsterisks(QLineEdit *edit);

// A tool-bar icon drawn from one character on a rounded tile; its disabled image is a grey tile.
QIcon GlyphIcon(const QString &glyph, const QColor &tile);
