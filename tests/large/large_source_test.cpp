// A source of half a gigabyte through dravik-cli build: the index of every article it finds, and
// the prepared source beside it. Labelled "large" in CTest (about ten seconds and 0.6 GB of
// memory here; a sanitizer build may leave it out with -LE large).
#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

constexpr size_t kSize = size_t{512} << 20;

struct Generated {
    size_t size = 0;
    size_t articles = 0;
    std::vector<std::string> headings;  // of the articles the pieces hold whole
    std::vector<size_t> offsets;
};

// Writes articles `<p><b>Слово N</b> body` with CR LF lines until the file reaches kSize. An
// article whose start marker and heading end do not lie in one piece of 524,288 characters is
// not found: each piece is indexed alone.
Generated Generate(const fs::path& path) {
    Generated g;
    std::ofstream out(path, std::ios::binary);
    const std::string head = test::W("<html><head><title>Большой</title></head><body>\r\n");
    const std::string word = test::W("Слово ");
    const std::string body = test::W(" значение, пример и ещё одно слово в строке\r\n");
    std::string chunk = head;
    g.size = head.size();
    for (size_t i = 0; g.size < kSize; ++i) {
        const std::string heading = word + std::to_string(i);
        const size_t start = g.size;
        const size_t end = start + 6 + heading.size() + 4;  // behind "</b>"
        if (start / kPieceSize == (end - 1) / kPieceSize) {
            g.headings.push_back(heading);
            g.offsets.push_back(start);
        }
        const std::string article = "<p><b>" + heading + "</b>" + body.substr(i % 17);
        chunk += article;
        g.size += article.size();
        ++g.articles;
        if (chunk.size() > (8u << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    chunk += "</body></html>";
    g.size += 14;
    out << chunk;
    return g;
}

TEST(LargeSource, HalfAGigabyteThroughTheBibleProgramsRoad) {
    test::TempDir dir;
    const Generated g = Generate(dir / "big.htm");
    ASSERT_EQ(fs::file_size(dir / "big.htm"), g.size);
    ASSERT_LT(g.headings.size(), g.articles);  // some are cut by a piece boundary

    test::CliRun r = test::RunCli(
        {"build", (dir / "big.htm").string(), "--name", "N", "--start", "<p><b>", "--end", "</b>"},
        dir.Path());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("\nСтатей: " + std::to_string(g.headings.size()) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(fs::file_size(dir / "big.htm"), g.size + 2);

    // The index: the name, then heading and offset of every article found, in order.
    std::ifstream idx(dir / "big.idx", std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(idx, line));
    EXPECT_EQ(line, "N\r");
    size_t n = 0;
    for (; n < g.headings.size() && std::getline(idx, line); ++n) {
        ASSERT_EQ(line, g.headings[n] + "\r") << n;
        ASSERT_TRUE(std::getline(idx, line));
        ASSERT_EQ(line, std::to_string(g.offsets[n]) + "\r") << n;
    }
    EXPECT_EQ(n, g.headings.size());
    ASSERT_TRUE(std::getline(idx, line));
    EXPECT_EQ(line, "\r");
    EXPECT_FALSE(std::getline(idx, line));

    // An offset points at its article in the prepared source.
    std::ifstream htm(dir / "big.htm", std::ios::binary);
    for (size_t k : {size_t{0}, g.offsets.size() / 2, g.offsets.size() - 1}) {
        std::string at(6 + g.headings[k].size(), '\0');
        htm.seekg(static_cast<std::streamoff>(g.offsets[k]));
        htm.read(at.data(), static_cast<std::streamsize>(at.size()));
        EXPECT_EQ(at, "<p><b>" + g.headings[k]) << k;
    }
}

}  // namespace
}  // namespace dravik
