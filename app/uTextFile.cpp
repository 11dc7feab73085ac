/*
 * Encodes lines as single-byte text in the code page of a font character set and writes them
 * through QSaveFile. Characters below 128 pass unchanged; any other is looked up in a reverse
 * table built from the code page's upper half. A character that table lacks throws before any file
 * is opened.
 */
#include "uTextFile.h"

#include <QSaveFile>

#include <array>

#include "CodePages.h"
#include "SysUtils.h"
#include "uScriblonTexts.h"

QByteArray EncodeTextLines(const QStringList& Lines, int Charset)
{
    // The reverse of the code page's upper half; 0 marks a character it does not hold.
    std::array<unsigned char, 65536> Code{};
    const char16_t* High = CodePageHigh(Charset);
    // Filling from 127 down means that when two bytes share one character, the lower byte wins.
    for (int I = 127; I >= 0; --I)
        Code[High[I]] = static_cast<unsigned char>(128 + I);
    QByteArray Result;
    // Every line, the last one too, gets a line feed.
    for (qsizetype L = 0; L < Lines.size(); ++L) {
        for (const QChar C : Lines[L]) {
            const char16_t U = C.unicode();
            if (U < 128) {
                Result += static_cast<char>(U);
                continue;
            }
            if (Code[U] == 0)
                throw Exception(Format(Texts::SCharNotInCharset,
                                       QString(C).toUtf8().constData(), static_cast<int>(L + 1)));
            Result += static_cast<char>(Code[U]);
        }
        Result += '\n';
    }
    return Result;
}

void SaveTextFile(const QString& FileName, const QStringList& Lines, int Charset)
{
    const QByteArray Bytes = EncodeTextLines(Lines, Charset);
    QSaveFile File(FileName);
    auto Fail = [&] {
        throw Exception(Format(Texts::SCannotWriteText, FileName.toUtf8().constData(),
                               File.errorString().toUtf8().constData()));
    };
    if (!File.open(QIODevice::WriteOnly))
        Fail();
    // A short write counts as a failure; without commit, QSaveFile leaves the earlier file as it
    // was.
    if (File.write(Bytes) != Bytes.size())
        Fail();
    if (!File.commit())
        Fail();
}
