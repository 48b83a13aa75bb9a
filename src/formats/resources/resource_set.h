// The pictures and sounds a build carries with the dictionary: each reference an article makes
// (a path relative to the source's folder, a file: URL, a data: URL) is taken to the file it
// names and given the one name the output stores it under, for every article alike.
//
// The names. Every file is stored flat, in one folder (or archive) of the output, under a name
// of ASCII letters, digits, "_", "-" and ".", all lowercase, so that no two names differ only
// in letter case, none is reserved by a file system, and none climbs out of that folder:
// - a file beside the source whose name is already such (and holds no "--") keeps it;
// - any other file (in another folder, or with other characters) is named by its own name made
//   portable, "--" and a hash of its path relative to the source's folder: "cat--3f09a1c2b7e4.png";
// - the content of a data: URL is named "data--" and a hash of its bytes, with the ending of
//   its media type: the same picture given twice is stored once.
// A name depends only on the reference's file (never on the order of the references), so the
// articles converted on many threads at once name a file alike.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// A file to carry: its name in the output and where its bytes are.
struct ResourceFile {
    std::string name;
    std::filesystem::path path;  // a file beside the source; empty for a data: URL's content
    std::string bytes;           // a data: URL's decoded content
};

// What the check says of the references.
struct ResourceCount {
    size_t files = 0;  // files carried
    // Local files referred to that are not there (or are no regular file), each once however
    // it is written, and the first few of them in the order of their paths, as an article wrote
    // them (the least spelling of each) (so that the check is the same whatever order the articles
    // were converted in).
    size_t missing = 0;
    std::vector<std::string> examples;
};

// How a reference is read, without the file system.
struct ResourceReference {
    enum Kind {
        None,  // no file of this computer: empty, an anchor, a web address, another scheme
        Path,  // a path: relative to the source's folder unless absolute
        Data,  // a data: URL, decoded
        Bad,   // meant a local file but cannot be one (a file: URL of another host, a broken
               // data: URL, a NUL in the path)
    };
    Kind kind = None;
    std::string path;       // Path: the path, percent-decoded, "\" as "/"
    std::string literal;    // Path: when decoding changed it, the path as written ("\" as "/")
    std::string bytes;      // Data: the content
    std::string extension;  // Data: the ending of its media type ("png"), or "bin"
};
ResourceReference ReadResourceReference(std::string_view reference);

// The examples a check line names.
inline constexpr size_t kResourceExamples = 3;

class ResourceSet {
  public:
    explicit ResourceSet(const std::filesystem::path& sourceFolder);

    // The name the file of `reference` (UTF-8, as the article holds it, its entities decoded)
    // is carried under; none when it names no local file, or a file that is not there (then
    // counted). May be called on many threads at once.
    std::optional<std::string> Take(std::string_view reference);

    // The files taken, by name.
    std::vector<ResourceFile> Files() const;
    bool Empty() const;
    ResourceCount Count() const;

  private:
    std::string NameOf(const std::filesystem::path& file, const std::string& relative);
    std::string Claim(std::string name, const std::string& key);
    void NoteMissing(const std::string& key, std::string_view reference);
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::map<std::string, std::optional<std::string>> byPath_;  // a file's path: its name
    std::map<std::string, std::string> owners_;                 // a name: the path or content key
    std::map<std::string, ResourceFile> files_;                 // by name
    std::map<std::string, std::string> missing_;  // a path: the least of its references
};

// The check line of the files referred to but not there; empty when none is missing.
std::string MissingResourcesLine(const ResourceCount& count);

}  // namespace dravik
