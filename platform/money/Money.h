// Fixed-point money: a 64-bit count of ten-thousandths of a yuan, like the original's currency.
#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

class Money
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { Money m; m.m_units = units; return m; }
    static constexpr Money fromYuan(std::int64_t yuan) { return fromUnits(yuan * Scale); }
    static constexpr Money fromFen(std::int64_t fen) { return fromUnits(fen * 100); }
    // A real amount in yuan, rounded to four decimals with ties to even.
    static Money fromDouble(double yuan);
    // Decimal text with '.' ("-12.5", "3", ".25"); more than four decimals round half-even.
    // Anything else (empty, two points, letters) gives no value.
    static std::optional<Money> parse(QStringView text);

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(Scale); }

    // Rounded to the given number of decimals (0 to 4), ties to even.
    Money roundedHalfEven(int decimals) const;
    Money roundedToCents() const { return roundedHalfEven(2); }
    // The nearest whole number, ties to even (12.5 -> 12, 13.5 -> 14).
    std::int64_t roundedToInteger() const { return roundedHalfEven(0).m_units / Scale; }

    // Plain decimal text for SQL and files: '.', no thousands separator, no trailing zeros.
    QString toDecimalText() const;

    constexpr Money operator-() const { return fromUnits(-m_units); }
    constexpr Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    Money &operator+=(Money o) { m_units += o.m_units; return *this; }
    Money &operator-=(Money o) { m_units -= o.m_units; return *this; }
    // Product of two amounts (price x quantity), rounded to four decimals with ties to even.
    Money operator*(Money o) const;
    constexpr Money operator*(std::int64_t n) const { return fromUnits(m_units * n); }
    // Quotient (by a whole number), rounded to four decimals with ties to even.
    Money dividedBy(std::int64_t n) const;

    constexpr auto operator<=>(const Money &) const = default;
    constexpr bool isZero() const { return m_units == 0; }

private:
    std::int64_t m_units = 0;
};

// Integer division rounding ties to even; used by every half-even rule of the program.
std::int64_t divideHalfEven(__int128 numerator, std::int64_t denominator);
