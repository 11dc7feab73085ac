#include "uStripCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <map>

#include "Graphics.h"
#include "uGuiModule.h"

namespace {

const QByteArray Magic = "SCRIBLON-STRIP 2\n";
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

QByteArray EntryName(const QByteArray& Key)
{
    return QCryptographicHash::hash(Key, QCryptographicHash::Sha256).toHex() + ".strip";
}

// A descriptor that closes itself.
struct TFd {
    int Fd = -1;
    explicit TFd(int AFd) : Fd(AFd) {}
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

// Opens the folder Name under At (or the path Name when At is AT_FDCWD) without following a link
// in its last step, and keeps it only when it is a folder of the user's own that nobody else may
// write to. Entry names are predictable: in a folder another user can write to, a link planted
// under one of them would have the converter overwrite whatever it points to.
int OpenOwnFolder(int At, const char* Name, bool Create)
{
    if (Create && ::mkdirat(At, Name, 0700) != 0 && errno != EEXIST)
        return -1;
    const int Fd = ::openat(At, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::geteuid() || (St.st_mode & 022) != 0) {
        ::close(Fd);
        return -1;
    }
    return Fd;
}

// The cache folder, opened for the entries' calls; -1 when it is missing (and not to be created)
// or not safe to use. The folders above "scriblon" are the user's setting and are taken as they are.
int OpenCacheFolder(bool Create)
{
    const QByteArray Base = QFile::encodeName(EnvDir("XDG_CACHE_HOME", QStringLiteral("/.cache")));
    if (Create && !QDir().mkpath(QFile::decodeName(Base)))
        return -1;
    const TFd Scriblon(OpenOwnFolder(AT_FDCWD, (Base + "/scriblon").constData(), Create));
    if (Scriblon.Fd < 0)
        return -1;
    return OpenOwnFolder(Scriblon.Fd, "strips", Create);
}

// Far more than any strip takes.
constexpr off_t MaxEntrySize = 64LL << 20;

int RowBytes(int Width)
{
    return (Width + 7) / 8;
}

// Numbers separated by spaces, in the given base.
template <typename T>
QByteArray NumbersText(const std::vector<T>& Numbers, int Base)
{
    QByteArray Out;
    for (const T N : Numbers)
        Out += (Out.isEmpty() ? "" : " ") + QByteArray::number(static_cast<qulonglong>(N), Base);
    return Out;
}

template <typename T>
bool ParseNumbers(const QByteArray& Text, int Base, std::vector<T>& Numbers)
{
    Numbers.clear();
    for (const QByteArray& Part : Text.split(' ')) {
        bool Ok = false;
        const qulonglong N = Part.toULongLong(&Ok, Base);
        if (!Ok || N > 0x10FFFF)
            return false;
        Numbers.push_back(static_cast<T>(N));
    }
    return true;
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
    Key += "symbols=" + SymbolSetsText(O.Symbols) + '\n';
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
    const TFd Folder(OpenCacheFolder(false));
    if (Folder.Fd < 0)
        return false;
    // Never through a link, and without waiting on a pipe or a device: a plain file or nothing.
    const TFd File(::openat(Folder.Fd, EntryName(Key).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat St {};
    if (File.Fd < 0 || ::fstat(File.Fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_size > MaxEntrySize)
        return false;
    QByteArray All;
    try {
        All = ReadAllBytes(File.Fd, static_cast<qsizetype>(St.st_size));
    } catch (const Exception&) {
        return false;
    }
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
    // Every candidate a cell of the strip, in ascending order, each with its character.
    if (!ParseNumbers(Fields["codes"], 16, Data.Codes) || !ParseNumbers(Fields["candidates"], 10, Data.Candidates))
        return false;
    if (Data.Cell.Width <= 0 || Data.Codes.size() != static_cast<size_t>(Width / Data.Cell.Width)
        || Data.Codes.size() > static_cast<size_t>(MaxStripCells)
        || !std::is_sorted(Data.Candidates.begin(), Data.Candidates.end())
        || Data.Candidates.back() >= static_cast<int>(Data.Codes.size()))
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
    Body += "codes=" + NumbersText(Data.Codes, 16).toPercentEncoding() + '\n';
    Body += "candidates=" + NumbersText(Data.Candidates, 10).toPercentEncoding() + '\n';
    Body += '\n';
    for (int Y = 0; Y < Data.Strip.Height(); ++Y)
        Body.append(reinterpret_cast<const char*>(Data.Strip.ScanLine(Y)), RowBytes(Data.Strip.Width()));
    Body += QCryptographicHash::hash(Body, QCryptographicHash::Sha256);
    // A cache that cannot be written only costs the next run the time to build again.
    const TFd Folder(OpenCacheFolder(true));
    if (Folder.Fd < 0)
        return;
    // A new file of a fresh name, renamed over the entry: whatever stood under the entry's name
    // (a link too) is replaced, never written through.
    const QByteArray Name = EntryName(Key);
    QByteArray Temporary;
    int Fd = -1;
    for (int Try = 0; Try < 16 && Fd < 0; ++Try) {
        Temporary = '.' + Name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        Fd = ::openat(Folder.Fd, Temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Fd < 0 && errno != EEXIST)
            return;
    }
    if (Fd < 0)
        return;
    bool Written = true;
    for (qsizetype Done = 0; Done < Body.size() && Written;) {
        const ssize_t N = ::write(Fd, Body.constData() + Done, static_cast<size_t>(Body.size() - Done));
        if (N < 0 && errno == EINTR)
            continue;
        Written = N > 0;
        Done += N > 0 ? N : 0;
    }
    Written = ::close(Fd) == 0 && Written;
    if (!Written || ::renameat(Folder.Fd, Temporary.constData(), Folder.Fd, Name.constData()) != 0)
        ::unlinkat(Folder.Fd, Temporary.constData(), 0);
}
