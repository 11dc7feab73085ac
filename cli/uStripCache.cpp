#include "uStripCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <sys/stat.h>

#include <cstring>
#include <map>

#include "uGuiModule.h"
#include "uOutputFile.h"

namespace {

const QByteArray Magic = "SCRIBLON-STRIP 1\n";
constexpr int ChecksumSize = 32; // SHA-256

QString HomeDir()
{
    const QByteArray Home = qgetenv("HOME");
    return Home.isEmpty() ? QDir::homePath() : QFile::decodeName(Home);
}

QString EnvDir(const char* Name, const QString& Fallback)
{
    const QByteArray Value = qgetenv(Name);
    return Value.startsWith('/') ? QFile::decodeName(Value) : HomeDir() + Fallback;
}

// Size and modification time in nanoseconds, or "-" when the path does not exist.
QByteArray StatText(const QByteArray& Path)
{
    struct stat St {};
    if (::stat(Path.constData(), &St) != 0)
        return "-";
    return QByteArray::number(static_cast<qlonglong>(St.st_size)) + ' '
        + QByteArray::number(static_cast<qlonglong>(St.st_mtim.tv_sec) * 1000000000LL + St.st_mtim.tv_nsec);
}

// The folders whose change can change which face a family resolves to: the font folders and
// fontconfig's configuration and caches, which installing or removing a font updates.
QByteArray FontFoldersState()
{
    const QString Data = EnvDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString Cache = EnvDir("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    const QString Config = EnvDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    const QStringList Folders{QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts"),
                              Data + QStringLiteral("/fonts"), HomeDir() + QStringLiteral("/.fonts"),
                              QStringLiteral("/etc/fonts"), QStringLiteral("/etc/fonts/conf.d"),
                              Config + QStringLiteral("/fontconfig"), QStringLiteral("/var/cache/fontconfig"),
                              Cache + QStringLiteral("/fontconfig")};
    QByteArray State;
    for (const QString& F : Folders) {
        const QByteArray Native = QFile::encodeName(F);
        State += Native.toPercentEncoding() + ' ' + StatText(Native) + ';';
    }
    return State;
}

// The converter's own file: another build may draw strips differently, so its entries are not
// taken for this one's.
QByteArray ProgramState()
{
    // The strip is drawn by the GUI module: another build of it may draw differently too.
    return StatText("/proc/self/exe") + StatText(QFile::encodeName(GuiModulePath()));
}

QString EntryPath(const QByteArray& Key)
{
    return StripCacheDir() + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(Key, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".strip");
}

int RowBytes(int Width)
{
    return (Width + 7) / 8;
}

} // namespace

QString StripCacheDir()
{
    return EnvDir("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QStringLiteral("/scriblon/strips");
}

QByteArray StripCacheKey(const TConvertOptions& O)
{
    QByteArray Key;
    Key += "font=" + O.FontName.toUtf8().toPercentEncoding() + '\n';
    Key += "height=" + QByteArray::number(O.CharacterHeight) + '\n';
    Key += "style=" + QByteArray::number((O.Bold ? 1 : 0) | (O.Italic ? 2 : 0) | (O.Underline ? 4 : 0) | (O.StrikeOut ? 8 : 0)) + '\n';
    Key += "qt=" QT_VERSION_STR "\n";
    // What sets pixels per inch and the font engine on the platform the strip is drawn on.
    // The converter draws on the offscreen platform unless told otherwise.
    const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
    Key += "platform=" + (Platform.isEmpty() ? QByteArray("offscreen") : Platform.toPercentEncoding()) + '\n';
    for (const char* Name : {"QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                             "QT_ENABLE_HIGHDPI_SCALING", "FONTCONFIG_FILE", "FONTCONFIG_PATH"})
        Key += QByteArray(Name) + '=' + qgetenv(Name).toPercentEncoding() + '\n';
    return Key;
}

bool ReadCachedStrip(const TConvertOptions& Options, TStripData& Data)
{
    const QByteArray Key = StripCacheKey(Options);
    QFile File(EntryPath(Key));
    if (!File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray All = File.read(64LL << 20);
    if (All.size() <= Magic.size() + ChecksumSize || !All.startsWith(Magic))
        return false;
    const QByteArray Body = All.left(All.size() - ChecksumSize);
    if (QCryptographicHash::hash(Body, QCryptographicHash::Sha256) != All.right(ChecksumSize))
        return false;
    const qsizetype HeaderEnd = Body.indexOf("\n\n");
    if (HeaderEnd < 0)
        return false;
    std::map<QByteArray, QByteArray> Fields;
    for (const QByteArray& Line : Body.mid(Magic.size(), HeaderEnd - Magic.size()).split('\n')) {
        const qsizetype Eq = Line.indexOf('=');
        if (Eq > 0)
            Fields[Line.left(Eq)] = QByteArray::fromPercentEncoding(Line.mid(Eq + 1));
    }
    if (Fields["key"] != Key || Fields["fonts"] != FontFoldersState() || Fields["program"] != ProgramState())
        return false;
    const QByteArray Face = Fields["face"];
    if (Face.isEmpty() || Fields["facestat"] != StatText(Face))
        return false;
    const QList<QByteArray> Cell = Fields["cell"].split(' ');
    const QList<QByteArray> Size = Fields["strip"].split(' ');
    if (Cell.size() != 2 || Size.size() != 2)
        return false;
    bool Ok[6] = {};
    Data.Cell.Width = Cell[0].toInt(&Ok[0]);
    Data.Cell.Height = Cell[1].toInt(&Ok[1]);
    const int Width = Size[0].toInt(&Ok[2]);
    const int Height = Size[1].toInt(&Ok[3]);
    Data.RealAdvance = Fields["advance"].toDouble(&Ok[4]);
    Data.RealHeight = Fields["lineheight"].toDouble(&Ok[5]);
    Data.FontNotice = QString::fromUtf8(Fields["notice"]);
    for (bool B : Ok)
        if (!B)
            return false;
    if (Width < 0 || Height < 0 || Width > (1 << 20) || Height > (1 << 16))
        return false;
    const QByteArray Bits = Body.mid(HeaderEnd + 2);
    if (Bits.size() != static_cast<qsizetype>(RowBytes(Width)) * Height)
        return false;
    Data.Strip.SetSize(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        std::memcpy(Data.Strip.ScanLine(Y), Bits.constData() + static_cast<qsizetype>(Y) * RowBytes(Width),
                    static_cast<size_t>(RowBytes(Width)));
    return true;
}

void WriteCachedStrip(const TConvertOptions& Options, const TStripData& Data, const QString& FaceFile)
{
    if (FaceFile.isEmpty())
        return; // nothing to check a later run against
    const QByteArray Key = StripCacheKey(Options);
    const QByteArray Face = QFile::encodeName(FaceFile);
    QByteArray Body = Magic;
    Body += "key=" + Key.toPercentEncoding() + '\n';
    Body += "fonts=" + FontFoldersState().toPercentEncoding() + '\n';
    Body += "program=" + ProgramState().toPercentEncoding() + '\n';
    Body += "face=" + Face.toPercentEncoding() + '\n';
    Body += "facestat=" + StatText(Face).toPercentEncoding() + '\n';
    Body += "cell=" + QByteArray::number(Data.Cell.Width) + ' ' + QByteArray::number(Data.Cell.Height) + '\n';
    Body += "strip=" + QByteArray::number(Data.Strip.Width()) + ' ' + QByteArray::number(Data.Strip.Height()) + '\n';
    Body += "advance=" + QByteArray::number(Data.RealAdvance, 'g', 17) + '\n';
    Body += "lineheight=" + QByteArray::number(Data.RealHeight, 'g', 17) + '\n';
    Body += "notice=" + Data.FontNotice.toUtf8().toPercentEncoding() + '\n';
    Body += '\n';
    for (int Y = 0; Y < Data.Strip.Height(); ++Y)
        Body.append(reinterpret_cast<const char*>(Data.Strip.ScanLine(Y)), RowBytes(Data.Strip.Width()));
    Body += QCryptographicHash::hash(Body, QCryptographicHash::Sha256);
    try {
        if (!QDir().mkpath(StripCacheDir()))
            return;
        TOutputFile File(QFile::encodeName(EntryPath(Key)));
        File.Write(Body);
        File.Commit();
    } catch (const Exception&) {
        // A cache that cannot be written only costs the next run the time to build again.
    }
}
