#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "SysUtils.h"
#include "support/CorpusSupport.h"
#include "uConverter.h"

namespace {

std::vector<std::string> Convert(TConverter& Converter, const QString& File)
{
    Converter.Load(File);
    std::vector<std::string> Lines;
    Converter.Translate([&](const std::string& L) { Lines.push_back(L); });
    return Lines;
}

bool HasInk(const std::vector<std::string>& Lines)
{
    for (const std::string& L : Lines)
        if (L.find_first_not_of(' ') != std::string::npos)
            return true;
    return false;
}

// Shrinking a picture well below its width (to a fifth or less of its area) must keep its ink.
TEST(ScaledLoad, StrongReductionsKeepThePicture)
{
    struct TCase {
        QString File;
        int Columns;
    };
    const TCase Cases[] = {
        {QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp"), 20},
        {CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")), 80},
        {CorpusPath(QStringLiteral("gif/good/wuffs-hat.gif")), 5},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.File.toStdString());
        TConvertOptions Options;
        Options.Columns = C.Columns;
        TConverter Converter(Options);
        const std::vector<std::string> Lines = Convert(Converter, C.File);
        ASSERT_FALSE(Lines.empty());
        EXPECT_EQ(Lines[0].size(), static_cast<size_t>(C.Columns));
        EXPECT_TRUE(HasInk(Lines));
    }
}

std::string LoadError(TConverter& Converter, const QString& File)
{
    try {
        Converter.Load(File);
        return {};
    } catch (const Exception& E) {
        return E.Message();
    }
}

// A picture that fails at its own size fails with the same text at any width.
TEST(ScaledLoad, FailuresAreTheSameAtEveryWidth)
{
    QTemporaryDir Dir;
    const QString Empty = Dir.filePath(QStringLiteral("empty.jpg"));
    {
        QFile F(Empty);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    QStringList Files{Empty, Dir.filePath(QStringLiteral("missing.gif"))};
    for (const QString& Kind : {QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp")})
        for (const QString& Relative : CorpusFiles(Kind, QStringLiteral("bad")))
            Files << CorpusPath(Relative);
    std::vector<std::unique_ptr<TConverter>> Converters;
    for (int Columns : {0, 1, 10, 300}) {
        TConvertOptions Options;
        Options.Columns = Columns;
        Converters.push_back(std::make_unique<TConverter>(Options));
    }
    int Failing = 0;
    for (const QString& File : Files) {
        SCOPED_TRACE(File.toStdString());
        const std::string Own = LoadError(*Converters[0], File);
        Failing += Own.empty() ? 0 : 1;
        for (size_t I = 1; I < Converters.size(); ++I)
            EXPECT_EQ(LoadError(*Converters[I], File), Own) << Converters[I]->Options().Columns << " columns";
    }
    EXPECT_EQ(LoadError(*Converters[2], Empty), "JPEG error #42");
    EXPECT_GT(Failing, 10);
}

} // namespace
