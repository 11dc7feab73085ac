/*
 * Tokenises a text form description held as one QString. FPos moves forward through the text, and
 * FLine counts line breaks along the way. Next skips blanks, records the token's starting line and
 * then dispatches on the first character to one reader. Each reader sets FToken and FValue (raw
 * text, or the decoded string), plus FInteger, FFloat or FBytes. Every failure is thrown as an
 * ELineError whose message already carries the line.
 */
#include "FormLexer.h"

#include <cctype>
#include <cmath>

#include "Consts.h"

namespace {
QByteArray Utf8(const QString& S) { return S.toUtf8(); }
} // namespace

void TFormLexer::Error(const std::string& Message, int AtLine) const
{
    // The line where the current token began is the default, because FLine may already be further
    // on.
    throw ELineError(Format(Consts::SFormLineError, AtLine > 0 ? AtLine : FTokenLine, Message.c_str()));
}

void TFormLexer::Expected(const char* What) const { Error(Format(Consts::SExpected, What)); }

void TFormLexer::Next()
{
    SkipBlanks();
    FTokenLine = FLine;
    FValue.clear();
    if (FPos >= FText.size()) {
        FToken = TToken::End;
        return;
    }
    const QChar C = FText.at(FPos);
    // FValue was cleared above, so ReadString can append its pieces to an empty value.
    if (IsIdentStart(C))
        ReadIdent();
    else if (C.isDigit() || C == QLatin1Char('$'))
        ReadNumber();
    else if (C == QLatin1Char('\'') || C == QLatin1Char('#'))
        ReadString();
    else if (C == QLatin1Char('{'))
        ReadBinary();
    else if (QStringLiteral("=:[](),<>+-").contains(C)) {
        FToken = TToken::Symbol;
        FValue = C;
        ++FPos;
    } else
        Error(Format(Consts::SInvalidCharacter, Utf8(QString(C)).constData()));
}

void TFormLexer::SkipBlanks()
{
    while (FPos < FText.size()) {
        const QChar C = FText.at(FPos);
        if (C == QLatin1Char('\n')) {
            ++FLine;
        } else if (C == QLatin1Char('\r')) {
            // A lone CR counts as a line break, and so does LF. A CR followed by LF is left for
            // the LF, so Windows line endings count once. U+FEFF, the byte order mark, is skipped
            // like a space.
            if (At(FPos + 1) != QLatin1Char('\n'))
                ++FLine;
        } else if (C != QLatin1Char(' ') && C != QLatin1Char('\t') && C != QChar(0xFEFF)) {
            return;
        }
        ++FPos;
    }
}

void TFormLexer::ReadIdent()
{
    FToken = TToken::Ident;
    const qsizetype Start = FPos;
    // A dot joins only when an identifier start follows it, so "Font.Style" is one token, while in
    // "a.1" the token stops before the dot.
    while (FPos < FText.size()) {
        if (IsIdentChar(FText.at(FPos)))
            ++FPos;
        else if (FText.at(FPos) == QLatin1Char('.') && IsIdentStart(At(FPos + 1)))
            FPos += 2;
        else
            break;
    }
    FValue = FText.mid(Start, FPos - Start);
}

void TFormLexer::ReadNumber()
{
    const qsizetype Start = FPos;
    bool Ok = false;
    // "$FF" yields 255. A bare "$", or more digits than 64 bits hold, makes toULongLong fail, and
    // the check at the end reports it.
    if (FText.at(FPos) == QLatin1Char('$')) {
        ++FPos;
        while (FPos < FText.size() && isxdigit(FText.at(FPos).toLatin1()) && FText.at(FPos).unicode() < 128)
            ++FPos;
        FValue = FText.mid(Start, FPos - Start);
        FToken = TToken::Integer;
        FInteger = static_cast<qint64>(FValue.mid(1).toULongLong(&Ok, 16));
    } else {
        bool IsFloat = false;
        while (At(FPos).isDigit())
            ++FPos;
        // A dot needs a digit after it to start a fraction, so "1." reads as the integer 1.
        if (At(FPos) == QLatin1Char('.') && At(FPos + 1).isDigit()) {
            IsFloat = true;
            ++FPos;
            while (At(FPos).isDigit())
                ++FPos;
        }
        // The exponent is taken only when digits follow, after an optional sign. In "1e" the 'e'
        // is left behind, and the check at the end then rejects it.
        if (At(FPos) == QLatin1Char('e') || At(FPos) == QLatin1Char('E')) {
            qsizetype P = FPos + 1;
            if (At(P) == QLatin1Char('+') || At(P) == QLatin1Char('-'))
                ++P;
            if (At(P).isDigit()) {
                IsFloat = true;
                FPos = P;
                while (At(FPos).isDigit())
                    ++FPos;
            }
        }
        FValue = FText.mid(Start, FPos - Start);
        if (IsFloat) {
            FToken = TToken::Float;
            FFloat = FValue.toDouble(&Ok);
            // Overflowing values such as 1e999 parse as infinity and are refused.
            Ok = Ok && std::isfinite(FFloat);
            // Single, currency and date suffixes.
            const QChar S = At(FPos).toLower();
            if (S == QLatin1Char('s') || S == QLatin1Char('c') || S == QLatin1Char('d'))
                ++FPos;
        } else {
            FToken = TToken::Integer;
            FInteger = FValue.toLongLong(&Ok);
        }
    }
    // A number followed directly by a letter, digit or underscore, as in "12px", is invalid. The
    // message shows the text read so far plus that next character.
    if (!Ok || IsIdentChar(At(FPos)))
        Error(Format(Consts::SInvalidNumber, Utf8(FText.mid(Start, FPos - Start + 1)).constData()));
}

void TFormLexer::ReadString()
{
    FToken = TToken::String;
    // Quoted pieces and #codes are read with no gap between them, and any other character ends the
    // token. For example, 'It''s'#13#10'ok' gives "It's", CR, LF and "ok".
    for (;;) {
        const QChar C = At(FPos);
        if (C == QLatin1Char('\'')) {
            ++FPos;
            for (;;) {
                if (FPos >= FText.size() || FText.at(FPos) == QLatin1Char('\n') ||
                    FText.at(FPos) == QLatin1Char('\r'))
                    Error(Consts::SUnterminatedString);
                const QChar D = FText.at(FPos++);
                // A doubled quote inside a quoted piece stands for one quote character.
                if (D == QLatin1Char('\'')) {
                    if (At(FPos) != QLatin1Char('\''))
                        break;
                    ++FPos;
                }
                FValue += D;
            }
        } else if (C == QLatin1Char('#')) {
            const qsizetype Start = ++FPos;
            bool Ok = false;
            uint Code = 0;
            if (At(FPos) == QLatin1Char('$')) {
                ++FPos;
                while (At(FPos).unicode() < 128 && isxdigit(At(FPos).toLatin1()))
                    ++FPos;
                Code = FText.mid(Start + 1, FPos - Start - 1).toUInt(&Ok, 16);
            } else {
                while (At(FPos).isDigit())
                    ++FPos;
                Code = FText.mid(Start, FPos - Start).toUInt(&Ok, 10);
            }
            // The code must be a Unicode scalar value, so surrogates and anything above 0x10FFFF
            // are refused. A '#' with no digits fails the conversion.
            if (!Ok || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
                Error(Format(Consts::SInvalidNumber, Utf8(FText.mid(Start - 1, FPos - Start + 1)).constData()));
            const char32_t Ucs = Code;
            FValue += QString::fromUcs4(&Ucs, 1);
        } else {
            return;
        }
    }
}

void TFormLexer::ReadBinary()
{
    FToken = TToken::Binary;
    FBytes.clear();
    ++FPos;
    int High = -1;
    // Hex digits pair up into bytes, high nibble first. Blanks and line breaks may appear
    // anywhere, even between the two digits of one byte, so "{0A 1 F}" gives 0x0A 0x1F.
    for (;;) {
        if (FPos >= FText.size())
            Expected("'}'");
        const QChar C = FText.at(FPos++);
        if (C == QLatin1Char('}'))
            break;
        if (C == QLatin1Char('\n')) {
            ++FLine;
            continue;
        }
        if (C == QLatin1Char('\r')) {
            if (At(FPos) != QLatin1Char('\n'))
                ++FLine;
            continue;
        }
        if (C == QLatin1Char(' ') || C == QLatin1Char('\t'))
            continue;
        const int Digit = C.unicode() < 128 && isxdigit(C.toLatin1())
                              ? QString(C).toInt(nullptr, 16)
                              : -1;
        // The current line is reported, not the token's line, because a binary block can span many
        // lines.
        if (Digit < 0)
            Error(Consts::SInvalidBinary, FLine);
        if (High < 0) {
            High = Digit;
        } else {
            FBytes.append(static_cast<char>(High * 16 + Digit));
            High = -1;
        }
    }
    // An odd digit count leaves a half byte, which is an error.
    if (High >= 0)
        Error(Consts::SInvalidBinary, FLine);
}
