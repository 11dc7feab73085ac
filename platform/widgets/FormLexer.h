#pragma once
// The form reader's lexer: splits a text form description into tokens.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <string>

#include "SysUtils.h"

// A failure that already names its line.
class ELineError : public EReadError { using EReadError::EReadError; };

enum class TToken { End, Ident, Integer, Float, String, Binary, Symbol };

// Splits a description into tokens: identifiers (dotted paths in one token), numbers, strings
// (quoted pieces and #codes written without a gap form one token), binary data in braces and
// single-character symbols.
class TFormLexer {
public:
    explicit TFormLexer(const QString& Text) : FText(Text) { Next(); }

    TToken Token() const { return FToken; }
    int Line() const { return FTokenLine; }
    const QString& Text() const { return FValue; }
    qint64 Integer() const { return FInteger; }
    double Float() const { return FFloat; }
    const QByteArray& Bytes() const { return FBytes; }
    QChar Symbol() const { return FToken == TToken::Symbol ? FValue.at(0) : QChar(); }
    bool IsSymbol(char C) const { return FToken == TToken::Symbol && FValue.at(0) == QLatin1Char(C); }
    bool IsKeyword(const char* Word) const
    {
        return FToken == TToken::Ident && FValue.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0;
    }

    // Fails with the message on the token's line, or on AtLine when given.
    [[noreturn]] void Error(const std::string& Message, int AtLine = 0) const;
    [[noreturn]] void Expected(const char* What) const;

    // Moves on to the next token.
    void Next();

private:
    static bool IsIdentStart(QChar C)
    {
        const char16_t U = C.unicode();
        return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || U == '_';
    }
    static bool IsIdentChar(QChar C) { return IsIdentStart(C) || (C.unicode() >= '0' && C.unicode() <= '9'); }

    QChar At(qsizetype I) const { return I < FText.size() ? FText.at(I) : QChar(); }

    void SkipBlanks();
    void ReadIdent();
    void ReadNumber();
    void ReadString();
    void ReadBinary();

    QString FText;
    qsizetype FPos = 0;
    int FLine = 1;
    int FTokenLine = 1;
    TToken FToken = TToken::End;
    QString FValue;
    qint64 FInteger = 0;
    double FFloat = 0;
    QByteArray FBytes;
};
