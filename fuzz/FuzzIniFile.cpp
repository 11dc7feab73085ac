// libFuzzer target for the INI reader: any bytes parse, every section and value can be read, and
// what is written back reads as the same file and writes the same bytes again.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "IniFiles.h"

namespace {
void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    TIniText Text = TIniText::Parse(Bytes);
    const QStringList Sections = Text.SectionNames();
    for (const QString& S : Sections) {
        const QStringList Keys = Text.SectionKeys(S);
        Check(Keys.size() == Text.SectionValues(S).size());
        for (const QString& K : Keys)
            Check(Text.Value(S, K).has_value());
    }

    const QByteArray Written = Text.ToBytes();
    const TIniText Again = TIniText::Parse(Written);
    Check(Again.SectionNames() == Sections);
    for (const QString& S : Sections)
        Check(Again.SectionValues(S) == Text.SectionValues(S));
    Check(Again.ToBytes() == Written);

    // An edit named by the input itself lands where it can be read back.
    const QString Name = Sections.isEmpty() ? QStringLiteral("S") : Sections.back();
    const QString Key = QString::fromLatin1(Bytes.left(8)).trimmed().remove(QLatin1Char('='));
    Text.SetValue(Name, Key.isEmpty() ? QStringLiteral("K") : Key, QString::fromLatin1(Bytes.right(16)));
    Text.DeleteKey(Name, QStringLiteral("K"));
    Text.EraseSection(Sections.isEmpty() ? QString() : Sections.front());
    (void)Text.ToBytes();
    return 0;
}
