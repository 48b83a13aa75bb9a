/*
 * Keeps a list of source files, newest first, as one text value in the settings. Opened and Built
 * read the whole list, put one record at the front and write it back through Store, which cuts the
 * tail; Find and Recent only read. Paths go through FullPath before they are stored or looked up,
 * because records are matched by plain string equality. Nothing is cached, so each call sees what
 * the settings hold at that moment.
 */
#include "platform/source_records.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include "platform/settings.h"

namespace dravik {
namespace {

// Each field in base64, so that any byte of a marker and any character of a path survives the
// settings file.
QString Field(const QByteArray& bytes) {
    // Base64 has neither blanks nor line breaks, which is what lets Text use them as separators.
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> Unfield(const QString& field) {
    // With the abort option a stray character gives no value; the default decoding would skip it
    // and return altered bytes.
    const QByteArray::FromBase64Result r =
        QByteArray::fromBase64Encoding(field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return r.decoded;
}

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

QString SourceRecords::FullPath(const QString& path) {
    const QFileInfo info(path);
    // The canonical path resolves links, so two routes to one file give one record. It is empty
    // for a file that does not exist, and the absolute path then stands in.
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QString SourceRecords::Text(const std::vector<SourceRecord>& records) {
    QStringList lines;
    for (const SourceRecord& r : records) {
        QStringList f;
        // The order here is the format that Parse reads by index, so both must change together.
        // Path "/a" with empty texts, false flags and type 0 becomes "L2E= 0", four blanks, "0 0".
        f << Field(r.path.toUtf8()) << (r.built ? "1" : "0") << Field(Bytes(r.name))
          << Field(Bytes(r.startMarker)) << Field(Bytes(r.endMarker)) << (r.newLine ? "1" : "0")
          << QString::number(r.outputType);
        lines << f.join(' ');
    }
    return lines.join('\n');
}

std::vector<SourceRecord> SourceRecords::Parse(const QString& text) {
    std::vector<SourceRecord> records;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        // An empty field is written as nothing between its blanks.
        const QStringList f = line.split(' ');
        // Empty parts must be kept in the split: those four blanks enclose the three empty fields
        // that bring the count to 7.
        if (f.size() != 7) continue;
        const auto path = Unfield(f[0]), name = Unfield(f[2]), start = Unfield(f[3]),
                   end = Unfield(f[4]);
        bool typeOk = false;
        const int type = f[6].toInt(&typeOk);
        // A damaged line is passed over and the rest still load; the next Store writes the list
        // without it. The marker texts and the name may be empty, the path may not.
        if (!path || path->isEmpty() || !name || !start || !end || !typeOk || type < 0 ||
            (f[1] != "0" && f[1] != "1") || (f[5] != "0" && f[5] != "1"))
            continue;
        SourceRecord r;
        r.path = QString::fromUtf8(*path);
        r.built = f[1] == "1";
        r.name = name->toStdString();
        r.startMarker = start->toStdString();
        r.endMarker = end->toStdString();
        r.newLine = f[5] == "1";
        r.outputType = type;
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<SourceRecord> SourceRecords::All() {
    return Parse(Settings::Read(kSection, kKey, ""));
}

std::optional<SourceRecord> SourceRecords::Find(const QString& path) {
    const QString full = FullPath(path);
    for (SourceRecord& r : All())
        if (r.path == full) return std::move(r);
    return std::nullopt;
}

void SourceRecords::Store(std::vector<SourceRecord> records) {
    // The newest records are at the front, so the cut drops the oldest. Settings::Write stores
    // nothing when NotKept gives a reason, and the change is then lost without an error.
    if (records.size() > static_cast<size_t>(kKept)) records.resize(kKept);
    Settings::Write(kSection, kKey, Text(records));
}

void SourceRecords::Opened(const QString& path) {
    SourceRecord record;
    record.path = FullPath(path);
    std::vector<SourceRecord> records = All();
    // The bare record holds the front place only until an older one for the same path is found;
    // that one replaces it, so opening a file again keeps its markers and build settings.
    std::vector<SourceRecord> kept{record};
    for (SourceRecord& r : records) {
        if (r.path == record.path)
            kept.front() = std::move(r);
        else
            kept.push_back(std::move(r));
    }
    Store(std::move(kept));
}

void SourceRecords::Built(SourceRecord record) {
    record.path = FullPath(record.path);
    record.built = true;
    // Unlike Opened, the new record wins: older ones for the path are dropped and the rest keep
    // their order.
    std::vector<SourceRecord> kept{record};
    for (SourceRecord& r : All())
        if (r.path != record.path) kept.push_back(std::move(r));
    Store(std::move(kept));
}

QStringList SourceRecords::Recent(int count) {
    QStringList paths;
    for (const SourceRecord& r : All()) {
        if (paths.size() >= count) break;
        // Records of missing files are skipped without counting towards the limit, and they stay
        // stored, so a file that comes back is listed again.
        if (QFileInfo(r.path).isFile()) paths << r.path;
    }
    return paths;
}

}  // namespace dravik
