// The error type that every layer throws for a failure the user must see; the application's
// error box shows its text.
#pragma once

#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

protected:
    // For errors whose text is composed once their parts are known.
    void setText(const QString &text)
    {
        static_cast<std::runtime_error &>(*this) = std::runtime_error(text.toStdString());
        m_text = text;
    }

private:
    QString m_text;
};
