/*
 * Tests turning a dictionary's resource references into named files and writing those files out.
 * ReadResourceReference is checked on its own against a table, without touching the disk. The
 * other tests share a fixture that builds a small folder tree. They feed references to
 * ResourceSet::Take, then look at what Files and Count report, or pass the result of Files to
 * WriteResourceZip or WriteResourceFolder and read the output back. What they hold to is one
 * portable name for each file, whatever the spelling, order, thread or location.
 */
#include "formats/resources/resource_set.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "formats/resources/resource_files.h"
#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::TempDir;

// A row fills only the fields its kind uses. For Bad and None, path and bytes stay empty, and the
// loop compares them for these kinds too, so a refused reference must not leave half-read data
// behind.
struct ReferenceCase {
    const char* reference;
    ResourceReference::Kind kind;
    std::string path;       // of a Path
    std::string bytes;      // of a Data
    const char* extension;  // of a Data
};

TEST(ResourceReferenceTest, ReadsPathsFileAndDataUrls) {
    using K = ResourceReference::Kind;
    // Bad and None differ: None is something that names no local file, such as a web address or a
    // bare anchor, while Bad is a reference of a supported form that cannot be used. Backslashes
    // turn into slashes and percent escapes are decoded, so "img\my%20pic.png" gives "img/my
    // pic.png". A malformed escape stays as text, as in "100%.png", and a drive letter is not
    // taken for a URL scheme. In base64 data an escaped line break is skipped.
    const std::vector<ReferenceCase> cases = {
        {"pic.png", K::Path, "pic.png", "", ""},
        {"  img/pic.png ", K::Path, "img/pic.png", "", ""},
        {"img\\Pic.PNG", K::Path, "img/Pic.PNG", "", ""},
        {"my%20pic.png?v=2#top", K::Path, "my pic.png", "", ""},
        {"img\\my%20pic.png", K::Path, "img/my pic.png", "", ""},
        {"100%.png", K::Path, "100%.png", "", ""},
        {"%D0%BA%D0%BE%D1%82.png", K::Path, "кот.png", "", ""},
        {"../pics/a.gif", K::Path, "../pics/a.gif", "", ""},
        {"C:\\pics\\a.png", K::Path, "C:/pics/a.png", "", ""},
        {"file:pic.png", K::Path, "pic.png", "", ""},
        {"FILE:///home/u/a%20b.wav", K::Path, "/home/u/a b.wav", "", ""},
        {"file://localhost/tmp/x.png", K::Path, "/tmp/x.png", "", ""},
        {"file://server/share/x.png", K::Bad, "", "", ""},
        {"data:image/png;base64,iVBORw0K", K::Data, "", "\x89PNG\r\n", "png"},
        {"data:image/gif;base64,R0lG%0AODlh", K::Data, "", "GIF89a", "gif"},
        {"data:audio/mpeg;BASE64,SUQz", K::Data, "", "ID3", "mp3"},
        {"data:,Hello%2C%20World", K::Data, "", "Hello, World", "bin"},
        {"data:text/plain;charset=utf-8,a%zz", K::Data, "", "a%zz", "bin"},
        {"data:image/png;base64,@@@", K::Bad, "", "", ""},
        {"data:image/png;base64", K::Bad, "", "", ""},
        {"a%00b.png", K::Bad, "", "", ""},
        {"img/", K::Bad, "", "", ""},
        {"", K::None, "", "", ""},
        {"#anchor", K::None, "", "", ""},
        {"http://example.org/a.png", K::None, "", "", ""},
        {"https://example.org/a.png", K::None, "", "", ""},
        {"sound://a.wav", K::None, "", "", ""},
        {"mailto:someone@example.org", K::None, "", "", ""},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.reference);
        const ResourceReference r = ReadResourceReference(c.reference);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.bytes, c.bytes);
        // The extension means something only for data URLs, where it comes from the media type,
        // with "bin" for the types not recognised here.
        if (c.kind == K::Data) {
            EXPECT_EQ(r.extension, c.extension);
        }
    }
}

// The source folder is "src"; "pics" lies beside it, so that references can lead outside the
// source folder with "..".
class ResourceSetTest : public ::testing::Test {
  protected:
    // Each file gets different contents, because the tests tell files apart by their bytes alone.
    void SetUp() override {
        fs::create_directories(dir_ / "src" / "img");
        fs::create_directories(dir_ / "src" / "snd");
        fs::create_directories(dir_ / "pics");
        Spit(dir_ / "src" / "cat.png", "cat");
        // Differs from the file above only in letter case, so the fixture needs a case-sensitive
        // file system; elsewhere this would overwrite "cat.png".
        Spit(dir_ / "src" / "Cat.png", "Cat");
        Spit(dir_ / "src" / "img" / "cat.png", "img cat");
        Spit(dir_ / "src" / "snd" / "cat.png", "snd cat");
        Spit(dir_ / "src" / "кот мой.jpg", "кот");
        Spit(dir_ / "src" / "con.wav", "con");
        // The percent sign is literally in the name. Decoding it would give "aA.png", which does
        // not exist, so this file is found only by falling back to the name as written.
        Spit(dir_ / "src" / "a%41.png", "a%41");
        Spit(dir_ / "pics" / "dog.gif", "dog");
    }
    fs::path Src() const { return dir_ / "src"; }
    TempDir dir_;
};

// Each reference, its name, and the bytes carried under it; the names are fixed by the files
// alone, so they are written out here.
TEST_F(ResourceSetTest, NamesEachFilePortablyAndOnce) {
    ResourceSet set(Src());
    const std::string abs = "file://" + (dir_.Path() / "pics" / "dog.gif").string();
    struct Case {
        std::string reference;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"cat.png", "cat"},
        {"./cat.png", "cat"},
        {"file:cat.png", "cat"},
        {"Cat.png", "Cat"},
        {"img/cat.png", "img cat"},
        {"img\\cat.png", "img cat"},
        {"snd/../img/cat.png", "img cat"},
        {"snd/cat.png", "snd cat"},
        {"%D0%BA%D0%BE%D1%82%20%D0%BC%D0%BE%D0%B9.jpg", "кот"},
        {"кот мой.jpg", "кот"},
        {"con.wav", "con"},
        {"a%41.png", "a%41"},  // no aA.png: the name as written
        {"../pics/dog.gif", "dog"},
        {abs, "dog"},
        {"data:image/png;base64,aGVsbG8=", "hello"},
        {"data:image/png,hello", "hello"},
    };
    std::map<std::string, std::string> nameOf;  // by bytes: one name for each file
    std::vector<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const auto name = set.Take(c.reference);
        ASSERT_TRUE(name);
        names.push_back(*name);
        // emplace does not replace an existing entry, so "it" holds the name given to the first
        // reference with these bytes, and every later spelling is compared with that one.
        auto [it, added] = nameOf.emplace(c.bytes, *name);
        EXPECT_EQ(it->second, *name) << "one file, one name";
        // Upper case, blanks, percent signs, slashes and non-ASCII bytes all fail here.
        EXPECT_TRUE(std::all_of(name->begin(), name->end(), [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' ||
                   ch == '.';
        })) << *name;
    }
    EXPECT_EQ(names[0], "cat.png");  // beside the source and portable: kept
    EXPECT_EQ(nameOf.size(), 9u);
    // No two files share a name, in any letter case.
    std::vector<std::string> distinct;
    for (const auto& [bytes, name] : nameOf) distinct.push_back(name);
    // Sorting puts equal names side by side for adjacent_find. An exact comparison is enough to
    // cover letter case, since the loop above has already ruled out capitals.
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::adjacent_find(distinct.begin(), distinct.end()), distinct.end());
    // A made name keeps what it can of the file's own name.
    EXPECT_TRUE(nameOf["Cat"].starts_with("cat--") && nameOf["Cat"].ends_with(".png"));
    // The base name is portable already, but the file is not beside the source. Keeping it would
    // clash with the source folder's own "cat.png".
    EXPECT_TRUE(nameOf["img cat"].starts_with("cat--"));
    // Cyrillic is transliterated and the blank becomes an underscore: "кот мой" gives "kot_moj".
    EXPECT_TRUE(nameOf["кот"].starts_with("kot_moj--") && nameOf["кот"].ends_with(".jpg"));
    // Plain lower-case ASCII, yet not kept, because CON is a reserved device name on Windows
    // whatever the extension.
    EXPECT_TRUE(nameOf["con"].starts_with("con--") && nameOf["con"].ends_with(".wav"));
    // A data URL has no file name to keep, so the stem is fixed and the extension comes from the
    // media type.
    EXPECT_TRUE(nameOf["hello"].starts_with("data--") && nameOf["hello"].ends_with(".png"));

    const std::vector<ResourceFile> files = set.Files();
    ASSERT_EQ(files.size(), 9u);
    for (const ResourceFile& f : files) {
        SCOPED_TRACE(f.name);
        const auto it = std::find_if(nameOf.begin(), nameOf.end(),
                                     [&](const auto& e) { return e.second == f.name; });
        ASSERT_NE(it, nameOf.end());
        EXPECT_EQ(ReadResource(f), it->first);
    }
    EXPECT_EQ(set.Count().missing, 0u);
}

// The same files taken in another order, from another copy of the folder, on many threads:
// the same names (a dictionary's bytes do not depend on the workers).
TEST_F(ResourceSetTest, NamesDoNotDependOnOrderOrPlace) {
    const std::vector<std::string> refs = {"Cat.png", "img/cat.png", "snd/cat.png",
                                           "cat.png", "кот мой.jpg", "../pics/dog.gif"};
    ResourceSet first(Src());
    std::vector<std::string> names;
    for (const std::string& r : refs) names.push_back(*first.Take(r));

    TempDir other;
    // The whole tree is copied, not just "src", because "../pics/dog.gif" must resolve from the
    // copy as well.
    fs::copy(dir_.Path(), other.Path(), fs::copy_options::recursive);
    ResourceSet second(other.Path() / "src");
    std::vector<std::thread> threads;
    std::vector<std::string> again(refs.size());
    // Starts the threads from the last reference to the first. Each one captures its own index by
    // value and writes only its own element of the presized vector, so the results need no lock;
    // the set itself is shared by all of them.
    for (size_t i = refs.size(); i-- > 0;)
        threads.emplace_back([&, i] { again[i] = *second.Take(refs[i]); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(again, names);
}

TEST_F(ResourceSetTest, CountsMissingFilesOnceWithTheFirstFewNames) {
    ResourceSet set(Src());
    for (const char* r :
         {"gone.png", "./gone.png", "b-gone.wav", "img", "a-gone.gif", "file://server/x.png",
          "c-gone.png", "http://example.org/x.png", "#top", "cat.png"})
        set.Take(r);
    const ResourceCount count = set.Count();
    EXPECT_EQ(count.files, 1u);
    // gone.png once however written; the folder "img" is no file; the other host's file is
    // none of this computer's; the web address is no local file at all.
    EXPECT_EQ(count.missing, 6u);
    // The examples are in sorted order, not the order taken: "gone.png" came first but is not
    // among the three shown.
    EXPECT_EQ(MissingResourcesLine(count),
              "Файлов, на которые ссылаются статьи, но которых нет: 6, например "
              "«a-gone.gif», «b-gone.wav», «c-gone.png»…");
    EXPECT_EQ(MissingResourcesLine(ResourceSet(Src()).Count()), "");
}

// Reads a whole archive into a map from entry name to unpacked bytes, and the compression methods
// into "how" unless it is null. A repeated entry name would overwrite the earlier one, so the
// caller's check of the entry count also shows that names are not repeated.
std::map<std::string, std::string> ReadZip(const fs::path& path, std::map<std::string, int>* how) {
    std::map<std::string, std::string> out;
    int err = 0;
    // ZIP_CHECKCONS makes libzip check the archive's structure more strictly and fail the open if
    // it is inconsistent.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    // An ASSERT cannot be used in a function that returns a value, hence the EXPECT followed by an
    // early return.
    EXPECT_NE(z, nullptr) << err;
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
        out[st.name] = bytes;
        if (how) (*how)[st.name] = st.comp_method;
    }
    zip_close(z);
    return out;
}

TEST_F(ResourceSetTest, ZipHoldsEachFileUnderItsNameTheSameEachTime) {
    ResourceSet set(Src());
    set.Take("cat.png");
    set.Take("img/cat.png");
    set.Take("data:text/plain,plain%20text");
    const std::vector<ResourceFile> files = set.Files();
    const fs::path zip = DslResourceZip(Src() / "d.dsl.dz");
    EXPECT_EQ(zip.filename(), "d.dsl.files.zip");
    EXPECT_EQ(DslResourceZip(Src() / "d.dsl").filename(), "d.dsl.files.zip");
    // Counted before the zip exists, so the later comparison allows exactly one new entry, the zip
    // itself.
    const auto before = std::distance(fs::directory_iterator(Src()), fs::directory_iterator());
    WriteResourceZip(files, zip);
    std::map<std::string, int> how;
    const auto entries = ReadZip(zip, &how);
    ASSERT_EQ(entries.size(), 3u);
    for (const ResourceFile& f : files) {
        EXPECT_EQ(entries.at(f.name), ReadResource(f));
        // PNG is compressed already and is stored as it is; the text from the data URL is named
        // with another extension and is deflated.
        EXPECT_EQ(how.at(f.name), f.name.ends_with(".png") ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    }
    const std::string bytes = Slurp(zip);
    // Moves the source's time back by far more than the two-second step of zip timestamps, so a
    // writer that recorded file times would give different bytes below.
    fs::last_write_time(Src() / "cat.png",
                        fs::file_time_type::clock::now() - std::chrono::hours(50));
    WriteResourceZip(files, zip);
    EXPECT_EQ(Slurp(zip), bytes) << "a zip of the same files is the same bytes";
    EXPECT_EQ(std::distance(fs::directory_iterator(Src()), fs::directory_iterator()), before + 1)
        << "no temporary file is left beside it";
}

TEST_F(ResourceSetTest, FolderIsWrittenAndNeverThroughALink) {
    ResourceSet set(Src());
    set.Take("cat.png");
    set.Take("data:,x");
    const fs::path out = dir_ / "out" / "res";
    const auto written = WriteResourceFolder(set.Files(), out);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(Slurp(out / "cat.png"), "cat");

    // A link where a file goes is replaced; its target is left as it was.
    Spit(dir_ / "victim", "keep");
    // create_symlink fails if the path exists, so the file from the first write has to go first.
    fs::remove(out / "cat.png");
    fs::create_symlink(dir_ / "victim", out / "cat.png");
    WriteResourceFolder(set.Files(), out);
    EXPECT_EQ(Slurp(dir_ / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(out / "cat.png"));
    EXPECT_EQ(Slurp(out / "cat.png"), "cat");

    // A link where the folder goes is refused.
    const fs::path linked = dir_ / "out2" / "res";
    // Only the parent is made; the last component must stay free for the link.
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(dir_ / "pics", linked);
    EXPECT_THROW(WriteResourceFolder(set.Files(), linked), FileError);
    // The refusal has to come before any file is written through the link into its target.
    EXPECT_FALSE(fs::exists(dir_ / "pics" / "cat.png"));
}

}  // namespace
}  // namespace dravik
