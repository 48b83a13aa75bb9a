// dravik-cli build of StarDict, MDict and DSL from a source whose articles show pictures and play
// sounds: the files carried beside the dictionary under portable names, each once, the articles
// referring to them, the missing ones in the check, the same bytes for any number of workers.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

// One picture under two spellings, a picture beside the source, a sound in a folder, a missing
// picture and one given as a data: URL.
const std::string kSource =
    W("<html><body>\r\n"
      "<p><b>Кот</b> <img src=\"img/%D0%9A%D0%BE%D1%82.PNG\" alt=\"кот\"> и "
      "<img src=\"img\\Кот.PNG\">\r\n"
      "<p><b>Пёс</b> <img src=\"file:pes.gif\"> <audio src=\"snd/лай.mp3\"></audio> "
      "<img src=\"gone.png\" alt=\"нет\"> <img src=\"data:image/png;base64,aGk=\">\r\n"
      "</body></html>\r\n");

class MediaCli : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "img");
        fs::create_directories(dir / "snd");
        Spit(dir / "img" / "Кот.PNG", "KOT-PNG");
        Spit(dir / "pes.gif", "PES-GIF");
        Spit(dir / "snd" / "лай.mp3", "LAJ-MP3");
        Spit(dir / "s.htm", kSource);
    }
    test::CliRun Build(std::vector<std::string> more) {
        std::vector<std::string> a{
            "build", (dir / "s.htm").string(), "--name", "Проба", "--start", "<p><b>", "--end",
            "</b>"};
        a.insert(a.end(), more.begin(), more.end());
        return test::RunCli(a, dir.Path());
    }
    test::TempDir dir;
};

// The carried names the build makes of the files above, and the bytes under each.
struct Carried {
    std::string kot, pes, laj, data;
};

// Every zlib stream of an MDict file (its blocks) inflated and joined.
std::string Inflated(const std::string& file) {
    std::string out;
    for (size_t at = 0; at + 2 < file.size(); ++at) {
        if (file.compare(at, 4, std::string("\x02\0\0\0", 4)) != 0 || at + 8 >= file.size())
            continue;
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at + 8));
        z.avail_in = static_cast<uInt>(file.size() - at - 8);
        char buf[1 << 14];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_OK || rc == Z_STREAM_END) out.append(buf, sizeof buf - z.avail_out);
        }
        inflateEnd(&z);
    }
    return out;
}

std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

TEST_F(MediaCli, EachOutputCarriesThePicturesAndSoundsOfItsArticles) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"stardict", {"--type", "stardict", "--no-dictzip"}},
        {"mdict", {"--type", "mdict"}},
        {"dsl", {"--unicode", "--type", "dsl", "--encoding", "utf-8"}},
        {"dsl.dz", {"--unicode", "--type", "dsl", "--encoding", "utf-8", "--dictzip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CliRun r = Build(c.options);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(r.out.find("Файлов, на которые ссылаются статьи, но которых нет: 1, например "
                             "«gone.png»\n"),
                  std::string::npos)
            << r.out;
        std::vector<std::string> names;
        std::string articles, store;
        const std::string name(c.name);
        if (name == "stardict") {
            names = test::Names(dir / "s.stardict" / "res");
            for (const std::string& n : names)
                store += n + "=" + Slurp(dir / "s.stardict" / "res" / n) + ";";
            articles = Slurp(dir / "s.stardict" / "s.dict");
            EXPECT_NE(r.out.find("Файлов картинок и звуков записано при словаре: 4\n"),
                      std::string::npos);
        } else if (name == "mdict") {
            EXPECT_NE(r.out.find("Файлов в .mdd: 4\n"), std::string::npos) << r.out;
            articles = Inflated(Slurp(dir / "s.mdx"));
            store = Inflated(Slurp(dir / "s.mdd"));
        } else {
            const fs::path zip = dir / "s.dsl.files.zip";
            ASSERT_TRUE(fs::is_regular_file(zip));
            EXPECT_FALSE(fs::exists(dir / "s.dsl.dz.files.zip"));
            store = Slurp(zip);  // pictures and sounds are stored as they are
            if (name == "dsl") articles = Slurp(dir / "s.dsl");
        }
        // The names, found in the articles: the same file under one name however written.
        auto nameIn = [&](const std::string& before, const std::string& after) {
            const size_t at = articles.find(before);
            if (at == std::string::npos) return std::string();
            const size_t end = articles.find(after, at + before.size());
            return articles.substr(at + before.size(), end - at - before.size());
        };
        if (name == "dsl.dz") continue;  // the same card as the DSL's, packed
        const bool dsl = name == "dsl";
        const std::string kot = dsl ? nameIn("[s]kot", "[/s]") : nameIn("<img src=\"kot", "\"");
        const std::string laj = dsl ? nameIn("[s]laj", "[/s]") : nameIn("sound://laj", "\"");
        const std::string data = dsl ? nameIn("[s]data", "[/s]") : nameIn("<img src=\"data", "\"");
        EXPECT_TRUE(kot.starts_with("--") && kot.ends_with(".png")) << articles;
        EXPECT_TRUE(laj.starts_with("--") && laj.ends_with(".mp3")) << articles;
        EXPECT_TRUE(data.starts_with("--") && data.ends_with(".png")) << articles;
        if (dsl) {
            EXPECT_NE(articles.find("\t[m1][s]kot" + kot + "[/s]и[s]kot" + kot + "[/s][/m]"),
                      std::string::npos)
                << articles;
            EXPECT_NE(articles.find("[s]pes.gif[/s]"), std::string::npos);
            EXPECT_NE(articles.find("нет"), std::string::npos) << "the missing one's alt text";
        } else {
            EXPECT_NE(articles.find("<img src=\"kot" + kot + "\" alt=\"кот\">и<img src=\"kot" +
                                    kot + "\">"),
                      std::string::npos)
                << articles;
            EXPECT_NE(articles.find("<img src=\"pes.gif\">"), std::string::npos);
            EXPECT_NE(articles.find("<a href=\"sound://laj" + laj + "\">▶</a>"), std::string::npos);
        }
        if (name == "stardict") {
            EXPECT_EQ(names, (std::vector<std::string>{"data" + data, "kot" + kot, "laj" + laj,
                                                       "pes.gif"}));
            EXPECT_EQ(store, "data" + data + "=hi;kot" + kot + "=KOT-PNG;laj" + laj +
                                 "=LAJ-MP3;pes.gif=PES-GIF;");
        } else if (name == "mdict") {
            for (const std::string& key :
                 {"data" + data, "kot" + kot, "laj" + laj, std::string("pes.gif")})
                EXPECT_NE(store.find(Utf16("\\" + key)), std::string::npos) << key;
            for (const char* bytes : {"KOT-PNG", "PES-GIF", "LAJ-MP3"})
                EXPECT_NE(store.find(bytes), std::string::npos) << bytes;
        } else {
            for (const std::string& entry :
                 {"data" + data, "kot" + kot, "laj" + laj, std::string("pes.gif"),
                  std::string("KOT-PNG"), std::string("PES-GIF"), std::string("LAJ-MP3")})
                EXPECT_NE(store.find(entry), std::string::npos) << entry;
        }
    }
}

// Many articles naming files whose names clash once made portable: the names and every byte
// of the dictionary are the same however many workers convert them.
TEST_F(MediaCli, TheSameFilesAndBytesForAnyJobs) {
    std::string source = W("<html><body>\r\n");
    for (int i = 0; i < 3000; ++i) {
        const std::string file = i % 2 ? "A b.png" : "a_b.png";
        if (i < 2) Spit(dir / "img" / file, file);
        source += W("<p><b>слово " + std::to_string(i) + "</b> <img src=\"img/" + file +
                    "\"> <img src=\"data:image/gif;base64," +
                    (i % 3 ? std::string("R0lG") : std::string("R0lH")) + "\"> текст\r\n");
    }
    source += "</body></html>\r\n";
    Spit(dir / "s.htm", source);
    std::string first;
    for (const char* jobs : {"1", "8", "3"}) {
        const test::CliRun r = Build({"--type", "stardict", "--no-dictzip", "--jobs", jobs});
        ASSERT_EQ(r.rc, 0) << r.err;
        std::string all;
        for (const std::string& n : test::Names(dir / "s.stardict" / "res")) all += n + ";";
        EXPECT_EQ(std::count(all.begin(), all.end(), ';'), 4) << all;
        all += Slurp(dir / "s.stardict" / "s.dict");
        if (first.empty()) first = all;
        EXPECT_EQ(all, first) << "--jobs " << jobs;
    }
}

// An archive of an earlier build goes when the new one carries nothing; a res folder that is a
// link out of the dictionary's folder is refused, nothing written through it.
TEST_F(MediaCli, AnOldArchiveGoesAndALinkedResFolderIsRefused) {
    Spit(dir / "s.htm", W("<html><body>\r\n<p><b>Кот</b> без картинок\r\n</body></html>\r\n"));
    Spit(dir / "s.dsl.files.zip", "of an earlier build");
    test::CliRun r = Build({"--unicode", "--type", "dsl"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "s.dsl.files.zip"));
    EXPECT_EQ(r.out.find("Файлов картинок"), std::string::npos) << r.out;

    Spit(dir / "s.htm", kSource);
    fs::create_directories(dir / "s.stardict");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "s.stardict" / "res");
    r = Build({"--type", "stardict"});
    EXPECT_NE(r.rc, 0);
    EXPECT_NE(r.err.find("это ссылка, а не папка"), std::string::npos) << r.err;
    EXPECT_TRUE(test::Names(dir / "elsewhere").empty());
    EXPECT_FALSE(fs::exists(dir / "s.stardict" / "s.ifo"));
}

}  // namespace
}  // namespace dravik
