#include "ColPalRules.h"

#include <QRegularExpression>

int CellIndex(int column, int row)
{
    return row * ColPal::Columns + column;
}

int IndexColumn(int index)
{
    return index % ColPal::Columns;
}

int IndexRow(int index)
{
    return index / ColPal::Columns;
}

int TypedIndex(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^([+-]?)([0-9]+)$"));
    const QRegularExpressionMatch match = integer.match(text.trimmed());
    if (!match.hasMatch() || match.captured(1) == QLatin1String("-"))
        return 0; // no integer, or one below 0 ("-0" is 0 either way)
    // Leading zeros say nothing; more than three digits are above 255 whatever their value.
    QString digits = match.captured(2);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 3)
        return 255;
    return qMin(digits.toInt(), 255);
}

QColor CellOutline(const TRgb &colour, bool current)
{
    if (!current)
        return Qt::white;
    const int sum = int(colour.Red) + int(colour.Green) + int(colour.Blue);
    return sum >= 120 ? QColor(Qt::black) : QColor(Qt::red);
}
