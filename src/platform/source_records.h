// What the program remembers of the sources it has opened, in its own settings section [Dravik]
// by each file's full path: the most recent first, and for a source that was built, the name,
// the markers, the "new line" box and the output type of its last build.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

struct SourceRecord {
    QString path;                              // full and clean, as FullPath gives it
    bool built = false;                        // the fields below hold the last build's marking
    std::string name, startMarker, endMarker;  // Windows-1251, exactly
    bool newLine = false;
    int outputType = 0;  // the entry of the output type list
};

class SourceRecords {
  public:
    // The most sources remembered; the oldest goes first.
    static constexpr int kKept = 20;

    // The path as records know it: absolute, cleaned, symbolic links resolved where it exists.
    static QString FullPath(const QString& path);
    // The records, the most recent first; a damaged line of the settings is passed over.
    static std::vector<SourceRecord> All();
    static std::optional<SourceRecord> Find(const QString& path);
    // `path` was opened: it goes first, keeping what is remembered of its last build.
    static void Opened(const QString& path);
    // A build ran on `record.path` with this marking: remembered, and first.
    static void Built(SourceRecord record);
    // The paths of the recent files that are still there, the most recent first, at most `count`.
    static QStringList Recent(int count);

    // The settings' form of the records and back (one line a record).
    static QString Text(const std::vector<SourceRecord>& records);
    static std::vector<SourceRecord> Parse(const QString& text);

    static constexpr const char* kSection = "Dravik";
    static constexpr const char* kKey = "Sources";

  private:
    static void Store(std::vector<SourceRecord> records);
};

}  // namespace dravik
